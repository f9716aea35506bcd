/*
 * Checks the lookup table that gives a pair of numbers for a hexagram name and a line index from 0
 * to 5. Picked entries pin single positions, two sums cover the values as a whole, and the last
 * test fixes what an unknown name or index returns.
 */
#include <gtest/gtest.h>

#include <string>

#include <liuyao/hexagram_texts.h>

#include "meihua/cegui.h"

using namespace norvak::meihua;

namespace {

TEST(CeGuiTable, LoadsAllSixtyFour) {
    EXPECT_EQ(ceGuiTableError(), "");
    EXPECT_EQ(ceGuiTableSize(), 64u);
}

TEST(CeGuiTable, Entries) {
    struct Case {
        const char* name;
        int index, c, g;
    };
    const Case cases[] = {
        {"乾为天", 0, 2595, 47629},  {"坤为地", 5, 9958, 42346},  {"火地晋", 4, 9088, 42256},
        // The two rows share a 轨数: 山水蒙's breaks the step of its own row (7041 then 7043), as received.
        {"山水蒙", 5, 11443, 48593}, {"山雷颐", 5, 11441, 48593}, {"山水蒙", 4, 9762, 41550},
        {"天水讼", 0, 11912, 8840},  {"地水师", 1, 9844, 8949},   {"雷泽归妹", 3, 8110, 31694},
        {"水火既济", 2, 6132, 67693}, {"天山遁", 2, 14219, 61841}, {"风地观", 3, 7745, 31690},
    };
    for (const Case& c : cases) {
        auto e = ceGuiEntry(c.name, c.index);
        // Stops the test on a missing entry, because the next line dereferences it.
        ASSERT_TRUE(e) << c.name << " " << c.index;
        EXPECT_EQ(*e, (CeGuiEntry{c.c, c.g})) << c.name << " " << c.index;
    }
}

// A sum over every value guards the transcription as a whole: a changed digit anywhere moves it.
TEST(CeGuiTable, WholeTableChecksum) {
    long long c = 0, g = 0;
    const auto& texts = norvak::liuyao::hexagramTextTable();
    // The sums walk the hexagram codes of the text table, so its size must hold before they mean
    // anything. They ignore position, which the picked entries pin.
    ASSERT_EQ(texts.size(), 64u);
    for (const std::string& code : texts.codes()) {
        const auto* row = ceGuiRow(norvak::liuyao::findHexagramText(code)->gua.m);
        ASSERT_NE(row, nullptr) << code;
        for (const CeGuiEntry& e : *row) {
            EXPECT_GT(e.c, 0);
            EXPECT_GT(e.g, 0);
            c += e.c;
            g += e.g;
        }
    }
    EXPECT_EQ(c, 3537408);
    EXPECT_EQ(g, 15115586);
}

TEST(CeGuiTable, UnknownNameOrIndexFindsNothing) {
    EXPECT_FALSE(ceGuiEntry("乾为天", 6));
    EXPECT_FALSE(ceGuiEntry("乾为天", -1));
    // The single trigram name is not accepted for the doubled hexagram; only the full name
    // matches.
    EXPECT_FALSE(ceGuiEntry("乾", 0));
    EXPECT_FALSE(ceGuiEntry("", 0));
    EXPECT_EQ(ceGuiRow("天天"), nullptr);
}

}  // namespace
