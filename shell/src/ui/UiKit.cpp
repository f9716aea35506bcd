/*
 * Turns sizes given in layout units and the theme's colours into fonts, pixels and small
 * hand-painted controls. Sizes go through px(), which scales them by the screen's text factor;
 * constructors do this once, while paint handlers ask again at each paint. RadioRow and
 * ToggleSwitch only report a press through their callback and show a new state when their owner
 * sets it. AppButton takes the keyboard from the page's field before it runs its action, and the
 * settings rows leave painting and tap tracking to SettingsRowBase. Widgets that keep a reference
 * to the AppContext need it to outlive them.
 */
#include "shell/ui/UiKit.h"

#include <QApplication>
#include <QEvent>
#include <QFontDatabase>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>

#include "shell/AppContext.h"
#include "shell/AppPreferences.h"
#include "shell/SettingsKeys.h"
#include "shell/AppRouter.h"
#include "shell/Theme.h"
#include "shell/ui/Overlays.h"

#include "KeyboardMemory.h"

namespace norvak::ui {

namespace {
// The adapter's text factor at the smallest window (768 ÷ 375): sizes are given for that window.
constexpr double kBaseTextFactor = 768.0 / 375.0;

// fromRgba keeps the top byte as alpha; QColor's plain constructor from a number would drop it and
// make the colour opaque.
QColor argb(quint32 v) { return QColor::fromRgba(v); }
}  // namespace

// Gives 1.0 at the smallest window: 768 / 375 is 2.048, so a text factor of 2.048 yields 1 and one
// of 4.096 yields 2. The const_cast lets callers that only read the context ask its screen.
double sizeFactor(const AppContext& ctx) {
    return const_cast<AppContext&>(ctx).screen().textFactor() / kBaseTextFactor;
}

// Adding 0.5 before the cut rounds positive sizes to the nearest pixel: 56 units at a factor of
// 1.3 are 72.8 and become 73. A size below half a pixel becomes 0, so callers that need something
// visible put their own floor of 1 under it.
int px(const AppContext& ctx, double units) { return int(units * sizeFactor(ctx) + 0.5); }

// `points` are layout units that px() turns into pixels, not typographic points. The floor of 1 is
// there because Qt refuses a pixel size of zero or less.
QFont uiFont(const AppContext& ctx, double points, int weight) {
    QFont f = QApplication::font();
    f.setPixelSize(std::max(1, px(ctx, points)));
    f.setWeight(QFont::Weight(weight));
    return f;
}

// Gives the first family of the list that is installed, or an empty string when none is, which
// callers must check for.
QString kaiFamily() {
    // Looked up once: the installed families do not change while the program runs.
    static const QString family = [] {
        const QStringList installed = QFontDatabase::families();
        // The order is the preference: the first name found wins, whatever order the system lists
        // its families in. Case is ignored in the match, and the name is returned as it is spelled
        // here.
        for (const char* name : {"AR PL UKai CN", "AR PL UKai TW", "AR PL UKai HK", "KaiTi", "STKaiti", "Kaiti SC",
                                 "AR PL KaitiM GB", "TW-Kai"})
            if (installed.contains(QString::fromLatin1(name), Qt::CaseInsensitive)) return QString::fromLatin1(name);
        return QString();
    }();
    return family;
}

QFont kaiFont(const AppContext& ctx, double points, int weight) {
    QFont f = uiFont(ctx, points, weight);
    const QString kai = kaiFamily();
    // The application's own family comes second, so that characters the first family lacks still
    // get a glyph. With no such family installed the plain uiFont() result stands.
    if (!kai.isEmpty()) f.setFamilies({kai, QApplication::font().family()});
    return f;
}

QColor themeSubtleTextColor(const AppTheme& t) { return argb(t.dark ? 0xFF959595 : 0xFF7B7B7B); }
QColor themeLineColor(const AppTheme& t) { return argb(t.dark ? 0xFF4F4F4F : 0xFFE8E8E8); }
QColor themeCardColor(const AppTheme& t) { return argb(t.dark ? 0xFF2C3C2C : 0xFFFFFFFF); }
QColor themePanelColor(const AppTheme& t) { return argb(t.dark ? 0xFF2C2C2C : 0xFFFAFAFA); }
QColor themePageColor(const AppTheme& t) { return argb(t.dark ? 0xFF3C3C3C : 0xFFF5F5F5); }
QColor themeTextColor(const AppTheme& t) { return argb(t.dark ? 0xFFFFFFFF : 0xFF000000); }

// Qt paints the palette's Window colour behind a child widget only when auto-fill is on, so both
// settings are needed. Starting from the widget's present palette leaves its other roles alone.
void fillBackground(QWidget* w, const QColor& colour) {
    w->setAutoFillBackground(true);
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, colour);
    w->setPalette(pal);
}

// Only a text of exactly one UTF-16 unit can have a colour: 午 is found in the second row and gives
// 0xFFC0281B, while 甲子, being two characters, gives nothing, as does any character outside the
// table.
std::optional<QColor> fiveElementColor(QStringView text) {
    if (text.size() != 1) return std::nullopt;
    static const struct {
        const char16_t* chars;
        quint32 color;
    } elements[] = {
        {u"甲乙寅卯", 0xFF1AAD19},     // wood
        {u"丙丁巳午", 0xFFC0281B},     // fire
        {u"戊己丑辰未戌", 0xFF8A7226}, // earth
        {u"庚辛申酉", 0xFFE29636},     // metal
        {u"壬癸子亥", 0xFF3478F6},     // water
    };
    for (const auto& e : elements)
        if (QStringView(e.chars).contains(text.front())) return argb(e.color);
    return std::nullopt;
}

// --- colours stored as text -----------------------------------------------------------------------

std::optional<QColor> parseHexColour(QStringView text) {
    // One leading # is optional, and exactly six digits must follow, so three-digit short forms
    // and eight-digit forms with alpha are turned down.
    if (text.startsWith(u'#')) text = text.mid(1);
    if (text.size() != 6) return std::nullopt;
    quint32 rgb = 0;
    for (QChar c : text) {
        const int digit = QStringLiteral("0123456789abcdef").indexOf(c.toLower());
        if (digit < 0) return std::nullopt;
        // Each digit shifts the earlier ones up by four bits: "1AAD19" builds 0x1, 0x1A, 0x1AA and
        // so on up to 0x1AAD19. Six digits fill 24 bits, which leaves the top byte free for the
        // opaque alpha added at the end.
        rgb = rgb * 16 + quint32(digit);
    }
    return argb(0xFF000000u | rgb);
}

QString colorToHex(const QColor& color) {
    // The mask drops the alpha and the padding keeps leading zeros, so a blue of 1 on black is
    // written "000001". There is no # in front; parseHexColour reads the result back to the same
    // colour, made opaque.
    return QStringLiteral("%1").arg(color.rgb() & 0xFFFFFFu, 6, 16, QLatin1Char('0'));
}

// A stored text that does not parse, an empty one included, gives way to the key's fallback. That
// fallback must itself be a readable six-digit colour, because its result is used without a
// further check.
QColor storedHexColour(const AppPreferences& prefs, const settings::TextKey& key) {
    const std::string text = prefs.get(key);
    if (auto c = parseHexColour(QString::fromStdString(text))) return *c;
    return *parseHexColour(QString::fromUtf8(key.fallback.data(), qsizetype(key.fallback.size())));
}

// --- focus ----------------------------------------------------------------------------------------

void dismissKeyboard(QWidget* page) {
    if (!page) return;
    QWidget* focused = QApplication::focusWidget();
    // Only a field inside the page loses the focus. The page itself may keep it, and a focus
    // widget in another window is left alone, since isAncestorOf does not reach across windows.
    if (focused && focused != page && page->isAncestorOf(focused)) focused->clearFocus();
}

namespace {
// Watches presses that arrive at the page itself, which are those on its bare area and those its
// children passed on. It never consumes one, so the page still handles the press as usual. The
// page is its parent, so the raw pointer lives as long as the filter does.
class KeyboardDismisser : public QObject {
public:
    explicit KeyboardDismisser(QWidget* page) : QObject(page), page_(page) {}
    bool eventFilter(QObject* o, QEvent* e) override {
        if (o != page_ || e->type() != QEvent::MouseButtonPress) return false;
        // A text field takes only the left button's press; the middle one's (a paste on release) and the
        // right one's (its menu) come on to the page. The press has already given the field the keyboard,
        // and it was meant for the field: the field keeps it.
        QWidget* focused = QApplication::focusWidget();
        // The position is in the page's own coordinates, as childAt() wants, because events of
        // other objects were turned away above. On bare page area there is no child and `hit` is
        // null, so the keyboard goes.
        QWidget* hit = page_->childAt(static_cast<QMouseEvent*>(e)->position().toPoint());
        // The ancestor test is needed for scrolling editors: the widget under the pointer is their
        // inner viewport, while the editor around it holds the focus.
        if (focused && hit && (hit == focused || focused->isAncestorOf(hit))) return false;
        dismissKeyboard(page_);
        return false;
    }

private:
    QWidget* page_;
};
}  // namespace

void dismissKeyboardOnTap(QWidget* page) {
    if (!page) return;
    // The page owns the filter through its parent link, so nobody has to remove it. Each call adds
    // another filter; one per page is enough.
    page->installEventFilter(new KeyboardDismisser(page));
}

// --- AppButton ------------------------------------------------------------------------------------

AppButton::AppButton(QWidget* child, std::function<void()> onPressed, QWidget* parent)
    : QAbstractButton(parent), child_(child), onPressed_(std::move(onPressed)) {
    setCursor(Qt::PointingHandCursor);
    // Without a focus policy a click leaves the focus in the field that had it, so activate() can
    // still find that field and note it.
    setFocusPolicy(Qt::NoFocus);
    watchKeyboardTakenByButtons();
    setMinimumSize(10, 10);
    if (child_) {
        // The button takes ownership of the child. The child lets mouse events through, so a press
        // anywhere on it counts as a press on the button.
        child_->setParent(this);
        child_->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    connect(this, &QAbstractButton::clicked, this, [this] { activate(); });
    // The child is drawn at 60 % opacity while the button is held down.
    auto dim = [this](bool down) {
        if (!child_) return;
        auto* eff = new QGraphicsOpacityEffect(child_);
        eff->setOpacity(down ? 0.6 : 1.0);
        // setGraphicsEffect() takes ownership of the effect and deletes the one before it, and
        // null removes it. On release the new effect is therefore never handed over and is deleted
        // here. The effect covers only the child; paintEvent() dims the fill and the outline
        // itself.
        child_->setGraphicsEffect(down ? eff : (delete eff, nullptr));
    };
    connect(this, &QAbstractButton::pressed, this, [dim] { dim(true); });
    connect(this, &QAbstractButton::released, this, [dim] { dim(false); });
}

AppButton* AppButton::withText(const QString& text, const QFont& f, const QColor& color,
                               std::function<void()> onPressed, QWidget* parent) {
    auto* label = new QLabel(text);
    label->setFont(f);
    label->setAlignment(Qt::AlignCenter);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, color);
    label->setPalette(p);
    // The style sheet decides the label's colour where one applies, ahead of the palette. HexArgb
    // keeps the alpha, which a plain colour name would lose.
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(color.name(QColor::HexArgb)));
    auto* b = new AppButton(label, std::move(onPressed), parent);
    // paintEvent() never draws this text, the label does. It serves text() and the button's
    // accessible name, and it does not follow later changes made through label().
    b->setText(text);
    return b;
}

// Null when the child is some other widget or there is none, so callers of a button not built by
// withText() must check.
QLabel* AppButton::label() const { return qobject_cast<QLabel*>(child_); }

// The fill and the outline share one radius: whichever of setFill() and setOutline() is called
// last decides it for both.
void AppButton::setFill(const QColor& fill, double radius) {
    fill_ = fill;
    radius_ = radius;
    update();
}

void AppButton::setOutline(const QColor& color, double width, double radius) {
    outline_ = color;
    outlineWidth_ = width;
    radius_ = radius;
    update();
}

QSize AppButton::sizeHint() const {
    QSize s = child_ ? child_->sizeHint() : QSize(10, 10);
    // A plain widget without a layout has an invalid size hint; a fixed size shows up in its
    // minimum size instead, as with the arrow icons here.
    if (child_ && !s.isValid()) s = child_->minimumSize();
    return s.expandedTo(QSize(10, 10));
}
// Kept small whatever the child asks for, so a layout may squeeze the button; placeChild() then
// cuts the child down to the room left.
QSize AppButton::minimumSizeHint() const { return QSize(10, 10); }

void AppButton::activate() {
    // A field of the page loses the keyboard before the action runs (a dialog the action opens gives it
    // back when it closes).
    if (QWidget* focused = QApplication::focusWidget(); focused && window()->isAncestorOf(focused))
        noteKeyboardLetGoByButton(focused);
    dismissKeyboard(window());
    // The action comes last, and nothing of the button is used after it here. Qt has already sent
    // released() before clicked(), so the child is back at full opacity by then.
    if (onPressed_) onPressed_();
}

bool AppButton::event(QEvent* e) {
    // The child's own layout changed (a new text): the button takes the child's new size and places it
    // again, exactly as when it was built, instead of stretching its parts over the old width.
    if (e->type() == QEvent::LayoutRequest) {
        // The child sits in no layout, so the button must pass the change on itself.
        // updateGeometry() asks the parent's layout for a new size; placeChild() is called as well
        // because a button of fixed size gets no resize event.
        updateGeometry();
        placeChild();
    }
    return QAbstractButton::event(e);
}

void AppButton::resizeEvent(QResizeEvent*) { placeChild(); }

void AppButton::placeChild() {
    if (!child_) return;
    QSize s = child_->sizeHint();
    if (!s.isValid()) s = child_->minimumSize();  // fixed-size children (icons) give no hint
    s = s.boundedTo(size());
    // Labels and expanding children take the full width, so that a label's own alignment places
    // its text. In a button of 100 by 40, a label with a hint of 60 by 20 gets (0, 10, 100, 20),
    // while an icon of 24 by 24 stays that size at (38, 8).
    if (child_->sizePolicy().horizontalPolicy() == QSizePolicy::Expanding || qobject_cast<QLabel*>(child_))
        s.setWidth(width());
    child_->setGeometry(QRect(QPoint((width() - s.width()) / 2, (height() - s.height()) / 2), s));
}

void AppButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double pressedOpacity = isDown() ? 0.6 : 1.0;
    p.setOpacity(pressedOpacity);
    // A pen is drawn centred on its path, so the shape moves in by half the outline's width to
    // keep the outline inside the widget. An outline of 2 in a button of 40 by 20 leaves 38 by 18,
    // and the next line then holds the radius to at most 9, half the shorter side.
    QRectF r = QRectF(rect()).adjusted(outlineWidth_ / 2, outlineWidth_ / 2, -outlineWidth_ / 2, -outlineWidth_ / 2);
    const double radius = std::min(radius_, std::min(r.width(), r.height()) / 2);
    // An invalid colour means no fill; the outline below follows the same rule and also needs a
    // width above zero.
    if (fill_.isValid()) {
        p.setPen(Qt::NoPen);
        p.setBrush(fill_);
        p.drawRoundedRect(r, radius, radius);
    }
    if (outline_.isValid() && outlineWidth_ > 0) {
        p.setPen(QPen(outline_, std::max(outlineWidth_, 0.5)));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(r, radius, radius);
    }
}

// --- RadioRow -------------------------------------------------------------------------------------

RadioRow::RadioRow(AppContext& ctx, Options options, QWidget* parent) : QWidget(parent), ctx_(ctx), o_(std::move(options)) {
    // A row without a callback is disabled, which stops its mouse events and makes paintEvent()
    // draw the ring faded. The options were moved into o_, so only o_ may be read from here on.
    setEnabled(bool(o_.onChanged));
    setCursor(o_.onChanged ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setAccessibleName(o_.label);
}

void RadioRow::setGroupValue(int g) {
    o_.groupValue = g;
    update();
}

void RadioRow::choose() {
    // Only reports this row's value; groupValue stays as it is until the owner calls
    // setGroupValue(), which it must do on the other rows of the group too.
    if (o_.onChanged) o_.onChanged(o_.value);
}

QSize RadioRow::sizeHint() const {
    const int radio = int(px(ctx_, 20) * o_.scale);
    // A given width replaces the ring's size plus the gap of 6, it does not add to them.
    // paintEvent() works out the same box to find where the label starts, so the two must change
    // together or the label is cut off.
    const int box = o_.width ? px(ctx_, *o_.width) : radio + px(ctx_, 6);
    QFontMetrics fm(uiFont(ctx_, 16));
    return {box + fm.horizontalAdvance(o_.label) + px(ctx_, 4), std::max(px(ctx_, o_.height), fm.height())};
}

void RadioRow::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) choose();
}

void RadioRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppTheme& t = ctx_.theme();
    const double d = px(ctx_, 20) * o_.scale;
    const double cy = height() / 2.0;
    const double x = px(ctx_, 2);
    QColor c = isSelected() ? o_.selectedColor.value_or(t.scheme.primary) : kGrey;
    // The ring and the dot share this colour, so both fade on a disabled row; the label keeps its
    // full colour.
    if (!isEnabled()) c.setAlphaF(0.38);
    p.setPen(QPen(c, std::max(1.5, d / 10)));
    p.setBrush(Qt::NoBrush);
    QRectF ring(x, cy - d / 2, d, d);
    // The ring stands a tenth of d inside its square on each side. With d at 20 it is 16 across
    // with a pen of 2, and the dot of radius 4.4 leaves a clear band between them.
    p.drawEllipse(ring.adjusted(d * 0.1, d * 0.1, -d * 0.1, -d * 0.1));
    if (isSelected()) {
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawEllipse(ring.center(), d * 0.22, d * 0.22);
    }
    const int box = o_.width ? px(ctx_, *o_.width) : int(d) + px(ctx_, 6);
    p.setFont(uiFont(ctx_, 16));
    p.setPen(themeTextColor(t));
    p.drawText(QRect(box, 0, width() - box, height()), Qt::AlignVCenter | Qt::AlignLeft, o_.label);
}

RadioRow* makeColoredRadioRow(AppContext& ctx, int value, int groupValue, QColor selectedColor,
                              std::function<void(int)> onChanged, const QString& label, QWidget* parent) {
    RadioRow::Options o;
    o.height = 20;
    // The ring starts 2 units in and is 20 wide, so 22 puts the label right where the ring's
    // square ends.
    o.width = 22;
    o.value = value;
    o.groupValue = groupValue;
    o.scale = 1;
    o.onChanged = std::move(onChanged);
    o.label = label;
    // The option always holds a value here, so the theme's primary colour is never used for these
    // rows.
    o.selectedColor = selectedColor;
    return new RadioRow(ctx, std::move(o), parent);
}

// --- ListDivider ----------------------------------------------------------------------------------

ListDivider::ListDivider(AppContext& ctx, std::optional<double> indent, QWidget* parent)
    : QWidget(parent), ctx_(ctx), indent_(indent.value_or(20)) {
    // At least one pixel, so the divider cannot vanish when the scaled height rounds to 0.
    setFixedHeight(std::max(1, px(ctx, 4)));
}

void ListDivider::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const AppTheme& t = ctx_.theme();
    p.fillRect(rect(), t.scheme.primaryContainer);
    p.setPen(QPen(t.scaffoldBackground, 1));
    const int y = height() / 2;
    // The line is one pixel thick whatever the scale and starts after the indent; the strip's own
    // colour shows to its left and around it.
    p.drawLine(px(ctx_, indent_), y, width(), y);
}

// --- switch -------------------------------------------------------------------------------------

ToggleSwitch::ToggleSwitch(AppContext& ctx, bool on, std::function<void(bool)> onToggle, double scale, QWidget* parent)
    : QWidget(parent), ctx_(ctx), on_(on), onToggle_(std::move(onToggle)), scale_(scale) {
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(QStringLiteral("switch"));
}

void ToggleSwitch::setOn(bool on) {
    // Does not call onToggle_, so the owner may call this from within that callback without a
    // loop.
    if (on_ == on) return;
    on_ = on;
    update();
}

void ToggleSwitch::toggle() {
    // Passes on the state the switch would take and leaves on_ alone. An owner that turns the
    // change down simply does not call setOn(), and the switch keeps showing the old state.
    if (onToggle_) onToggle_(!on_);
}

QSize ToggleSwitch::sizeHint() const { return {px(ctx_, 52 * scale_), px(ctx_, 32 * scale_)}; }

// QWidget's own handler would ignore the press and let it go on to the parent, where a settings
// row would take it as a press on itself.
void ToggleSwitch::mousePressEvent(QMouseEvent* e) { e->accept(); }

void ToggleSwitch::mouseReleaseEvent(QMouseEvent* e) {
    // Sliding off the switch before letting go cancels the toggle.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) toggle();
}

void ToggleSwitch::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ColorScheme& s = ctx_.theme().scheme;
    // The track keeps the 52 : 32 shape inside whatever room the layout gave.
    const QSizeF want(52, 32);
    // The tighter side decides the scale and the track is centred in what is left. In a room of
    // 104 by 96, k is min(2, 3) = 2, which gives a track of 104 by 64 starting at y = 16.
    const double k = std::min(width() / want.width(), height() / want.height());
    const QRectF track(QPointF((width() - want.width() * k) / 2, (height() - want.height() * k) / 2), want * k);
    const double border = std::max(1.0, 2 * k);
    const double r = track.height() / 2;
    if (on_) {
        p.setPen(Qt::NoPen);
        p.setBrush(s.primary);
        p.drawRoundedRect(track, r, r);
        // The thumb is 24 across when on and 16 when off, on the same scale as the track. Either
        // way its centre lies half the track's height from the end, in the middle of the rounded
        // cap.
        const double thumb = 24 * k / 2;
        p.setBrush(s.onPrimary);
        p.drawEllipse(QPointF(track.right() - r, track.center().y()), thumb, thumb);
    } else {
        p.setPen(QPen(s.outline, border));
        p.setBrush(s.surfaceVariant);
        // The track moves in by half the border so the pen stays within it, and the radius shrinks
        // by the same amount to keep the ends fully round.
        p.drawRoundedRect(track.adjusted(border / 2, border / 2, -border / 2, -border / 2), r - border / 2, r - border / 2);
        const double thumb = 16 * k / 2;
        p.setPen(Qt::NoPen);
        p.setBrush(s.outline);
        p.drawEllipse(QPointF(track.left() + r, track.center().y()), thumb, thumb);
    }
}

// Leaves the painter as it found it, but does not turn on antialiasing; the caller does that.
void paintForwardArrow(QPainter& p, const QRectF& box, const QColor& color, bool rightToLeft) {
    p.save();
    p.setPen(QPen(color, std::max(1.5, box.width() / 9.0), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    const double w = box.width(), h = box.height();
    // a is the x of the two open ends and b that of the tip, so swapping them mirrors the arrow.
    // In a box 16 wide the ends lie at 5.6 and the tip at 10.4, and the other way round from right
    // to left.
    const double a = rightToLeft ? w * 0.65 : w * 0.35, b = rightToLeft ? w * 0.35 : w * 0.65;
    p.translate(box.topLeft());
    p.drawPolyline(QPolygonF({QPointF(a, h * 0.18), QPointF(b, h * 0.5), QPointF(a, h * 0.82)}));
    p.restore();
}

void paintMoreMark(QPainter& p, const QRectF& box, const QColor& color) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    // The dots are sized by the width alone: a box 22 wide gets dots of radius 2. The height only
    // decides where their line runs.
    const double r = box.width() / 11.0;
    for (double x : {0.22, 0.5, 0.78}) p.drawEllipse(QPointF(box.left() + box.width() * x, box.center().y()), r, r);
    p.restore();
}

QPixmap moreMarkPixmap(int side, const QColor& color, qreal dpr) {
    // The pixmap is made in device pixels and then told its ratio, so that painting goes on in
    // logical units: a side of 24 at a ratio of 1.5 has 36 pixels but is still drawn as 24. The
    // transparent fill is needed because a new pixmap's content is undefined.
    QPixmap pm(QSize(side, side) * dpr);
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    paintMoreMark(p, QRectF(0, 0, side, side), color);
    return pm;
}

// --- settings rows --------------------------------------------------------------------------------

SettingsRowBase::SettingsRowBase(AppContext& ctx, BoxDecoration decoration, QWidget* parent)
    : QWidget(parent), ctx_(ctx), decoration_(decoration) {
    setCursor(Qt::PointingHandCursor);
    setMinimumHeight(px(ctx, 56));
}

void SettingsRowBase::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const BoxDecoration& d = decoration_;
    QRectF r = QRectF(rect()).adjusted(d.borderWidth / 2, d.borderWidth / 2, -d.borderWidth / 2, -d.borderWidth / 2);
    QPainterPath path;
    // The corner radii are in layout units and are scaled here; the border width is used in pixels
    // as given.
    const double tl = px(ctx_, d.topLeft), tr = px(ctx_, d.topRight), bl = px(ctx_, d.bottomLeft),
                 br = px(ctx_, d.bottomRight);
    // The outline runs clockwise from the end of the top left corner. Each corner is a curve
    // pulled towards the corner point, and a radius of 0 makes it a plain right angle.
    path.moveTo(r.left() + tl, r.top());
    path.lineTo(r.right() - tr, r.top());
    path.quadTo(r.topRight(), QPointF(r.right(), r.top() + tr));
    path.lineTo(r.right(), r.bottom() - br);
    path.quadTo(r.bottomRight(), QPointF(r.right() - br, r.bottom()));
    path.lineTo(r.left() + bl, r.bottom());
    path.quadTo(r.bottomLeft(), QPointF(r.left(), r.bottom() - bl));
    path.lineTo(r.left(), r.top() + tl);
    path.quadTo(r.topLeft(), QPointF(r.left() + tl, r.top()));
    if (d.color.isValid()) p.fillPath(path, d.color);
    // Laid over the fill and under the border, a black of 31 / 255, about 12 %, darkens a pressed
    // row. SettingsRow turns splash_ on.
    if (pressed_ && splash_) p.fillPath(path, QColor(0, 0, 0, 0x1F));
    if (d.borderColor.isValid() && d.borderWidth > 0) {
        p.setPen(QPen(d.borderColor, d.borderWidth));
        p.drawPath(path);
    }
}

void SettingsRowBase::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    pressed_ = true;
    update();
}

void SettingsRowBase::mouseReleaseEvent(QMouseEvent* e) {
    const bool wasPressed = pressed_;
    // Cleared before tap(), so the row is no longer marked as pressed while its action runs. A
    // release outside the row, or one without a press that began here, does nothing more.
    pressed_ = false;
    update();
    if (wasPressed && rect().contains(e->position().toPoint())) tap();
}

namespace {
QLabel* rowTitle(AppContext& ctx, const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setFont(uiFont(ctx, 16));
    // The colour is read from the theme when the row is built and written into the style sheet, so
    // the title does not follow a later change of theme by itself.
    l->setStyleSheet(QStringLiteral("color: %1; background: transparent;")
                         .arg(themeTextColor(ctx.theme()).name(QColor::HexArgb)));
    return l;
}

// The forward arrow of a link row, in the outline-variant colour.
class ForwardArrow : public QWidget {
public:
    ForwardArrow(AppContext& ctx, QWidget* parent) : QWidget(parent), ctx_(ctx) {
        setFixedSize(px(ctx, 16), px(ctx, 16));
        // Lets a press on the arrow through to the row beneath, which handles the tap.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        paintForwardArrow(p, rect(), ctx_.theme().scheme.outlineVariant, layoutDirection() == Qt::RightToLeft);
    }

private:
    AppContext& ctx_;
};
}  // namespace

SettingsLinkRow::SettingsLinkRow(AppContext& ctx, const QString& title, std::function<void()> onTap,
                                 BoxDecoration decoration, QWidget* parent)
    : SettingsRowBase(ctx, decoration, parent) {
    setOnTap(std::move(onTap));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(px(ctx, 16), 0, px(ctx, 12), 0);
    title_ = rowTitle(ctx, title, this);
    // The stretch gives the title all the spare width and so pushes the arrow to the far edge. A
    // plain label ignores presses, so those on the title reach the row too.
    row->addWidget(title_, 1);
    row->addWidget(new ForwardArrow(ctx, this));
}

SettingsOptionRow::SettingsOptionRow(AppContext& ctx, const QString& title, const QString& subtitle,
                                     std::function<void()> onTap, BoxDecoration decoration, QWidget* trailing,
                                     QMargins pad, QWidget* parent)
    : SettingsRowBase(ctx, decoration, parent) {
    setOnTap(std::move(onTap));
    auto* row = new QHBoxLayout(this);
    // The padding is given in layout units and scaled here; a caller that scaled it already would
    // get it scaled twice.
    row->setContentsMargins(px(ctx, pad.left()), px(ctx, pad.top()), px(ctx, pad.right()), px(ctx, pad.bottom()));
    auto* col = new QVBoxLayout;
    col->setSpacing(px(ctx, 2));
    title_ = rowTitle(ctx, title, this);
    col->addWidget(title_);
    // An empty subtitle makes no label at all, so the title stands alone in the middle of the row.
    // No member keeps the label; its object name is the way to find it.
    if (!subtitle.isEmpty()) {
        auto* sub = new QLabel(subtitle, this);
        sub->setFont(uiFont(ctx, 14));
        sub->setStyleSheet(QStringLiteral("color: #9e9e9e; background: transparent;"));
        sub->setObjectName(QStringLiteral("subtitle"));
        col->addWidget(sub);
    }
    row->addLayout(col, 1);
    // The layout makes the row the parent of `trailing`, which then lives and dies with the row.
    // Null means nothing stands at the end.
    if (trailing) row->addWidget(trailing);
}

SettingsRow::SettingsRow(AppContext& ctx, const QString& title, BoxDecoration decoration, QWidget* trailing,
                         QWidget* parent)
    : SettingsRowBase(ctx, decoration, parent) {
    splash_ = true;
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(px(ctx, 16), 0, px(ctx, 12), 0);
    title_ = rowTitle(ctx, title, this);
    row->addWidget(title_, 1);
    if (trailing) row->addWidget(trailing);
}

// --- TitleBar -------------------------------------------------------------------------------------

namespace {
class BackArrow : public QWidget {
public:
    // Has no parent until AppButton adopts it, which also lets mouse events through it. The colour
    // is fixed at construction.
    BackArrow(AppContext& ctx, QColor c) : ctx_(ctx), c_(c) { setFixedSize(px(ctx, 24), px(ctx, 24)); }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(c_, std::max(1.5, width() / 12.0), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        const double w = width(), h = height();
        p.drawLine(QPointF(w * 0.2, h * 0.5), QPointF(w * 0.85, h * 0.5));
        p.drawPolyline(QPolygonF({QPointF(w * 0.5, h * 0.18), QPointF(w * 0.18, h * 0.5), QPointF(w * 0.5, h * 0.82)}));
    }

private:
    AppContext& ctx_;
    QColor c_;
};
}  // namespace

TitleBar::TitleBar(AppContext& ctx, const QString& title, std::function<void()> onBack, QWidget* parent)
    : QWidget(parent), ctx_(ctx), background_(ctx.theme().appBarBackground) {
    setObjectName(QStringLiteral("AppBar"));
    setFixedHeight(px(ctx, 56));
    const QColor fg = ctx.theme().appBarForeground;
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(px(ctx, 8), 0, px(ctx, 12), 0);
    auto* left = new QWidget(this);
    left_ = left;
    auto* leftRow = new QHBoxLayout(left);
    leftRow->setContentsMargins(0, 0, 0, 0);
    // Without a callback no back button is made, yet the left box keeps its width, so the title
    // stays in the same place.
    if (onBack) {
        back_ = new AppButton(new BackArrow(ctx, fg), std::move(onBack), left);
        back_->setObjectName(QStringLiteral("backButton"));
        back_->setFixedSize(px(ctx, 40), px(ctx, 40));
        leftRow->addWidget(back_);
    }
    // The stretch follows the back button here but comes first in the trailing box, so each side's
    // content sits against its outer edge.
    leftRow->addStretch(1);
    title_ = new QLabel(title, this);
    title_->setFont(uiFont(ctx, 16, QFont::Medium));
    title_->setAlignment(Qt::AlignCenter);
    title_->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(fg.name(QColor::HexArgb)));
    trailing_ = new QWidget(this);
    auto* rightRow = new QHBoxLayout(trailing_);
    rightRow->setContentsMargins(0, 0, 0, 0);
    rightRow->addStretch(1);
    left->setFixedWidth(px(ctx, 120));
    trailing_->setFixedWidth(px(ctx, 120));
    row->addWidget(left);
    row->addWidget(title_, 1);
    row->addWidget(trailing_);
}

// The widget joins after the stretch, behind those added earlier, and the bar takes ownership of
// it. The box has a fixed width and does not grow with its content; setSideWidth() makes more
// room.
void TitleBar::addTrailing(QWidget* w) { static_cast<QHBoxLayout*>(trailing_->layout())->addWidget(w); }

void TitleBar::setSideWidth(double units) {
    // Both sides alike, so that the title stays centred.
    left_->setFixedWidth(px(ctx_, units));
    trailing_->setFixedWidth(px(ctx_, units));
}

void TitleBar::setBackground(const QColor& c) {
    // Changes only the background; the title and the back arrow keep the foreground colour they
    // were built with.
    background_ = c;
    update();
}

void TitleBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), background_);
}

// --- layout delegates -----------------------------------------------------------------------------

QRectF BottomSheetLayoutDelegate::place(QSizeF available, double wantedHeight) const {
    const double h = std::clamp(wantedHeight, 0.0, maxChildHeight());
    // The sheet keeps its full height and slides: at progress 0 its top is at the lower edge, out
    // of sight, and at 1 it stands fully inside. With 800 available and a height of 560, a
    // progress of 0.5 puts the top at 520.
    return {0, available.height() - h * progress, available.width(), h};
}

std::vector<QRectF> EvenRowLayoutDelegate::layout(QSizeF available) const {
    std::vector<QRectF> out;
    const double W = available.width(), H = available.height();
    const double used = std::min(contentWidth, W);
    double x = (W - used) / 2;
    // A single item takes the whole content width, whatever its own width, and 5 more in height
    // than the room has. Handling it here also means that first and last are different items in
    // the loop below.
    if (widths.size() == 1) {
        out.emplace_back(x, 0, std::max(contentWidth, 0.0), H + 5);
        return out;
    }
    double sum = 0;
    for (double w : widths) sum += w + 20;
    // Each item gets 20 around it, and what is left over is split between the first and the last.
    // Widths of 60, 80 and 60 in a content width of 300 within 400 sum to 260 and leave 40, so the
    // slots are 100 each, starting at 50, 150 and 250. When the room is too small the spare is
    // negative and the outer slots shrink.
    const double spare = used - sum;
    for (std::size_t i = 0; i < widths.size(); ++i) {
        double slot = widths[i] + 20;
        if (i == 0 || i + 1 == widths.size()) slot += spare / 2;
        out.emplace_back(x, 0, std::max(slot, 0.0), H);
        x += slot;
    }
    return out;
}

// --- platform helpers -----------------------------------------------------------------------------

bool openExternalUrl(AppContext& ctx, const QString& address) {
    const QUrl url(address, QUrl::StrictMode);
    // A text without a scheme can still parse as a valid relative URL, so validity alone is not
    // enough. False also comes back when there is no opener service.
    if (!url.isValid() || url.scheme().isEmpty()) return false;
    UrlOpenerService* opener = ctx.services().urlOpener;
    return opener && opener->openUrl(url);
}

EmbeddedPages& embeddedPages(AppContext& ctx) { return ctx.findOrPut<EmbeddedPages>(); }

// --- the sign-in prompt and the calendar sheet ----------------------------------------------------

ModalDialog* showLoginRequiredDialog(QWidget* page, AppContext& ctx) {
    ModalDialog::Style style;
    style.titlePoints = 18;
    style.radius = 16;
    style.width = 300;
    auto* d = new ModalDialog(page, ctx, QStringLiteral("提示"), true, style);
    d->setObjectName(QStringLiteral("LoginRequiredDialog"));
    d->addMessage(QStringLiteral("需要先登录才能操作"));
    const ColorScheme& s = ctx.theme().scheme;
    d->addAction(QStringLiteral("取消"), s.secondary, [](ModalDialog& dlg) { dlg.finish(false); });
    // The dialog is finished before the route is pushed, so the login page does not open on top of
    // a dialog still waiting for its answer. Without a router only the dialog closes. The context
    // is held by reference and must outlive the dialog.
    d->addAction(QStringLiteral("去登录"), s.primary, [&ctx](ModalDialog& dlg) {
        dlg.finish(true);
        if (AppRouter* r = ctx.router()) r->pushNamed(QString::fromUtf8(routes::login));
    });
    return d;
}

BottomSheet* showCalendarSheet(QWidget* page, AppContext& ctx) {
    const ColorScheme& s = ctx.theme().scheme;
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("CalendarSheet"));
    box->setAttribute(Qt::WA_StyledBackground);
    // The fill is captured by value because the lambda may run after this function has returned,
    // while px() inside it reads the scale in force at each run. The object name in the selector
    // keeps the background and corners off the box's children.
    setScaledStyleSheet(box, ctx, [&ctx, fill = s.primaryContainer] {
        return QStringLiteral("QWidget#CalendarSheet { background: %1; border-top-left-radius: %2px; "
                              "border-top-right-radius: %2px; }")
            .arg(fill.name(QColor::HexArgb))
            .arg(px(ctx, 10));
    });
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    auto* title = new QLabel(QStringLiteral("日历"), box);
    title->setFont(uiFont(ctx, 16));
    title->setAlignment(Qt::AlignCenter);
    title->setContentsMargins(0, px(ctx, 6), 0, px(ctx, 6));
    title->setStyleSheet(QStringLiteral("color: %1;").arg(themeTextColor(ctx.theme()).name()));
    col->addWidget(title);
    QWidget* calendar = nullptr;
    // The page comes from a factory registered in the context. Both an unset factory and one that
    // returns null lead to the empty placeholder, so the sheet has a widget to fill its space in
    // every case.
    if (auto& make = embeddedPages(ctx).calendarSheetPage) calendar = make(ctx);
    if (!calendar) {
        calendar = new QWidget;
        calendar->setObjectName(QStringLiteral("PlaceholderPage"));
    }
    col->addWidget(calendar, 1);
    BottomSheet::Options o;
    // Black at an alpha of 138 / 255, a little over half opaque, so the page behind stays visible
    // but dimmed.
    o.barrier = QColor::fromRgba(0x8A000000);
    o.topRadius = 10;
    o.height = px(ctx, 560);
    return new BottomSheet(page, box, o);
}

}  // namespace norvak::ui
