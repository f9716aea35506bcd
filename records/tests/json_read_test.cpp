#include <gtest/gtest.h>

#include "records/json_read.h"

using namespace norvak::records;

namespace {

std::string nested(std::size_t depth, const std::string& inner = "1") {
    return std::string(depth, '[') + inner + std::string(depth, ']');
}

}  // namespace

TEST(JsonDepth, CountsBracketsOutsideStringsOnly) {
    struct Row {
        std::string text;
        std::size_t maxDepth;
        bool within;
    };
    const Row rows[] = {
        {"", 0, true},
        {"1", 0, true},
        {"{}", 0, false},
        {"{}", 1, true},
        {R"({"a":[{"b":[1]}],"c":{}})", 4, true},
        {R"({"a":[{"b":[1]}],"c":{}})", 3, false},
        {R"(["[[[[[[", "{{{{{{{{"])", 1, true},          // brackets inside strings
        {R"(["\"[[[[", "\\", [[1]]])", 3, true},          // escaped quotes and backslashes
        {R"(["\"[[[[", "\\", [[1]]])", 2, false},
        {"]]]]]][[", 2, true},                              // nonsense, refused by the parser instead
        {nested(64), kMaxJsonDepth, true},
        {nested(65), kMaxJsonDepth, false},
    };
    for (const auto& r : rows) EXPECT_EQ(jsonDepthWithin(r.text, r.maxDepth), r.within) << r.text;
}

TEST(JsonDepth, DeepTextIsRefusedBeforeAnyValueIsBuilt) {
    // Deep enough to overflow the stack when copied or written, had the value been built.
    std::string deepObject;
    for (int i = 0; i < 100000; ++i) deepObject += R"({"a":)";
    deepObject += "1" + std::string(100000, '}');
    EXPECT_TRUE(parseJsonText(deepObject).is_discarded());

    Json fine = parseJsonText(nested(kMaxJsonDepth));
    ASSERT_FALSE(fine.is_discarded());
    Json copy = fine;
    EXPECT_EQ(copy.dump(), nested(kMaxJsonDepth));
    EXPECT_TRUE(parseJsonText("{\"a\":").is_discarded());
    // Brackets inside a text are no depth; the value reads back whole.
    EXPECT_EQ(parseJsonText(R"({"k":"[[["})").dump(), R"({"k":"[[["})");
}
