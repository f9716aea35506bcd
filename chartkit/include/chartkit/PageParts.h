#pragma once
// Pieces that every chart page draws the same way: the rounded page buttons (立即排盘, 重置, 保存, 复制),
// the grey question and judgement fields with their length cap, the column that holds them, and the
// title bar of a page opened on its route.
//
//   auto* cast = chartkit::pageButton(ctx_, "立即排盘", true, [this] { castNow(); });
//   auto notes = chartkit::buildNotesColumn(ctx_, area, {250, 500, 160}, [this] { save(); }, [this] { copy(); });
//   col->addWidget(chartkit::chartTitleBar(ctx_, "六壬排盘", this));   // a page opened on its route
#include <functional>

#include <QString>
#include <QWidget>

class QPlainTextEdit;
class QVBoxLayout;

namespace norvak {
class AppContext;
}
namespace norvak::ui {
class AppButton;
class TitleBar;
}  // namespace norvak::ui

namespace norvak::chartkit {

// 44 high, corners rounded 22, an outline in the primary colour; filled with it (light text) or with the
// container colour (primary text).
ui::AppButton* pageButton(AppContext& ctx, const QString& text, bool filled, std::function<void()> run,
                          QWidget* parent = nullptr);

// From now on a longer text than `maxLength` characters in `field` is cut as it is typed or pasted.
void capTextLength(QPlainTextEdit* field, int maxLength);

// A borderless grey multi-line field; a longer text is cut at `maxLength` as it is typed or pasted.
QPlainTextEdit* notesField(AppContext& ctx, const QString& hint, int maxLength, QWidget* parent);
// From now on a text longer than `maxLength` characters is cut to it as it is typed, pasted or set.
void capTextLength(QPlainTextEdit* field, int maxLength);

// The right-hand column of a chart page: "占问" beside the question field ("所问之事"), the judgement field
// ("背景,断语,反馈") under it, and a strip with "保存" ("saveButton") and "复制" ("copyButton").
struct NotesColumnOptions {
    int questionMaxLength = 500;
    int judgementMaxLength = 1000;
    double buttonWidth = 120;
    double leftMargin = 16;
};
struct NotesColumn {
    QWidget* widget = nullptr;
    QPlainTextEdit* question = nullptr;
    QPlainTextEdit* judgement = nullptr;
};
NotesColumn buildNotesColumn(AppContext& ctx, QWidget* parent, const NotesColumnOptions& options,
                             std::function<void()> onSave, std::function<void()> onCopy);

// The title bar of a chart page opened on its route: the title, and a back arrow that closes the page.
ui::TitleBar* chartTitleBar(AppContext& ctx, const QString& title, QWidget* parent);

}  // namespace norvak::chartkit
