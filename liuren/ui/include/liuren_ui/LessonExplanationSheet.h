#pragma once
// The 直指 sheet: the reading texts of the chart's lesson (name, patterns, verse, explanation, verdict,
// rule verses and the readings by subject), looked up once when it opens. Read-only.
#include <map>
#include <optional>
#include <string>
#include <vector>
#include <QWidget>
#include "liuren/lesson.h"

class QLabel;

namespace norvak {
class AppContext;
}

namespace norvak::liurenui {

// One record of the reading texts, by its eight keys ("key", "keming", "keti", "keyi", "jiepan",
// "duanyu", "fenleizhan", "bifayun").
using LessonTextRecord = std::map<std::string, std::string>;
// The record of a lesson key; nullopt while the reading texts hold none for it.
std::optional<LessonTextRecord> lessonTextFor(const std::string& lessonKey);

struct SubjectReading {
    std::string key;
    std::string value;
};
// "天时：主晴。|出行：吉。" → pairs; an item without "：" has an empty reading; parts after a second "：" drop.
std::vector<SubjectReading> splitSubjectReadings(const std::string& fenleizhan);

class LessonExplanationSheet : public QWidget {
    Q_OBJECT
public:
    LessonExplanationSheet(AppContext& ctx, const liuren::PillarList& pillars, const std::array<std::string, 8>& siKe,
                           QWidget* parent = nullptr);
    QString lessonKey() const { return key_; }
    bool hasRecord() const { return record_.has_value(); }
    // The readings by subject in the record's order, as the sheet split them when it opened.
    const std::vector<SubjectReading>& segments() const { return segments_; }
    // The paragraphs as drawn, top to bottom, in plain text: the six labelled rows ("课名：…"), then one
    // per subject ("天时: …").
    QStringList shownTexts() const;
signals:
    void closeRequested();

private:
    AppContext& ctx_;
    QString key_;
    std::optional<LessonTextRecord> record_;
    std::vector<SubjectReading> segments_;
    std::vector<QLabel*> paragraphs_;
};

}  // namespace norvak::liurenui
