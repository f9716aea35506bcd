#pragma once
// Pieces that every chart page draws the same way: the rounded page buttons (立即排盘, 重置, 保存, 复制),
// the grey question and judgement fields with their length cap, the column that holds them, and the
// title bar of a page opened on its route.
//
//   auto* cast = chartkit::pageButton(ctx_, "立即排盘", true, [this] { castNow(); });
//   auto notes = chartkit::buildNotesColumn(ctx_, area, {250, 500, 160}, [this] { save(); }, [this] { copy(); });
//   col->addWidget(chartkit::chartTitleBar(ctx_, "六壬排盘", this));   // a page opened on its route
//   auto band = chartkit::parameterBand(ctx_, host);                  // the parameter band's frame
//   auto* left = chartkit::bandColumn(ctx_, band.locked, 20, 5);
#include <functional>

#include <QString>
#include <QWidget>

class QHBoxLayout;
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

// The frame of a chart page's parameter band: `host` filled with the theme's primary container and laid
// out as a row. Its first part (`locked`, a row of columns) is what the page's veil covers once a chart is
// cast; the page adds the locked part and its button column to `row`.
struct ParameterBand {
    QHBoxLayout* row = nullptr;
    QWidget* locked = nullptr;
    QHBoxLayout* lockedRow = nullptr;
};
ParameterBand parameterBand(AppContext& ctx, QWidget* host);
// A column of the band's locked part: `left` and `right` design pixels in from its sides, 24 below the
// top, 5 above the bottom. Its layout is the returned widget's QVBoxLayout.
QWidget* bandColumn(AppContext& ctx, QWidget* locked, double left, double right, double spacing = 0);

// The title bar of a chart page opened on its route: the title, and a back arrow that closes the page.
ui::TitleBar* chartTitleBar(AppContext& ctx, const QString& title, QWidget* parent);

}  // namespace norvak::chartkit
