#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "records/json_read.h"
#include "stored_json.h"

using norvak::records::Json;

namespace {

// What a page held for a stored text before it was spliced: the text read and written out again.
std::string readAndWritten(const std::string& text) {
    const Json v = norvak::records::parseJsonText(text);
    return v.is_discarded() ? "null" : v.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string nested(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

}  // namespace

// Whatever the store holds, the page holds what reading it and writing it out again gave; only text that
// comes back as itself is taken as it is.
TEST(StoredJson, SplicedTextIsWhatReadingAndWritingGave) {
    struct Case {
        std::string text;
        bool asItIs;
    };
    const std::vector<Case> cases = {
        {R"({"b":1,"a":[true,false,null],"c":{"d":"e"}})", true},
        {R"({"s":"中文 😀 \"q\" \\ \n\t\b\f\r \u0001\u001f /"})", true},
        {"{\"s\":\"\x7f\"}", true},
        {R"({"n":[0,-1,9223372036854775807,-9223372036854775808,18446744073709551615]})", true},
        {R"({"f":[1.5,-0.0,1.0,0.1,1e+20,1e-07,123456.789,2.2250738585072014e-308]})", true},
        {R"({})", true},
        {R"([])", true},
        {R"("text")", true},
        {"7", true},
        {nested(64), true},
        // Written another way than the writer's, or not JSON at all.
        {R"({ "b": 1 })", false},
        {"{\"b\":1}\n", false},
        {R"({"s":"\u4e2d"})", false},
        {R"({"s":"\u000A"})", false},
        {R"({"s":"\u000a"})", false},
        {R"({"s":"\u001F"})", false},
        {R"({"s":"\/"})", false},
        {R"({"s":"\ud83d\ude00"})", false},
        {R"({"a":1,"a":2})", false},
        {R"({"a":{"x":1,"x":1}})", false},
        {R"({"f":1.50})", false},
        {R"({"f":1E+20})", false},
        {R"({"f":100000000000000000000.0})", false},
        {R"({"f":0.1e1})", false},
        {R"({"n":-0})", false},
        {R"({"n":18446744073709551616})", false},
        {R"({"n":-9223372036854775809})", false},
        {R"({"n":1e400})", false},
        {nested(65), false},
        {"{\"s\":\"\xff\"}", false},
        {"{\"s\":\"\xed\xa0\x80\"}", false},
        {"{\"s\":\"\xc0\xaf\"}", false},
        {"{\"s\":\"\x01\"}", false},
        {R"({"a":1,})", false},
        {R"({"a":01})", false},
        {"", false},
        {"not json", false},
        {"{\"a\":1}{", false},
        {"nul", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(caseserver::isWrittenJson(c.text), c.asItIs) << c.text;
        std::string out = "x";
        caseserver::appendStoredJson(out, c.text);
        EXPECT_EQ(out, "x" + readAndWritten(c.text)) << c.text;
    }
    // Keys are kept per object: the same key in objects side by side or within each other is no repeat.
    const std::string keys = R"({"a":{"a":1,"b":{"a":2}},"b":[{"a":1},{"a":1}]})";
    EXPECT_TRUE(caseserver::isWrittenJson(keys));
    std::string wide = "{";
    for (int i = 0; i < 3000; ++i) wide += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":" + std::to_string(i);
    EXPECT_TRUE(caseserver::isWrittenJson(wide + "}"));
    EXPECT_FALSE(caseserver::isWrittenJson(wide + ",\"k1500\":0}"));
}

TEST(StoredJson, StringsAreWrittenAsTheWriterWritesThem) {
    std::vector<std::string> texts = {"", "plain", "中文😀", "\"\\/", "a\x7f" "b", "\xe2\x82", "ok\xff" "ok",
                                      "\xed\xa0\x80", "\xf4\x90\x80\x80", "\xc0\x80", std::string("a\0b", 3)};
    std::string controls;
    for (int c = 0; c < 0x20; ++c) controls += static_cast<char>(c);
    texts.push_back(controls);
    for (const auto& t : texts) {
        std::string out = "[";
        caseserver::appendJsonString(out, t);
        EXPECT_EQ(out, "[" + Json(t).dump(-1, ' ', false, Json::error_handler_t::replace)) << t;
    }
}
