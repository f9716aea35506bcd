#pragma once
// Pieces that every chart page draws the same way: the rounded page buttons (立即排盘, 重置, 保存, 复制),
// the parameter band's frame, texts that wrap only between their items, and the title bar of a page
// opened on its route (the page's frame as a whole is `ChartPageFrame`).
//
//   auto* cast = chartkit::pageButton(ctx_, "立即排盘", true, [this] { castNow(); });
//   col->addWidget(chartkit::chartTitleBar(ctx_, "六壬排盘", this));   // a page opened on its route
//   auto band = chartkit::parameterBand(ctx_, host);                  // the parameter band's frame
//   auto* left = chartkit::bandColumn(ctx_, band.locked, 20, 5);
#include <functional>

#include <QString>
#include <QWidget>

class QHBoxLayout;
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
// top, 5 above the bottom. Its layout is the returned widget's QVBoxLayout. Its width is its stretch
// factor's share of the locked part, whatever its rows hold.
QWidget* bandColumn(AppContext& ctx, QWidget* locked, double left, double right, double spacing = 0);

// `text` with a word joiner (U+2060) between its characters: a wrapping label breaks before or after it,
// never inside, so that a name such as 茅山转盘 stays whole on a narrow column. `withoutJoiners` drops them again
// when a label's text is read back.
inline constexpr char16_t kWordJoiner = u'\u2060';
QString unbroken(const QString& text);
QString withoutJoiners(QString text);

// The title bar of a chart page opened on its route: the title, and a back arrow that closes the page.
ui::TitleBar* chartTitleBar(AppContext& ctx, const QString& title, QWidget* parent);

}  // namespace norvak::chartkit
