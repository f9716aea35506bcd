#include "meihua_ui/HexagramBand.h"

#include <algorithm>
#include <cmath>

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>

#include "liuyao/chart_builder.h"
#include "liuyao_ui/HexagramViews.h"
#include "shell/AppContext.h"
#include "shell/SettingsKeys.h"
#include "shell/ui/UiKit.h"

namespace norvak::meihuaui {

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

const QColor kLabelGrey{0xAF, 0xAE, 0xB1};

// The line drawing of a column, in the units of `px`: a bar 8 high with 5 above and below, three lines,
// a gap of 4, three lines.
constexpr double kBarHeight = 8;
constexpr double kLineAir = 5;
constexpr double kTrigramGap = 4;
constexpr double kLineMaxWidth = 110;
constexpr double kLabelPoints = 12;
constexpr double kNamePoints = 14;

struct TrigramSetting {
    std::string_view key;  // three line values, top line first
    const settings::TextKey* setting;
};
constexpr TrigramSetting kTrigramSettings[8] = {
    {"111", &settings::dynamicColorQian}, {"011", &settings::dynamicColorDui},  {"101", &settings::dynamicColorLi},
    {"001", &settings::dynamicColorZhen}, {"110", &settings::dynamicColorXun},  {"010", &settings::dynamicColorKan},
    {"100", &settings::dynamicColorGen},  {"000", &settings::dynamicColorKun}};

}  // namespace

std::optional<QColor> parseHexColour(std::string_view text) {
    std::string digits;
    for (char ch : text)
        if (ch != '#') digits += ch;
    if (digits.empty()) return std::nullopt;
    // "ff" in front, then the low 32 bits: only the last eight hex digits count.
    const std::string full = "ff" + digits;
    quint32 argb = 0;
    for (char ch : full) {
        int v;
        if (ch >= '0' && ch <= '9') v = ch - '0';
        else if (ch >= 'a' && ch <= 'f') v = ch - 'a' + 10;
        else if (ch >= 'A' && ch <= 'F') v = ch - 'A' + 10;
        else return std::nullopt;
        argb = (argb << 4) | quint32(v);
    }
    return QColor::fromRgba(argb);
}

namespace {

// The colours of the eight trigrams in the order of kTrigramSettings, read from their settings now.
std::array<QColor, 8> readTrigramColours(const AppPreferences& prefs) {
    std::array<QColor, 8> out;
    for (std::size_t i = 0; i < 8; ++i) {
        const auto* setting = kTrigramSettings[i].setting;
        // A stored text that is not a colour (only a foreign or damaged store holds one) reads as absent.
        out[i] = parseHexColour(prefs.get(*setting)).value_or(*parseHexColour(setting->fallback));
    }
    return out;
}

std::optional<QColor> trigramColourIn(const std::array<QColor, 8>& colours, const Lines& lines, int index) {
    if (index < 0 || index > 5) return std::nullopt;
    const int first = index > 2 ? 3 : 0;
    std::string key;
    for (int i = first; i < first + 3; ++i) key += std::to_string(lines[std::size_t(i)]);
    for (std::size_t i = 0; i < 8; ++i)
        if (kTrigramSettings[i].key == key) return colours[i];
    return std::nullopt;
}

}  // namespace

std::optional<QColor> trigramColour(const AppPreferences& prefs, const Lines& lines, int index) {
    return trigramColourIn(readTrigramColours(prefs), lines, index);
}

bool readIsYcDirectView(const AppPreferences& prefs) { return prefs.get(settings::isYcDirectView); }

// ---------------------------------------------------------------------------------------------------------
// One column

HexagramHeadingColumn::HexagramHeadingColumn(AppContext& ctx, MeiHuaColumnView view, Look look,
                                             std::function<void()> onTap, QWidget* parent)
    : QWidget(parent), ctx_(ctx), view_(std::move(view)), look_(std::move(look)), onTap_(std::move(onTap)) {
    setObjectName(QStringLiteral("column_") + q(view_.label));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

QString HexagramHeadingColumn::labelText() const { return QStringLiteral("[") + q(view_.label) + QStringLiteral("]"); }

QString HexagramHeadingColumn::palaceText() const {
    if (!look_.showPalace || view_.palace.empty()) return {};
    return QStringLiteral("「") + q(view_.palace) + QStringLiteral("宫」");
}

QString HexagramHeadingColumn::nameText() const { return q(view_.name); }

QFont HexagramHeadingColumn::textFont(double points) const {
    return look_.kai ? ui::kaiFont(ctx_, points) : ui::uiFont(ctx_, points);
}

double HexagramHeadingColumn::blockHeight() const {
    const double label = QFontMetricsF(textFont(kLabelPoints)).height();
    const double name = QFontMetricsF(textFont(kNamePoints)).height();
    const double lines = 6 * ui::px(ctx_, kBarHeight + 2 * kLineAir) + ui::px(ctx_, kTrigramGap);
    return label + (look_.showPalace ? label : 0) + lines + name;
}

QRectF HexagramHeadingColumn::lineCell(int line) const {
    const double label = QFontMetricsF(textFont(kLabelPoints)).height();
    const double top = (height() - blockHeight()) / 2 + label + (look_.showPalace ? label : 0);
    const double cellH = ui::px(ctx_, kBarHeight + 2 * kLineAir);
    const double y = top + line * cellH + (line > 2 ? ui::px(ctx_, kTrigramGap) : 0);
    return QRectF(0, y, width(), cellH);
}

QSize HexagramHeadingColumn::sizeHint() const {
    const double name = QFontMetricsF(textFont(kNamePoints)).horizontalAdvance(nameText());
    return {int(std::ceil(std::max(name, double(ui::px(ctx_, kLineMaxWidth))))), int(std::ceil(blockHeight()))};
}

QSize HexagramHeadingColumn::minimumSizeHint() const {
    return {ui::px(ctx_, 48), int(std::ceil(blockHeight()))};
}

void HexagramHeadingColumn::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QFont labelFont = textFont(kLabelPoints);
    const double labelH = QFontMetricsF(labelFont).height();
    double y = (height() - blockHeight()) / 2;
    p.setFont(labelFont);
    p.setPen(kLabelGrey);
    p.drawText(QRectF(0, y, width(), labelH), Qt::AlignCenter, labelText());
    y += labelH;
    if (look_.showPalace) {
        p.drawText(QRectF(0, y, width(), labelH), Qt::AlignCenter, palaceText());
        y += labelH;
    }
    for (int i = 0; i < 6; ++i) {
        const auto k = std::size_t(i);
        liuyaoui::paintYaoLine(p, ctx_, lineCell(i), view_.lines[k] == 1, view_.movingFlags[k] == 1,
                               look_.lineColours[k], ui::px(ctx_, kBarHeight));
    }
    const QFont nameFont = textFont(kNamePoints);
    p.setFont(nameFont);
    p.setPen(look_.textColour);
    const QRectF last = lineCell(5);
    p.drawText(QRectF(0, last.bottom(), width(), QFontMetricsF(nameFont).height()), Qt::AlignCenter, nameText());
}

void HexagramHeadingColumn::tap() {
    if (onTap_) onTap_();
}

void HexagramHeadingColumn::mousePressEvent(QMouseEvent* e) {
    e->accept();
    if (e->button() == Qt::LeftButton) tap();
}

// ---------------------------------------------------------------------------------------------------------
// The band

HexagramHeadings::HexagramHeadings(AppContext& ctx, QWidget* parent) : QWidget(parent), ctx_(ctx) {
    setObjectName(QStringLiteral("hexagramBand"));
    setFixedHeight(ui::px(ctx_, 200));
    auto* row = new QHBoxLayout(this);
    // Every column is followed by a gap of 8, and the row starts with one; 4 of air under the columns.
    row->setContentsMargins(ui::px(ctx_, 8), 0, ui::px(ctx_, 8), ui::px(ctx_, 4));
    row->setSpacing(ui::px(ctx_, 8));
}

void HexagramHeadings::setColumns(const std::vector<MeiHuaColumnView>& columns, const Options& options,
                                  std::function<void(MeiHuaColumn)> onTap) {
    background_ = options.background;
    auto* row = static_cast<QHBoxLayout*>(layout());
    for (auto* c : columns_) {
        row->removeWidget(c);
        c->hide();
        c->deleteLater();
    }
    columns_.clear();
    // Read afresh at every build, so a colour changed in the settings shows at the next redraw.
    const auto colours = readTrigramColours(ctx_.preferences());
    for (const auto& view : columns) {
        HexagramHeadingColumn::Look look;
        look.showPalace = options.showPalace;
        look.textColour = options.textColour;
        look.kai = !options.ordinaryFont;
        // Each line takes its own trigram's colour in its own column's hexagram.
        for (int i = 0; i < 6; ++i) {
            look.lineColours[std::size_t(i)] =
                options.showColor ? trigramColourIn(colours, view.lines, i).value_or(options.lineColour) : options.lineColour;
        }
        const MeiHuaColumn which = view.column;
        auto* column = new HexagramHeadingColumn(ctx_, view, look, [onTap, which] {
            if (onTap) onTap(which);
        }, this);
        row->addWidget(column, 1);
        columns_.push_back(column);
    }
    update();
}

HexagramHeadingColumn* HexagramHeadings::column(MeiHuaColumn c) const {
    for (auto* col : columns_)
        if (col->view().column == c) return col;
    return nullptr;
}

void HexagramHeadings::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(background_);
    const double r = ui::px(ctx_, 10);
    p.drawRoundedRect(QRectF(rect()), r, r);
}

// ---------------------------------------------------------------------------------------------------------
// The Liu Yao rows

liuyaoui::HexagramChartBlock* buildMeiHuaLiuYaoBlock(AppContext& ctx, const liuyao::LiuYaoChart& chart,
                                                     const QColor& lineColour, const QColor& nameColour,
                                                     QWidget* parent) {
    // No moving flags handed in: the block draws the bars of moving lines in the line colour too.
    liuyaoui::HexagramChartBlock::Options o{lineColour, true, nameColour, {}};
    auto* block = new liuyaoui::HexagramChartBlock(ctx, chart.zhuGuaArrText, chart.bianYaoArrText, o, parent);
    block->setObjectName(QStringLiteral("liuYaoBlock"));
    return block;
}

}  // namespace norvak::meihuaui
