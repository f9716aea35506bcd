#pragma once
// The band of hexagram columns on the Mei Hua chart page (主 互 变, 错 综, 参Ⅰ 参Ⅱ) and the trigram colours
// its lines take while the page's "颜色" switch is on. The band draws what the page gives it and reports
// column taps; it keeps no state of its own and reads the colour settings afresh on every build, so a
// colour changed on the settings page shows at the next redraw.
#include <array>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include <QColor>
#include <QWidget>

#include "meihua_ui/MeiHuaPageState.h"

namespace norvak {
class AppContext;
class AppPreferences;
}  // namespace norvak

namespace norvak::liuyao {
struct LiuYaoChart;
}
namespace norvak::liuyaoui {
class HexagramChartBlock;
}

namespace norvak::meihuaui {

// A colour setting's text: every "#" dropped, "ff" put in front and read as a hexadecimal number whose low
// 32 bits are the ARGB colour, so RRGGBB is opaque and AARRGGBB keeps its alpha. Nothing for a text that
// is not hexadecimal digits (the empty text included).
std::optional<QColor> parseHexColour(std::string_view text);

// The colour of the trigram that holds line `index` (0 top … 5 bottom) of six line values, from its
// setting ("dynamicColorQian" … "dynamicColorKun"; a setting that is not a colour reads as its default);
// nothing when the three values are not a trigram.
std::optional<QColor> trigramColour(const AppPreferences& prefs, const Lines& lines, int index);

// "isYcDirectView": column taps show the texts on the page instead of in a sheet.
bool readIsYcDirectView(const AppPreferences& prefs);

// One column: "[主]", the palace "「乾宫」" (while the palace switch is on), the six lines (the top three,
// a small gap, the bottom three; moving marks where the flags say) and the hexagram's name. The whole
// column is one tap target.
class HexagramHeadingColumn : public QWidget {
    Q_OBJECT
public:
    struct Look {
        bool showPalace = false;
        std::array<QColor, 6> lineColours;  // top line first
        QColor textColour;
        bool kai = true;  // the Kai face; false: the ordinary one ("ordinaryZiTi")
    };
    HexagramHeadingColumn(AppContext& ctx, MeiHuaColumnView view, Look look, std::function<void()> onTap,
                          QWidget* parent = nullptr);

    const MeiHuaColumnView& view() const { return view_; }
    QString labelText() const;   // "[主]"
    QString palaceText() const;  // "「乾宫」", "" while hidden or for a name outside the 64
    QString nameText() const;
    QColor lineColour(int line) const { return look_.lineColours[std::size_t(line)]; }
    QRectF lineCell(int line) const;
    QFont textFont(double points) const;
    void tap();
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;

private:
    double blockHeight() const;
    AppContext& ctx_;
    MeiHuaColumnView view_;
    Look look_;
    std::function<void()> onTap_;
};

// The band: the shown columns side by side, of equal width, on a rounded card of the container colour.
class HexagramHeadings : public QWidget {
    Q_OBJECT
public:
    struct Options {
        bool showPalace = false;
        bool showColor = false;
        bool ordinaryFont = false;  // "ordinaryZiTi"
        QColor lineColour;          // while the colour switch is off
        QColor textColour;
        QColor background;
    };
    HexagramHeadings(AppContext& ctx, QWidget* parent = nullptr);

    // Builds the columns anew; the colour settings are read now.
    void setColumns(const std::vector<MeiHuaColumnView>& columns, const Options& options,
                    std::function<void(MeiHuaColumn)> onTap);
    const std::vector<HexagramHeadingColumn*>& columns() const { return columns_; }
    HexagramHeadingColumn* column(MeiHuaColumn c) const;  // null while hidden

protected:
    void paintEvent(QPaintEvent*) override;

private:
    AppContext& ctx_;
    QColor background_;
    std::vector<HexagramHeadingColumn*> columns_;
};

// The Liu Yao chart of the main hexagram under the band: the names with their palace lines, six spirits,
// hidden spirits and the line rows of the main and the changed hexagram, as the chart builder gives them.
// Unlike the Liu Yao page it always shows the changed side and draws every bar, moving or not, in
// `lineColour`; the moving marks stand beside the main side.
liuyaoui::HexagramChartBlock* buildMeiHuaLiuYaoBlock(AppContext& ctx, const liuyao::LiuYaoChart& chart,
                                                     const QColor& lineColour, const QColor& nameColour,
                                                     QWidget* parent = nullptr);

}  // namespace norvak::meihuaui
