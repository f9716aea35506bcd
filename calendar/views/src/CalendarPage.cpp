#include "calendarviews/CalendarPage.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>
#include <cmath>

#include "calendarviews/ChartHeader.h"
#include "shell/AppContext.h"
#include "shell/Theme.h"
#include "shell/ui/UiKit.h"

namespace norvak::calview {

namespace {

const QColor kWeekdayGrey{0x91, 0x91, 0x91};
const QColor kDetailGrey{0x7A, 0x7E, 0x83};
const QColor kYiGreen{0x68, 0x9D, 0x3A};
const QColor kJiRed{0xD5, 0x30, 0x23};

QString qs(const std::string& s) { return QString::fromStdString(s); }

QStringList toQt(const std::vector<std::string>& words) {
    QStringList out;
    for (const auto& w : words) out << qs(w);
    return out;
}

void setTextColour(QLabel* l, const QColor& c) {
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, c);
    l->setPalette(p);
}

QLabel* makeLabel(AppContext& ctx, double points, int weight, const QColor& colour, QWidget* parent) {
    auto* l = new QLabel(parent);
    l->setFont(ui::uiFont(ctx, points, weight));
    setTextColour(l, colour);
    return l;
}

QPixmap chevron(int size, const QColor& colour, bool left, qreal dpr) {
    QPixmap pm(QSize(size, size) * dpr);
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(colour, size * 0.1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const qreal s = size;
    if (left)
        p.drawPolyline(QPolygonF({QPointF(s * 0.62, s * 0.22), QPointF(s * 0.34, s * 0.5), QPointF(s * 0.62, s * 0.78)}));
    else
        p.drawPolyline(QPolygonF({QPointF(s * 0.38, s * 0.22), QPointF(s * 0.66, s * 0.5), QPointF(s * 0.38, s * 0.78)}));
    return pm;
}

ui::AppButton* chevronButton(AppContext& ctx, bool left, std::function<void()> onPressed, QWidget* parent) {
    auto* icon = new QLabel;
    const int s = ui::px(ctx, 24);
    const QColor colour = ui::themeTextColor(ctx.theme());
    ui::setScaledPixmap(icon, ctx, 24, [colour, left](int side, qreal dpr) { return chevron(side, colour, left, dpr); });
    icon->setFixedSize(s, s);
    auto* b = new ui::AppButton(icon, std::move(onPressed), parent);
    b->setFixedSize(s + ui::px(ctx, 12), s + ui::px(ctx, 8));
    return b;
}

}  // namespace

DateTimePickerOpener& calendarPickerOpener(AppContext& ctx) {
    struct Holder {
        DateTimePickerOpener opener;
    };
    return ctx.findOrPut<Holder>().opener;
}

// --- WordFlow -------------------------------------------------------------------------------------

WordFlow::WordFlow(const QFont& font, const QColor& colour, int gap, QWidget* parent)
    : QWidget(parent), colour_(colour), gap_(gap) {
    setFont(font);
    QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Preferred);
    sp.setHeightForWidth(true);
    setSizePolicy(sp);
}

void WordFlow::setWords(const QStringList& words) {
    words_ = words;
    updateGeometry();
    update();
}

void WordFlow::setColour(const QColor& c) {
    colour_ = c;
    update();
}

int WordFlow::heightForWidth(int width) const {
    QFontMetrics fm(font());
    int x = 0, lines = 1;
    for (const auto& w : words_) {
        const int ww = fm.horizontalAdvance(w);
        if (x > 0 && x + ww > width) {
            ++lines;
            x = 0;
        }
        x += ww + gap_;
    }
    return lines * fm.height() + (lines - 1) * gap_;
}

QSize WordFlow::sizeHint() const {
    QFontMetrics fm(font());
    int w = 0;
    for (const auto& word : words_) w += fm.horizontalAdvance(word) + gap_;
    return {std::min(w, 400), fm.height()};
}

QSize WordFlow::minimumSizeHint() const { return {0, QFontMetrics(font()).height()}; }

void WordFlow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setPen(colour_);
    QFontMetrics fm(font());
    int x = 0, y = 0;
    for (const auto& w : words_) {
        const int ww = fm.horizontalAdvance(w);
        if (x > 0 && x + ww > width()) {
            x = 0;
            y += fm.height() + gap_;
        }
        p.drawText(QRect(x, y, ww, fm.height()), Qt::AlignLeft | Qt::AlignVCenter, w);
        x += ww + gap_;
    }
}

// --- MonthGrid ------------------------------------------------------------------------------------

MonthGrid::MonthGrid(AppContext& ctx, CalendarController& controller, bool inSheet, QWidget* parent)
    : QWidget(parent), ctx_(ctx), controller_(controller), inSheet_(inSheet) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(&controller_, &CalendarController::changed, this, [this] {
        updateGeometry();
        update();
    });
}

int MonthGrid::rowHeight() const {
    return inSheet_ ? ui::px(ctx_, 62) : int(std::lround(ctx_.screen().h(36)));
}

QSize MonthGrid::cellBoxSize() const {
    if (inSheet_) return {ui::px(ctx_, 44), ui::px(ctx_, 44)};
    return {int(std::lround(ctx_.screen().w(44))), int(std::lround(ctx_.screen().h(36)))};
}

int MonthGrid::rows() const { return int(controller_.gridDays().size() / 7); }

QSize MonthGrid::sizeHint() const { return {7 * cellBoxSize().width(), rows() * rowHeight()}; }

QRect MonthGrid::slotRect(int index) const {
    const int col = index % 7, row = index / 7;
    const int x0 = col * width() / 7, x1 = (col + 1) * width() / 7;
    return {x0, row * rowHeight(), x1 - x0, rowHeight()};
}

QRect MonthGrid::cellRect(int index) const {
    const QRect slot = slotRect(index);
    QSize box = cellBoxSize().boundedTo(slot.size());
    return {slot.center().x() - box.width() / 2 + 1, slot.center().y() - box.height() / 2 + 1, box.width(),
            box.height()};
}

int MonthGrid::indexAt(QPoint p) const {
    const int n = int(controller_.gridDays().size());
    for (int i = 0; i < n; ++i)
        if (slotRect(i).contains(p)) return i;
    return -1;
}

void MonthGrid::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const auto days = controller_.gridDays();
    const AppTheme& theme = ctx_.theme();
    QFont numberFont = ui::uiFont(ctx_, inSheet_ ? 18 : 32);
    QFont secondFont = ui::uiFont(ctx_, inSheet_ ? 8 : 16);
    const QFontMetrics nfm(numberFont), sfm(secondFont);
    const int numberHeight = int(std::lround(numberFont.pixelSize() * 0.85));
    const int gap = ui::px(ctx_, 5);
    const int secondHeight = sfm.height();
    for (int i = 0; i < int(days.size()); ++i) {
        const CalendarDayCell c = controller_.cell(days[size_t(i)], theme, inSheet_);
        const QRectF box = cellRect(i);
        if (c.fill.isValid()) {
            p.setBrush(c.fill);
            p.setPen(c.border.isValid() ? QPen(c.border, 1) : Qt::NoPen);
            const qreal r = ui::px(ctx_, c.radius);
            p.drawRoundedRect(c.border.isValid() ? box.adjusted(0.5, 0.5, -0.5, -0.5) : box, r, r);
        }
        const int total = numberHeight + gap + secondHeight;
        const int top = int(box.center().y()) - total / 2;
        // The day number's box is tighter than its font (line height 0.85), so it is centred on that box.
        p.setFont(numberFont);
        p.setPen(c.numberColour);
        p.drawText(QRectF(box.left(), top - (nfm.height() - numberHeight) / 2.0, box.width(), nfm.height()),
                   Qt::AlignHCenter | Qt::AlignVCenter, c.number);
        p.setFont(secondFont);
        p.setPen(c.secondLineColour());
        p.drawText(QRectF(box.left() - 4, top + numberHeight + gap, box.width() + 8, secondHeight),
                   Qt::AlignHCenter | Qt::AlignVCenter, c.secondLine);
    }
}

void MonthGrid::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    pressPos_ = e->position().toPoint();
    pressed_ = true;
}

void MonthGrid::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton || !pressed_) return;
    pressed_ = false;
    const QPoint d = e->position().toPoint() - pressPos_;
    // A horizontal drag pages the month; vertical drags do nothing here (the page scrolls).
    if (std::abs(d.x()) > ui::px(ctx_, 40) && std::abs(d.x()) > std::abs(d.y())) {
        if (d.x() < 0)
            controller_.showNextMonth();
        else
            controller_.showPreviousMonth();
        return;
    }
    if (d.manhattanLength() > ui::px(ctx_, 12)) return;
    const int i = indexAt(e->position().toPoint());
    if (i < 0) return;
    const auto days = controller_.gridDays();
    controller_.tapDay(days[size_t(i)]);
}

// --- CalendarPage ---------------------------------------------------------------------------------

CalendarPage::CalendarPage(AppContext& ctx, bool inSheet, Clock clock, QWidget* parent)
    : QWidget(parent), ctx_(ctx), inSheet_(inSheet) {
    setObjectName(QStringLiteral("CalendarPage"));
    controller_ = new CalendarController(ctx.preferences(), std::move(clock), this);
    const AppTheme& theme = ctx.theme();
    const QColor text = ui::themeTextColor(theme);
    const QColor background = inSheet ? theme.scheme.primaryContainer : theme.scaffoldBackground;

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("calendarBody"));
    ui::fillBackground(body, background);
    scroll->setWidget(body);
    ui::fillBackground(scroll->viewport(), background);

    auto* column = new QVBoxLayout(body);
    const int side = ui::px(ctx, inSheet ? 12 : 16);
    column->setContentsMargins(side, ui::px(ctx, 8), side, ui::px(ctx, 16));
    column->setSpacing(0);

    // Header: previous, title, 今天, next.
    auto* header = new QHBoxLayout;
    header->setSpacing(ui::px(ctx, 6));
    prev_ = chevronButton(ctx, true, [this] { controller_->showPreviousMonth(); }, body);
    title_ = new TapLabel(QString(), body);
    title_->setFont(ui::uiFont(ctx, inSheet ? 16 : 20, QFont::Medium));
    setTextColour(title_, text);
    title_->setCursor(Qt::PointingHandCursor);
    title_->setOnTap([this] { openPicker(); });
    // The page's accent: the theme's own green, as in the grid.
    const QColor accent = fixedColourOn(theme, theme.primaryColor, background);
    today_ = ui::AppButton::withText(QStringLiteral("今天"), ui::uiFont(ctx, 14), accent,
                                     [this] { controller_->goToday(); }, body);
    today_->setOutline(accent, 1, ui::px(ctx, 12));
    today_->setFixedSize(ui::px(ctx, 56), ui::px(ctx, 26));
    next_ = chevronButton(ctx, false, [this] { controller_->showNextMonth(); }, body);
    header->addWidget(prev_);
    header->addWidget(title_, 1);
    header->addWidget(today_);
    header->addWidget(next_);
    column->addLayout(header);
    column->addSpacing(ui::px(ctx, 6));

    // Weekday labels, Sunday first whatever the settings say.
    auto* weekRow = new QHBoxLayout;
    weekRow->setSpacing(0);
    const char* names[7] = {"日", "一", "二", "三", "四", "五", "六"};
    for (const char* n : names) {
        auto* l = makeLabel(ctx, inSheet ? 12 : 14, QFont::Normal, kWeekdayGrey, body);
        l->setText(QString::fromUtf8(n));
        l->setAlignment(Qt::AlignCenter);
        l->setFixedHeight(ui::px(ctx, 20));
        l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        weekdays_ << l;
        weekRow->addWidget(l, 1);
    }
    column->addLayout(weekRow);

    grid_ = new MonthGrid(ctx, *controller_, inSheet, body);
    column->addWidget(grid_);
    column->addSpacing(20);

    // Details card.
    auto* card = new RoundedPanel(theme.scheme.primaryContainer, 10, body);
    card->setObjectName(QStringLiteral("calendarDetails"));
    auto* cardCol = new QVBoxLayout(card);
    const int pad = ui::px(ctx, 14);
    cardCol->setContentsMargins(pad, pad, pad, pad);
    cardCol->setSpacing(ui::px(ctx, 6));
    lunarLine_ = makeLabel(ctx, 15, QFont::Bold, text, card);
    lunarLine_->setAlignment(Qt::AlignCenter);
    pillarLine_ = makeLabel(ctx, 15, QFont::Normal, kDetailGrey, card);
    pillarLine_->setAlignment(Qt::AlignCenter);
    cardCol->addWidget(lunarLine_);
    cardCol->addWidget(pillarLine_);
    auto termRow = [&](QLabel*& name, QLabel*& time) {
        auto* row = new QHBoxLayout;
        row->setSpacing(2);
        name = makeLabel(ctx, 14, QFont::Normal, kDetailGrey, card);
        time = makeLabel(ctx, 14, QFont::Normal, kDetailGrey, card);
        row->addWidget(name);
        row->addWidget(time);
        row->addStretch(1);
        cardCol->addLayout(row);
    };
    termRow(prevTerm_, prevTermTime_);
    termRow(nextTerm_, nextTermTime_);
    auto* divider = new QWidget(card);
    divider->setFixedHeight(1);
    ui::fillBackground(divider, ui::themeLineColor(theme));
    cardCol->addWidget(divider);
    const QColor wordColour = theme.dark ? kDetailGrey : QColor(0x0A, 0x0B, 0x07);
    auto wordsRow = [&](const QString& label, const QColor& labelColour) {
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        auto* l = makeLabel(ctx, 14, QFont::Normal, labelColour, card);
        l->setText(label);
        row->addWidget(l, 0, Qt::AlignTop);
        auto* flow = new WordFlow(ui::uiFont(ctx, 14), wordColour, 4, card);
        row->addWidget(flow, 1);
        cardCol->addLayout(row);
        return flow;
    };
    yi_ = wordsRow(QStringLiteral("宜"), kYiGreen);
    ji_ = wordsRow(QStringLiteral("忌"), kJiRed);
    column->addWidget(card);
    column->addStretch(1);

    connect(controller_, &CalendarController::changed, this, &CalendarPage::refresh);
    refresh();
}

QStringList CalendarPage::weekdayLabels() const {
    QStringList out;
    for (auto* l : weekdays_) out << l->text();
    return out;
}

void CalendarPage::openPicker() {
    auto& opener = calendarPickerOpener(ctx_);
    if (!opener) return;
    QPointer<CalendarController> controller(controller_);
    opener(this, controller_->pickerStart(), controller_->pickerMode(),
           [controller](const cal::DateTime& value, int mode) {
               if (controller) controller->pickerConfirmed(value, mode);
           });
}

void CalendarPage::refresh() {
    title_->setText(controller_->monthTitle());
    prev_->setEnabled(controller_->canShowPreviousMonth());
    next_->setEnabled(controller_->canShowNextMonth());
    lunarLine_->setText(qs(controller_->lunarDateLine()));
    pillarLine_->setText(qs(controller_->pillarLine()));
    const auto& t = controller_->termInfo();
    auto get = [&](const char* k) {
        auto it = t.find(k);
        return it == t.end() ? QString() : qs(it->second);
    };
    prevTerm_->setText(QStringLiteral("上一个节气：") + get("prev"));
    prevTermTime_->setText(get("prevTm"));
    nextTerm_->setText(QStringLiteral("下一个节气：") + get("next"));
    nextTermTime_->setText(get("nextTm"));
    yi_->setWords(toQt(controller_->yiList()));
    ji_->setWords(toQt(controller_->jiList()));
    grid_->updateGeometry();
    grid_->update();
}

}  // namespace norvak::calview
