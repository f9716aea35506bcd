// Outside text of any length is measured without building anything from it: every allocation of this
// program is counted, so a check that copied or split its input shows up however fast it ran.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "records/account_text.h"

namespace {
std::atomic<long> gAllocations{0};
}  // namespace

void* operator new(std::size_t n) {
    ++gAllocations;
    if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return ::operator new(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    ++gAllocations;
    return std::malloc(n == 0 ? 1 : n);
}
void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept { return ::operator new(n, t); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

using namespace norvak::records;

namespace {

std::string repeat(const std::string& piece, std::size_t n) {
    std::string out;
    out.reserve(piece.size() * n);
    for (std::size_t i = 0; i < n; ++i) out += piece;
    return out;
}

}  // namespace

// What a stranger can send in one field: a few megabytes of one-, three- and four-byte characters and
// stray bytes. Each check reads it without allocating and still gets the length right.
TEST(AccountTextCost, LongFieldsAreMeasuredWithoutAllocating) {
    struct Row {
        const char* what;
        std::string text;
        std::size_t units;
        bool password;
    };
    const std::size_t n = std::size_t{1} << 20;
    const Row rows[] = {
        {"ascii letters and digits", repeat("a1", 2 * n), 4 * n, true},
        {"three-byte characters", repeat("问", n), n, false},
        {"four-byte characters and stray bytes", repeat("😀\xff", n), 3 * n, false},
        {"a cut sequence at the end", repeat("a1", n) + "\xe9\x97", 2 * n + 2, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        const long before = gAllocations.load();
        const std::size_t units = utf16Length(r.text);
        const bool email = isValidEmail(r.text);
        const bool password = isValidPassword(r.text);
        const bool withinCaps = utf16LengthWithin(r.text, 500) || utf16LengthWithin(r.text, 1000);
        EXPECT_EQ(gAllocations.load() - before, 0);
        EXPECT_EQ(units, r.units);
        EXPECT_FALSE(email);
        EXPECT_EQ(password, r.password);
        EXPECT_FALSE(withinCaps);
    }
}

// The bound agrees with the count on both sides of the limit, whatever bytes make up the text.
TEST(AccountTextCost, BoundAgreesWithTheCount) {
    struct Row {
        std::string text;
        std::size_t limit;
    };
    const Row rows[] = {
        {repeat("问", 500), 500},         {repeat("问", 501), 500},   {repeat("😀", 250), 500},
        {repeat("😀", 250) + "x", 500},   {repeat("\xff", 1500), 500}, {repeat("a", 500), 500},
        {repeat("a", 501), 500},          {"", 0},                     {"x", 0},
        {repeat("问", 100) + "a", 100},  {repeat("\xe9\x97", 3), 6},  {repeat("\xe9\x97", 3), 5},
    };
    for (const Row& r : rows)
        EXPECT_EQ(utf16LengthWithin(r.text, r.limit), utf16Length(r.text) <= r.limit)
            << r.text.size() << " bytes, limit " << r.limit;
}
