/*
 * Builds the strips that head a chart: the four pillars, a time line, a date line with an optional
 * side button, and captions written top to bottom. The strips derive from RoundedPanel, which
 * paints the coloured background, and each one lays out its child labels in its constructor. Text
 * colours are settled there too, from the theme and panel colour of that moment. Taps come back
 * through the callbacks given at construction, and later calls change only single texts or
 * colours. Sizes that should follow the window go through the ui helpers, while corner radii are
 * plain numbers.
 */
#include "calendarviews/ChartHeader.h"

#include <cmath>

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "shell/AppContext.h"
#include "shell/Theme.h"
#include "shell/ui/UiKit.h"

namespace norvak::calview {

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

void setTextColour(QLabel* l, const QColor& c) {
    // Works on a copy of the label's palette, so roles other than WindowText keep their colours.
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, c);
    l->setPalette(p);
}

QLabel* makeLabel(AppContext& ctx, const QString& text, double points, int weight, const QColor& colour,
                  QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setFont(ui::uiFont(ctx, points, weight));
    setTextColour(l, colour);
    return l;
}

// One character a line, for the stacked columns of the detailed layout.
QString stacked(const QString& s) {
    // "甲子" becomes "甲", a line break, "子"; an empty string stays empty, because joining no parts
    // adds no break. The split is by UTF-16 unit, so the text must not hold characters that need
    // two units.
    QStringList chars;
    for (QChar c : s) chars << QString(c);
    return chars.join(QLatin1Char('\n'));
}

QPixmap forwardArrow(int size, const QColor& colour, qreal dpr) {
    // The pixmap is allocated in device pixels but drawn in logical ones: size 16 at a ratio of 2
    // gives 32 by 32 real pixels, while the painter still works in 0 to 16. The ratio must be set
    // before the painter opens on the pixmap.
    QPixmap pm(QSize(size, size) * dpr);
    pm.setDevicePixelRatio(dpr);
    // A new pixmap starts with undefined contents, so it has to be cleared before anything is
    // drawn on it.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(colour, size * 0.12, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    const qreal s = size;
    // The points are fractions of the side, so the arrow keeps its shape at every size. At 16 they
    // are (6.08, 3.2), (10.88, 8) and (6.08, 12.8), with a pen 1.92 wide whose round caps stay
    // inside the pixmap.
    p.drawPolyline(QPolygonF({QPointF(s * 0.38, s * 0.2), QPointF(s * 0.68, s * 0.5), QPointF(s * 0.38, s * 0.8)}));
    return pm;
}

}  // namespace

// --- RoundedPanel -----------------------------------------------------------------------------------

RoundedPanel::RoundedPanel(const QColor& colour, double radius, QWidget* parent)
    : QWidget(parent), colour_(colour), radius_(radius) {}

void RoundedPanel::setColour(const QColor& c) {
    colour_ = c;
    update();
}

void RoundedPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Without a pen the brush alone fills the shape, so no outline is added at the edge. The
    // corners outside the rounding stay unpainted and show whatever lies behind the widget.
    p.setPen(Qt::NoPen);
    p.setBrush(colour_);
    p.drawRoundedRect(QRectF(rect()), radius_, radius_);
}

void TapLabel::mouseReleaseEvent(QMouseEvent* e) {
    QLabel::mouseReleaseEvent(e);
    // Qt sends the release to the widget that took the press, even when the pointer has since
    // moved away. Testing the position lets the user cancel a tap by dragging off the label.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) tap();
}

// --- ChartTimeRow -------------------------------------------------------------------------------------

ChartTimeRow::ChartTimeRow(AppContext& ctx, const QString& dateText, const QColor& panelColour, QWidget* parent)
    : RoundedPanel(panelColour, 10, parent) {
    setFixedHeight(ui::px(ctx, 46));
    const QColor text = ui::themeTextColor(ctx.theme());
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    caption_ = makeLabel(ctx, QStringLiteral("时间"), 16, QFont::Normal, text, this);
    caption_->setAlignment(Qt::AlignCenter);
    date_ = makeLabel(ctx, dateText, 16, QFont::Normal, text, this);
    date_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Ignored drops the labels' own width hints, so the stretch factors 3, 17 and 2 alone divide
    // the row: a width of 220 gives 30, 170 and 20. A longer date therefore cannot push the
    // caption aside or widen the row.
    caption_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    date_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(caption_, 3);
    row->addWidget(date_, 17);
    row->addStretch(2);
}

void ChartTimeRow::setDateText(const QString& text) { date_->setText(text); }

// --- VerticalCaptionButton ------------------------------------------------------------------------

VerticalCaptionButton::VerticalCaptionButton(AppContext& ctx, const QStringList& characters,
                                             std::function<void()> onPressed, const QColor& captionColour,
                                             QWidget* parent)
    : QWidget(parent), characters_(characters), colour_(captionColour) {
    // Made without a parent and handed to the button, which shows it as its content; label_ is
    // kept for later colour and font changes.
    label_ = new StackedCaption(characters_);
    // The font has to be in place before updateText() runs, because the minimum size is worked out
    // from it.
    label_->setFont(ui::uiFont(ctx, 18, QFont::Bold));
    button_ = new ui::AppButton(label_, std::move(onPressed), this);
    // No box of its own: the button takes the colour of the band it stands on.
    button_->setFill(ctx.theme().scheme.primaryContainer, 4);
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(button_);
    // Font changes are delivered to the label and not to this widget, so they have to be watched
    // from outside. The font set above came before the filter, which is why updateText() below
    // does the first sizing.
    label_->installEventFilter(this);
    updateText();
}

QFont VerticalCaptionButton::captionFont() const { return label_->font(); }

void VerticalCaptionButton::setCaptionColour(const QColor& c) {
    if (c == colour_) return;
    colour_ = c;
    updateText();
}

void VerticalCaptionButton::updateText() {
    // The colour goes to the caption's own setter and not to its palette, since the caption paints
    // itself with its stored colour.
    label_->setColour(colour_);
    button_->setMinimumSize(label_->sizeHint());
}

bool VerticalCaptionButton::eventFilter(QObject* o, QEvent* e) {
    // A new window size brings a new font size, and with it the room the characters need.
    if (o == label_ && e->type() == QEvent::FontChange) button_->setMinimumSize(label_->sizeHint());
    // Passing the base result on lets the label still handle the event itself; returning true here
    // would keep the font change from it.
    return QWidget::eventFilter(o, e);
}

// --- StackedCaption --------------------------------------------------------------------------------

StackedCaption::StackedCaption(const QStringList& characters, QWidget* parent)
    : QLabel(characters.join(QLatin1Char('\n')), parent), characters_(characters) {
    // The base label holds the characters joined by line breaks, so text() still answers, but the
    // drawing and measuring below use characters_. Changing the text through setText() would not
    // change what is painted.
    setAlignment(Qt::AlignCenter);
}

void StackedCaption::setColour(const QColor& c) {
    colour_ = c;
    update();
}

// A line is 1.2 times the font's pixel size, so 21.6 at 18. The font must be sized in pixels: for
// one sized in points, pixelSize() returns -1 and the step would turn negative.
double StackedCaption::lineStep() const { return 1.2 * font().pixelSize(); }

// Uses the same lineStep() as paintEvent(), so the room asked for matches what is drawn. Two
// characters at 18 pixels need 43.2, rounded up to 44, plus 12 above and below, which makes 68 in
// height.
QSize StackedCaption::sizeHint() const {
    const QFontMetrics fm(font());
    int widest = 0;
    for (const QString& c : characters_) widest = std::max(widest, fm.horizontalAdvance(c));
    const int px = font().pixelSize();
    // 2 across and 12 above and below at the design size of 18, following the font as the window scales it.
    return {widest + 2 * qRound(px / 9.0), int(std::ceil(characters_.size() * lineStep())) + 2 * qRound(px * 2 / 3.0)};
}

// Equal to the size hint, so a layout does not squeeze the caption below the room its characters
// need.
QSize StackedCaption::minimumSizeHint() const { return sizeHint(); }

void StackedCaption::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setFont(font());
    p.setPen(colour_);
    const double step = lineStep();
    // Centres the whole block: with a height of 68 and two lines of 21.6 the first starts at 12.4.
    // In a widget that is too low, y starts below zero and the block is cut equally at top and
    // bottom.
    double y = (height() - characters_.size() * step) / 2;
    for (const QString& c : characters_) {
        p.drawText(QRectF(0, y, width(), step), Qt::AlignCenter, c);
        y += step;
    }
}

QColor chartHeaderPanelColour(const AppTheme& t) {
    // On the dark theme the panel is derived from the container colour, 35 percent brighter, so it
    // stands out from it; the light theme uses one fixed colour.
    return t.dark ? t.scheme.primaryContainer.lighter(135) : QColor(0xF4, 0xF6, 0xF5);
}

QColor chartHeaderValueColour(const AppTheme& t, const QColor& fixed) {
    // Checks the colour against the same panel colour the header function above returns, so the
    // two stay matched when that one changes.
    return readableOn(fixed, chartHeaderPanelColour(t));
}

// --- ChartHeader ----------------------------------------------------------------------------------

ChartHeader::ChartHeader(AppContext& ctx, const cal::ChartDateInfo& info, const QColor& panelColour, bool labelled,
                         const QColor& dayVoidColour, QWidget* trailing, std::function<void()> onTap,
                         QWidget* parent)
    : RoundedPanel(panelColour, 10, parent), labelled_(labelled), onTap_(std::move(onTap)) {
    const QColor text = ui::themeTextColor(ctx.theme());
    // The orange red and the grey carry meaning; on the dark theme they are lightened to be read.
    const QColor pillarColour = fixedColourOn(ctx.theme(), kPillarColour, panelColour);
    const QColor secondaryColour = fixedColourOn(ctx.theme(), kSecondaryColour, panelColour);
    static const QString captions[4] = {QStringLiteral("年"), QStringLiteral("月"), QStringLiteral("日"),
                                        QStringLiteral("时")};
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(ui::px(ctx, 8), ui::px(ctx, 6), ui::px(ctx, 8), ui::px(ctx, 6));
    row->setSpacing(0);
    for (int i = 0; i < 4; ++i) {
        // Stem and branch of a pillar lie side by side in info: the day, i = 2, reads entries 4
        // and 5. The void pairs and the na yin texts lie in runs of their own, in the same year,
        // month, day, hour order.
        const QString stemBranch = qs(info[size_t(2 * i)]) + qs(info[size_t(2 * i + 1)]);
        const QString voidPair = qs(info[size_t(cal::kYearVoid + i)]);
        const QString naYin = qs(info[size_t(cal::kYearNaYin + i)]);
        // The day pillar's void pair takes the colour chosen by the caller, in both layouts.
        const bool day = i == 2;
        auto& labels = pillars_[i];
        if (labelled) {
            auto* col = new QVBoxLayout;
            col->setSpacing(0);
            auto* line1 = new QHBoxLayout;
            line1->setSpacing(0);
            auto* sb = makeLabel(ctx, stemBranch, 16, QFont::Bold, pillarColour, this);
            auto* cap = makeLabel(ctx, captions[i], 11, QFont::Normal, text, this);
            line1->addWidget(sb, 0, Qt::AlignBottom);
            line1->addWidget(cap, 0, Qt::AlignBottom);
            auto* line2 = new QHBoxLayout;
            line2->setSpacing(0);
            auto* vp = makeLabel(ctx, voidPair, 16, QFont::Normal, day ? dayVoidColour : text, this);
            // A pillar given without its stem (a chart cast from given branches) has no void pair either,
            // and a lone 空 would read as a value.
            auto* kong = makeLabel(ctx, voidPair.isEmpty() ? QString() : QStringLiteral("空"), 11, QFont::Normal, text,
                                   this);
            line2->addWidget(vp, 0, Qt::AlignBottom);
            line2->addWidget(kong, 0, Qt::AlignBottom);
            col->addLayout(line1);
            col->addLayout(line2);
            row->addLayout(col);
            // The gap after the last pillar is wider, to set the pillars apart from what follows
            // them.
            row->addSpacing(ui::px(ctx, i == 3 ? 4 : 2));
            // pillarTexts() returns the labels in this order. Here the void pair is the third of
            // four texts; in the stacked layout below it is the second of three, so callers must
            // know which layout they asked for.
            labels = {sb, cap, vp, kong};
        } else {
            auto* sb = makeLabel(ctx, stacked(stemBranch), 16, QFont::Bold, pillarColour, this);
            // As in the labelled layout, 空 is added only when there is a pair, so a missing one
            // leaves an empty label.
            auto* vp = makeLabel(ctx, stacked(voidPair.isEmpty() ? QString() : voidPair + QStringLiteral("空")), 10,
                                 QFont::Light,
                                 day ? dayVoidColour : secondaryColour, this);
            auto* ny = makeLabel(ctx, stacked(naYin), 10, QFont::Light, secondaryColour, this);
            for (QLabel* l : {sb, vp, ny}) {
                l->setAlignment(Qt::AlignCenter);
                row->addWidget(l, 0, Qt::AlignVCenter);
            }
            row->addSpacing(int(ui::px(ctx, 7.5)));
            labels = {sb, vp, ny};
        }
    }
    if (trailing) {
        // The header becomes the owner of the trailing widget and deletes it with its other
        // children, so the caller must not delete it after that.
        trailing->setParent(this);
        row->addWidget(trailing, 1);
    } else {
        // With nothing to fill the rest of the row, the stretch takes the spare width and keeps
        // the pillars to the left.
        row->addStretch(1);
    }
}

QStringList ChartHeader::pillarTexts(int pillar) const {
    QStringList out;
    // Undoes stacked(), so both layouts give plain text such as "甲子". The pillar index is not
    // checked and has to be 0 to 3.
    for (QLabel* l : pillars_[size_t(pillar)]) out << QString(l->text()).remove(QLatin1Char('\n'));
    return out;
}

void ChartHeader::mouseReleaseEvent(QMouseEvent* e) {
    RoundedPanel::mouseReleaseEvent(e);
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) tap();
}

// --- DateRow --------------------------------------------------------------------------------------

DateRow::DateRow(AppContext& ctx, double radius, const QString& dateText, const QColor& panelColour,
                 std::function<void()> onSideButton, std::function<void()> onTextTap, bool showSideButton,
                 QWidget* parent)
    : DateRow(ctx, radius, dateText, panelColour, std::move(onSideButton), std::move(onTextTap), showSideButton,
              false, parent) {}

// Does the building for both kinds of date row. With the arrow the panel gets square corners,
// whatever radius was passed.
DateRow::DateRow(AppContext& ctx, double radius, const QString& dateText, const QColor& panelColour,
                 std::function<void()> onSideButton, std::function<void()> onTextTap, bool showSideButton,
                 bool withArrow, QWidget* parent)
    : RoundedPanel(panelColour, withArrow ? 0 : radius, parent) {
    const QColor text = ui::themeTextColor(ctx.theme());
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(ui::px(ctx, 12), ui::px(ctx, 8), ui::px(ctx, 8), ui::px(ctx, 8));
    row->setSpacing(0);

    // Each half sits in a wrapper with an ignored width hint, so the factors 20 and 4 alone set
    // the split: 240 free pixels become 200 and 40. The date then keeps its place however long the
    // text is.
    auto* left = new QWidget(this);
    auto* leftRow = new QHBoxLayout(left);
    leftRow->setContentsMargins(0, 0, 0, 0);
    leftRow->setSpacing(ui::px(ctx, 2));
    date_ = new TapLabel(dateText, left);
    date_->setFont(ui::uiFont(ctx, 16));
    setTextColour(date_, text);
    date_->setOnTap(std::move(onTextTap));
    leftRow->addWidget(date_);
    if (withArrow) {
        arrow_ = new QLabel(left);
        const int s = ui::px(ctx, 16);
        ui::setScaledPixmap(arrow_, ctx, 16, [](int side, qreal dpr) { return forwardArrow(side, kSecondaryColour, dpr); });
        arrow_->setFixedSize(s, s);
        leftRow->addWidget(arrow_);
    }
    // Keeps the arrow right behind the date text instead of letting spare width come between them.
    leftRow->addStretch(1);
    left->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(left, 20);

    // Made even when there is no side button, so the date half has the same width either way.
    auto* right = new QWidget(this);
    auto* rightRow = new QHBoxLayout(right);
    rightRow->setContentsMargins(0, 0, 0, 0);
    rightRow->addStretch(1);
    if (showSideButton) {
        auto* icon = new QLabel;
        ui::setScaledPixmap(icon, ctx, 18, [](int side, qreal dpr) { return ui::moreMarkPixmap(side, kButtonGrey, dpr); });
        icon->setAlignment(Qt::AlignCenter);
        icon->setContentsMargins(ui::px(ctx, 8), 0, ui::px(ctx, 8), 0);
        side_ = new ui::AppButton(icon, std::move(onSideButton), right);
        // A copy of the shared grey, thinned to 30 percent opacity, so that the mark drawn in full
        // grey stays visible on it.
        QColor chip = kButtonGrey;
        chip.setAlphaF(0.3);
        side_->setFill(chip, 12);
        side_->setFixedHeight(ui::px(ctx, 20));
        rightRow->addWidget(side_, 0, Qt::AlignVCenter);
    }
    right->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(right, 4);
}

// date_ is created in every form of the row, so this works with or without the arrow and the
// button.
void DateRow::setDateText(const QString& text) { date_->setText(text); }

DateRowWithArrow::DateRowWithArrow(AppContext& ctx, double radius, const QString& dateText,
                                   const QColor& panelColour, std::function<void()> onSideButton,
                                   std::function<void()> onTextTap, bool showSideButton, QWidget* parent)
    : DateRow(ctx, radius, dateText, panelColour, std::move(onSideButton), std::move(onTextTap), showSideButton,
              true, parent) {}

}  // namespace norvak::calview
