#pragma once
// The 毕法 lines that the lesson readings quote, each with the condition under which the classics apply
// it, read from the lesson itself.
//
// A reading quotes a line only where its lesson meets the line's condition; the reading tests hold every
// record to this, and a writer can list the lines that hold for a lesson (tools/lessonfacts --bifa).
// Where the classics read a line two ways, one reading is chosen and written beside its line in
// `bifaLines()`; it applies to every lesson alike.
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "liuren/lesson.h"

namespace norvak::liuren {

// One lesson as the 毕法 lines look at it, under one 涉害 method.
struct BifaLesson {
    LessonKey key;
    int stem = 0, branch = 0;  // day stem, day branch
    int lodge = 0;             // the day stem's lodging
    int d = 0;                 // the heaven plate puts (e + d) over earth e
    std::array<int, 4> upper{};  // uppers of lessons 1 … 4 (干上, 干阴, 支上, 支阴)
    std::array<int, 3> t{};      // initial, middle, final
    std::array<int, 2> voids{};
    int decadeHead = 0;
    // The general riding each heaven branch, by the day noble [0] and by the night noble [1], as positions
    // in generalNames() (贵 0 … 后 11).
    std::array<std::array<int, 12>, 2> general{};
    std::array<int, 2> noble{};  // the branch the day and the night noble ride

    int over(int earth) const;
    int under(int heaven) const;
    bool isVoid(int b) const;
    // Void, or standing over a void earth branch (坐空).
    bool voidOrOnVoid(int b) const { return isVoid(b) || isVoid(under(b)); }
    // The six relation of a branch to the day stem: 0 兄, 1 子孙, 2 妻财, 3 官鬼, 4 父母.
    int relation(int b) const;
    int hiddenStem(int b) const;  // 遁干 0 … 9, or -1 when void
    bool inTransmissions(int b) const;
    bool inUppers(int b) const;
    bool inLessonsOrTransmissions(int b) const { return inUppers(b) || inTransmissions(b); }
};

// The lesson of a key under method kSheHaiDepth or kSheHaiSeatClass.
BifaLesson bifaLessonOf(const LessonKey& key, int method);

struct BifaLine {
    std::string_view text;     // the seven characters of the line
    std::string_view reading;  // its condition as read here
    bool (*holds)(const BifaLesson&);
};

// Every line the readings may quote, with its condition.
const std::vector<BifaLine>& bifaLines();
const BifaLine* findBifaLine(std::string_view text);

// Whether a line's condition holds for a lesson: under either 涉害 method, since a reading serves both.
// nullopt for a line that has no condition here.
std::optional<bool> bifaLineHolds(std::string_view text, const LessonKey& key);

// The lines whose conditions hold for a lesson, in the order of bifaLines().
std::vector<std::string> bifaLinesThatHold(const LessonKey& key);

// The verse lines a 毕法 text opens with: its first sentence (up to the first "。"), notes in
// parentheses left out, split at "，" and "；".
std::vector<std::string> openingBifaLines(std::string_view bifayun);

}  // namespace norvak::liuren
