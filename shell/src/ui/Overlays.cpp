#include "shell/ui/Overlays.h"

#include <QApplication>
#include <QAbstractButton>
#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QScreen>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>
#include <vector>

#include "shell/AppContext.h"
#include "shell/Theme.h"
#include "shell/ui/PopupPlacement.h"
#include "shell/ui/UiKit.h"

#include "shell/ui/UserPlace.h"

#include "AppFilterOnce.h"
#include "KeyboardMemory.h"

namespace norvak::ui {

QWidget* overlayHost(QWidget* anchor) { return anchor ? anchor->window() : nullptr; }

namespace {

// Keeps a child overlay covering its host window and on top of its siblings.
class HostTracker : public QObject {
public:
    HostTracker(QWidget* overlay, QWidget* host) : QObject(overlay), overlay_(overlay) { host->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Resize && overlay_) {
            overlay_->setGeometry(overlay_->parentWidget()->rect());
        }
        return false;
    }

private:
    QPointer<QWidget> overlay_;
};

void coverHost(QWidget* overlay, QWidget* host) {
    overlay->setGeometry(host->rect());
    new HostTracker(overlay, host);
    overlay->raise();
    overlay->show();
    // Toasts stay readable over dialogs and sheets opened after them.
    for (QObject* o : host->children())
        if (o->objectName() == QLatin1String("Toast")) static_cast<QWidget*>(o)->raise();
}

std::function<void(const QString&, QWidget*)>& toastAnchorObserver() {
    static std::function<void(const QString&, QWidget*)> observer;
    return observer;
}

std::function<void(const QString&)>& toastObserver() {
    static std::function<void(const QString&)> o;
    return o;
}

// --- the keyboard taken by a button ---
class KeyboardMemory : public QObject {
public:
    using QObject::QObject;
    static QString name() { return QStringLiteral("keyboardMemory"); }
    static KeyboardMemory* find() {
        QCoreApplication* app = QCoreApplication::instance();
        return app ? app->findChild<KeyboardMemory*>(name(), Qt::FindDirectChildrenOnly) : nullptr;
    }
    void letGo(QWidget* focused) {
        if (!focused) return;
        letGo_ = focused == taker_ && field_ ? field_.data() : focused;
    }
    QWidget* before(const QWidget* window) const {
        if (!window) return nullptr;
        QWidget* fw = window->focusWidget();
        if (!fw && letGo_ && letGo_->window() == window) return letGo_;
        if (fw && fw == taker_) return field_;
        return nullptr;
    }

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (!o->isWidgetType()) return false;
        auto* w = static_cast<QWidget*>(o);
        switch (e->type()) {
            case QEvent::FocusOut: {
                const Qt::FocusReason why = static_cast<QFocusEvent*>(e)->reason();
                if (w == taker_ && why != Qt::PopupFocusReason && why != Qt::ActiveWindowFocusReason) {
                    taker_ = nullptr;
                    field_ = nullptr;
                }
                lost_ = w;
                break;
            }
            case QEvent::FocusIn:
                // Something has the keyboard again: what a button let go is no longer waiting for it.
                letGo_ = nullptr;
                // Taken by a press: what the press lands on, next, tells whether it was a button.
                pendingTaker_ = static_cast<QFocusEvent*>(e)->reason() == Qt::MouseFocusReason ? w : nullptr;
                if (!pendingTaker_) lost_ = nullptr;
                break;
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonDblClick:
                if (pendingTaker_ && w != pendingTaker_) {
                    auto* button = qobject_cast<QAbstractButton*>(w);
                    if (button && button->focusPolicy() == Qt::NoFocus && lost_ && lost_ != pendingTaker_) {
                        taker_ = pendingTaker_;
                        field_ = lost_;
                    }
                }
                pendingTaker_ = nullptr;
                lost_ = nullptr;
                break;
            default:
                break;
        }
        return false;
    }

private:
    QPointer<QWidget> letGo_;                // what a button's press took the keyboard from
    QPointer<QWidget> taker_, field_;        // the page a press on a button handed the keyboard to, and from whom
    QPointer<QWidget> pendingTaker_, lost_;  // the keyboard's move by the press being delivered
};

// --- the keyboard of open layers ---
// Dialogs, sheets and the loading indicator are widgets inside the window, so the toolkit's own modality
// does not cover them: without this, Tab walks on to a field under the barrier and what is typed next
// lands there. The layers are kept in the order they opened; the newest open one of a window has the
// keyboard of that window.
class KeyboardKeeper : public QObject {
public:
    static KeyboardKeeper& instance() {
        static QPointer<KeyboardKeeper> keeper;
        if (!keeper) keeper = new KeyboardKeeper(qApp);
        return *keeper;
    }

    // From now on `layer` has the keyboard of its window; `escape` runs on Escape (none: Escape does
    // nothing while the layer is on top). `giveBack`: where the keyboard goes when it closes, in place of
    // where the focus is now.
    void hold(QWidget* layer, std::function<void()> escape, QWidget* giveBack = nullptr) {
        if (holds(layer)) return;
        QWidget* window = layer->window();
        layers_.push_back({layer, giveBack ? giveBack : window->focusWidget(), std::move(escape)});
        if (layers_.size() == 1) qApp->installEventFilter(this);
        QWidget* fw = window->focusWidget();
        if (!fw || !(fw == layer || layer->isAncestorOf(fw))) layer->setFocus(Qt::OtherFocusReason);
    }

    // `layer` gives the keyboard back: to where the focus was when it opened, or to the layer now on
    // top, or to nothing. `restoreFocus` false: the layer is being destroyed with its window.
    void release(QWidget* layer, bool restoreFocus = true) {
        auto it = std::find_if(layers_.begin(), layers_.end(), [&](const Layer& l) { return l.widget == layer; });
        if (it == layers_.end()) return;
        const QPointer<QWidget> back = it->restore;
        layers_.erase(it);
        prune();
        if (layers_.empty()) qApp->removeEventFilter(this);
        if (!restoreFocus) return;
        QWidget* window = layer->window();
        QWidget* fw = window->focusWidget();
        if (fw && fw != layer && !layer->isAncestorOf(fw)) return;  // the focus already went elsewhere
        QWidget* top = topOf(window);
        const bool usable = back && back->window() == window && back->isVisible() && back->isEnabled() &&
                            !(back == layer || layer->isAncestorOf(back)) &&
                            (!top || back == top || top->isAncestorOf(back));
        if (usable)
            back->setFocus(Qt::OtherFocusReason);
        else if (top)
            focusInto(top, true);
        else if (fw)
            fw->clearFocus();
    }

    bool holds(const QWidget* layer) const {
        return std::any_of(layers_.begin(), layers_.end(), [&](const Layer& l) { return l.widget == layer; });
    }

    // The fields and controls inside `layer` that Tab reaches, in the window's tab order.
    static QList<QWidget*> tabChain(QWidget* layer) {
        QList<QWidget*> chain;
        for (QWidget* w = layer->nextInFocusChain(); w && w != layer; w = w->nextInFocusChain())
            if (layer->isAncestorOf(w) && w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) &&
                !w->focusProxy())
                chain << w;
        return chain;
    }

    // Moves the focus one step along `layer`'s chain, round from its end to its start; a layer without
    // anything to focus keeps the focus itself.
    static void focusInto(QWidget* layer, bool next) {
        const QList<QWidget*> chain = tabChain(layer);
        if (chain.isEmpty()) {
            layer->setFocus(Qt::OtherFocusReason);
            return;
        }
        const int at = int(chain.indexOf(layer->window()->focusWidget()));
        const int n = int(chain.size());
        const int to = at < 0 ? (next ? 0 : n - 1) : (at + (next ? 1 : -1) + n) % n;
        chain[to]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    }

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        const QEvent::Type type = e->type();
        if (type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::ShortcutOverride &&
            type != QEvent::InputMethod && type != QEvent::FocusIn)
            return false;
        if (!o->isWidgetType()) return false;
        auto* w = static_cast<QWidget*>(o);
        QWidget* top = topOf(w->window());
        if (!top) return false;
        const bool inside = w == top || top->isAncestorOf(w);
        if (type == QEvent::FocusIn) {
            // Focus given to something under the layer (by code of the page behind it) comes back.
            if (!inside)
                QTimer::singleShot(0, top, [top = QPointer<QWidget>(top)] {
                    if (!top || !instance().holds(top)) return;
                    QWidget* fw = top->window()->focusWidget();
                    if (!fw || !(fw == top || top->isAncestorOf(fw))) focusInto(top, true);
                });
            return false;
        }
        if (type == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(e);
            if (key->key() == Qt::Key_Escape) {
                // One press closes one layer; a held key does not close the ones beneath.
                if (!key->isAutoRepeat()) escape(top);
                return true;
            }
            if (inside) return false;
            if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab)
                focusInto(top, key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier));
            return true;
        }
        return !inside;
    }

private:
    struct Layer {
        QPointer<QWidget> widget;
        QPointer<QWidget> restore;
        std::function<void()> escape;
    };
    explicit KeyboardKeeper(QObject* parent) : QObject(parent) {}

    void prune() {
        layers_.erase(std::remove_if(layers_.begin(), layers_.end(), [](const Layer& l) { return !l.widget; }),
                      layers_.end());
    }
    QWidget* topOf(const QWidget* window) const {
        for (auto it = layers_.rbegin(); it != layers_.rend(); ++it)
            if (it->widget && it->widget->window() == window) return it->widget;
        return nullptr;
    }
    void escape(QWidget* top) {
        for (const Layer& l : layers_)
            if (l.widget == top) {
                if (auto run = l.escape) run();  // a copy: the run may release the layer
                return;
            }
    }

    std::vector<Layer> layers_;
};

// --- toast ---
class ToastView : public QLabel, public ScreenScalable {
public:
    explicit ToastView(QWidget* host) : QLabel(host) {
        setObjectName(QStringLiteral("Toast"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAlignment(Qt::AlignCenter);
        QFont f = font();
        f.setPixelSize(std::max(14, host->height() / 48));
        setFont(f);
        const ToastColours c = toastColours(host->palette());
        setStyleSheet(QStringLiteral("QLabel#Toast { background: %1; color: %2; border-radius: 8px; "
                                     "padding: 10px 18px; }")
                          .arg(c.background.name(QColor::HexArgb), c.text.name(QColor::HexArgb)));
        timer_.setSingleShot(true);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] { deleteLater(); });
    }
    void showText(const QString& text, int durationMs) {
        setText(text);
        place();
        raise();
        show();
        timer_.start(std::max(1, durationMs));
    }
    int duration() const { return timer_.interval(); }
    // A resize of the window while the toast is up: its text was rescaled, it is placed again.
    void rescaleBy(double) override { place(); }

private:
    void place() {
        QWidget* host = parentWidget();
        const int maxW = std::max(200, host->width() * 2 / 3);
        setMaximumWidth(maxW);
        // A text that fits on one line keeps it: a wrapping label would pick a narrower width of its own
        // and break short messages in the middle of a word.
        setWordWrap(false);
        QSize s = sizeHint();
        if (s.width() > maxW) {
            setWordWrap(true);
            const int h = heightForWidth(maxW);
            s = QSize(maxW, h > 0 ? h : sizeHint().height());
        }
        s = s.boundedTo(QSize(maxW, host->height()));
        resize(s);
        move((host->width() - s.width()) / 2, host->height() - s.height() - host->height() / 8);
    }

    QTimer timer_;
};

// --- loading indicator ---
class LoadingView : public QWidget {
public:
    LoadingView(QWidget* host, QString status) : QWidget(host), status_(std::move(status)) {
        setObjectName(QStringLiteral("LoadingIndicator"));
        setProperty("status", status_);
        spin_.setInterval(80);
        QObject::connect(&spin_, &QTimer::timeout, this, [this] {
            angle_ = (angle_ + 30) % 360;
            update();
        });
        spin_.start();
        dismissTimer_.setSingleShot(true);
        QObject::connect(&dismissTimer_, &QTimer::timeout, this, [this] { deleteLater(); });
        coverHost(this, host);
        setFocusPolicy(Qt::StrongFocus);
        // Keys wait until it is gone; there is nothing in it to Tab to and Escape does not dismiss it.
        KeyboardKeeper::instance().hold(this, nullptr);
    }
    ~LoadingView() override { KeyboardKeeper::instance().release(this, false); }
    void scheduleDismiss(int ms) { dismissTimer_.start(ms); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillRect(rect(), QColor(0, 0, 0, 0x40));
        const int box = std::max(80, height() / 8);
        QRectF r((width() - box) / 2.0, (height() - box) / 2.0, box, box);
        // A status line widens the box to its text and sits under the spinner.
        QRectF textRect;
        if (!status_.isEmpty()) {
            const QFontMetricsF fm(font());
            const double textWidth = fm.horizontalAdvance(status_) + box * 0.4;
            r.setWidth(std::max<double>(box, textWidth));
            r.moveLeft((width() - r.width()) / 2.0);
            r.setHeight(box + fm.height());
            r.moveTop((height() - r.height()) / 2.0);
            textRect = QRectF(r.left(), r.top() + box * 0.82, r.width(), fm.height());
        }
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 0xB0));
        p.drawRoundedRect(r, 10, 10);
        if (!textRect.isNull()) {
            p.setPen(Qt::white);
            p.drawText(textRect, Qt::AlignCenter, status_);
            p.setPen(Qt::NoPen);
        }
        const QPointF c(r.center().x(), r.top() + box / 2.0);
        for (int i = 0; i < 12; ++i) {
            const double a = (angle_ + i * 30) * M_PI / 180.0;
            QColor dot(255, 255, 255, 40 + i * 18);
            p.setBrush(dot);
            p.drawEllipse(c + QPointF(std::cos(a), std::sin(a)) * box * 0.28, box * 0.045, box * 0.045);
        }
    }
    void mousePressEvent(QMouseEvent* e) override { e->accept(); }
    void keyPressEvent(QKeyEvent* e) override { e->accept(); }
    bool focusNextPrevChild(bool) override { return true; }
    void hideEvent(QHideEvent*) override {
        if (isHidden()) KeyboardKeeper::instance().release(this);
    }

private:
    QTimer spin_, dismissTimer_;
    int angle_ = 0;
    QString status_;
};

// The views above carry no meta-object of their own, so they are told apart with dynamic_cast.
template <class T>
QList<T*> directChildren(QWidget* host) {
    QList<T*> out;
    for (QObject* o : host->children())
        if (auto* t = dynamic_cast<T*>(o)) out << t;
    return out;
}

LoadingView* findLoading(QWidget* anchor) {
    QWidget* host = overlayHost(anchor);
    if (!host) return nullptr;
    for (auto* v : directChildren<LoadingView>(host))
        if (!v->property("dismissed").toBool()) return v;
    return nullptr;
}

}  // namespace

void watchKeyboardTakenByButtons() { installAppFilterOnce<KeyboardMemory>(KeyboardMemory::name()); }

void noteKeyboardLetGoByButton(QWidget* focused) {
    if (KeyboardMemory* memory = KeyboardMemory::find()) memory->letGo(focused);
}

QWidget* keyboardBeforeButton(const QWidget* window) {
    KeyboardMemory* memory = KeyboardMemory::find();
    return memory ? memory->before(window) : nullptr;
}

ToastColours toastColours(const QPalette& palette) {
    return {palette.color(QPalette::ToolTipBase), palette.color(QPalette::ToolTipText)};
}

void showToast(QWidget* anchor, const QString& text, int durationMs) {
    // A window being torn down takes no new widget: whoever speaks as it goes (a dialog closed with its
    // page) is heard by no one.
    if (windowGoing(anchor)) return;
    if (toastObserver()) toastObserver()(text);
    if (toastAnchorObserver()) toastAnchorObserver()(text, anchor);
    QWidget* host = overlayHost(anchor);
    if (!host) return;
    for (auto* old : directChildren<ToastView>(host)) {
        old->setProperty("replaced", true);
        old->hide();
        old->deleteLater();
    }
    (new ToastView(host))->showText(text, durationMs);
}

void setToastObserver(std::function<void(const QString&)> observer) { toastObserver() = std::move(observer); }
void setToastAnchorObserver(std::function<void(const QString&, QWidget*)> observer) {
    toastAnchorObserver() = std::move(observer);
}

namespace {
ToastView* shownToast(QWidget* anchor) {
    QWidget* host = overlayHost(anchor);
    if (!host) return nullptr;
    for (auto* t : directChildren<ToastView>(host))
        if (!t->property("replaced").toBool() && t->isVisible()) return t;
    return nullptr;
}
}  // namespace

QString visibleToast(QWidget* anchor) {
    ToastView* t = shownToast(anchor);
    return t ? t->text() : QString();
}

int visibleToastDuration(QWidget* anchor) {
    ToastView* t = shownToast(anchor);
    return t ? t->duration() : 0;
}

void showLoading(QWidget* anchor, const QString& status) {
    QWidget* host = overlayHost(anchor);
    if (!host || windowGoing(anchor) || findLoading(anchor)) return;
    new LoadingView(host, status);
}

QString loadingStatus(QWidget* anchor) {
    LoadingView* v = findLoading(anchor);
    return v ? v->property("status").toString() : QString();
}

void dismissLoading(QWidget* anchor) {
    if (LoadingView* v = findLoading(anchor)) {
        v->setProperty("dismissed", true);
        v->hide();
        v->deleteLater();
    }
}

bool isLoadingShown(QWidget* anchor) { return findLoading(anchor) != nullptr; }

void scheduleLoadingDismiss(QWidget* anchor, int ms) {
    QPointer<QWidget> host = overlayHost(anchor);
    if (!host) return;
    QTimer::singleShot(ms, host, [host] { dismissLoading(host); });
}

// --- Overlay --------------------------------------------------------------------------------------

Overlay::Overlay(QWidget* anchor, QColor barrier, bool barrierDismissible)
    : QWidget(overlayHost(anchor)), barrier_(barrier), barrierDismissible_(barrierDismissible) {
    setAttribute(Qt::WA_DeleteOnClose);
    if (parentWidget()) parentWidget()->installEventFilter(this);
    // A dialog or sheet belongs to the page that opened it: it goes when that page is closed.
    if (anchor && anchor != parentWidget())
        connect(anchor, &QObject::destroyed, this, [this] {
            hide();
            emit closed();
            deleteLater();
        });
}

Overlay::~Overlay() { KeyboardKeeper::instance().release(this, false); }

void Overlay::tapBarrier() {
    if (barrierDismissible_) onBarrierTap();
}

void Overlay::onEscape() {
    if (barrierDismissible_) onBarrierTap();
}

bool Overlay::holdsKeyboard() const { return KeyboardKeeper::instance().holds(this); }

void Overlay::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // Shown again with its window (restored from an icon) it has held the keyboard all along.
    if (e->spontaneous() || holdsKeyboard()) return;
    placeContent();
    QPointer<Overlay> self(this);
    KeyboardKeeper::instance().hold(this, [self] {
        if (self) self->onEscape();
    }, keyboardToGiveBack());
}

void Overlay::hideEvent(QHideEvent* e) {
    QWidget::hideEvent(e);
    // Hidden by itself, not with its window: it is closing.
    if (isHidden()) handBackKeyboard();
}

void Overlay::handBackKeyboard() { KeyboardKeeper::instance().release(this); }

bool Overlay::focusNextPrevChild(bool next) {
    if (!holdsKeyboard()) return QWidget::focusNextPrevChild(next);
    KeyboardKeeper::focusInto(this, next);
    return true;
}

QRect Overlay::placeInSight(const QRect& wanted) const {
    QRect r = fitInside(wanted, rect());
    const QWidget* host = parentWidget();
    QScreen* screen = host ? host->screen() : nullptr;
    if (!screen || !isVisible()) return r;
    const QRect shown = QRect(mapFromGlobal(screen->availableGeometry().topLeft()), screen->availableGeometry().size())
                            .intersected(rect());
    if (shown.isEmpty()) return r;
    // Each axis on its own: a sheet as wide as the window still rests above the screen's bottom edge.
    if (r.width() <= shown.width()) {
        if (r.left() < shown.left()) r.moveLeft(shown.left());
        if (r.right() > shown.right()) r.moveRight(shown.right());
    }
    if (r.height() <= shown.height()) {
        if (r.top() < shown.top()) r.moveTop(shown.top());
        if (r.bottom() > shown.bottom()) r.moveBottom(shown.bottom());
    }
    return r;
}

void Overlay::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QColor c = barrier_;
    c.setAlphaF(c.alphaF() * barrierOpacity_);
    p.fillRect(rect(), c);
}

void Overlay::mousePressEvent(QMouseEvent* e) {
    e->accept();
    if (!contentRect().contains(e->position().toPoint())) tapBarrier();
}

bool Overlay::eventFilter(QObject* o, QEvent* e) {
    if (o == parentWidget() && e->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
    // The window moved on the screen: what is in sight of it changed.
    if (o == parentWidget() && e->type() == QEvent::Move) placeContent();
    return false;
}

// --- ModalDialog ----------------------------------------------------------------------------------

ModalDialog::ModalDialog(QWidget* anchor, AppContext& ctx, const QString& title, bool barrierDismissible, Style style)
    : Overlay(anchor, QColor(0, 0, 0, 0x8A), barrierDismissible), ctx_(ctx), style_(style) {
    setObjectName(QStringLiteral("ModalDialog"));
    const AppTheme& t = ctx.theme();
    card_ = new QWidget(this);
    card_->setObjectName(QStringLiteral("dialogCard"));
    card_->setAttribute(Qt::WA_StyledBackground);
    setScaledStyleSheet(card_, ctx, [this] {
        const QColor surface = ctx_.theme().dark ? QColor::fromRgba(0xFF2C2C2C) : QColor::fromRgba(0xFFFFFFFF);
        return QStringLiteral("QWidget#dialogCard { background: %1; border-radius: %2px; }")
            .arg(surface.name(QColor::HexArgb))
            .arg(px(ctx_, style_.radius));
    });
    // The card is placed by hand: placed again once everything in it has its new size.
    onScreenFactorsChanged(this, ctx, [this] { resizeEvent(nullptr); });
    auto* col = new QVBoxLayout(card_);
    col->setContentsMargins(px(ctx, 24), px(ctx, 22), px(ctx, 24), px(ctx, 14));
    col->setSpacing(0);
    title_ = new QLabel(title, card_);
    title_->setObjectName(QStringLiteral("dialogTitle"));
    title_->setFont(uiFont(ctx, style.titlePoints, QFont::Medium));
    title_->setStyleSheet(QStringLiteral("color: %1;").arg(themeTextColor(t).name()));
    col->addWidget(title_);
    col->addSpacing(px(ctx, 10));
    body_ = new QVBoxLayout;
    body_->setSpacing(px(ctx, 8));
    col->addLayout(body_);
    col->addSpacing(px(ctx, 14));
    actions_ = new QHBoxLayout;
    actions_->setSpacing(px(ctx, 8));
    actions_->addStretch(1);
    col->addLayout(actions_);
    coverHost(this, parentWidget());
    card_->show();
}

QString ModalDialog::title() const { return title_->text(); }

QLabel* ModalDialog::addMessage(const QString& text) {
    auto* l = new QLabel(text, card_);
    l->setObjectName(QStringLiteral("dialogMessage"));
    l->setWordWrap(true);
    l->setFont(uiFont(ctx_, 15));
    l->setStyleSheet(QStringLiteral("color: %1;").arg(themeTextColor(ctx_.theme()).name()));
    body_->addWidget(l);
    l->show();  // the card is already shown: later children must be shown explicitly
    resizeEvent(nullptr);
    return l;
}

void ModalDialog::addBody(QWidget* w) {
    w->setParent(card_);
    body_->addWidget(w);
    w->show();
    resizeEvent(nullptr);
    giveFieldTheKeyboard();
}

bool ModalDialog::takesText(const QWidget* w) {
    if (auto* line = qobject_cast<const QLineEdit*>(w)) return !line->isReadOnly();
    if (auto* plain = qobject_cast<const QPlainTextEdit*>(w)) return !plain->isReadOnly();
    if (auto* rich = qobject_cast<const QTextEdit*>(w)) return !rich->isReadOnly();
    return false;
}

QWidget* ModalDialog::firstField() const {
    // In the order Tab walks, wherever the field sits in the body (a picker's field is deep in its rows).
    for (QWidget* w = card_->nextInFocusChain(); w && w != card_; w = w->nextInFocusChain())
        if (card_->isAncestorOf(w) && takesText(w) && w->isVisibleTo(card_) && w->isEnabled() &&
            (w->focusPolicy() & Qt::TabFocus))
            return w;
    return nullptr;
}

void ModalDialog::giveFieldTheKeyboard() {
    // A dialog that asks for text is opened to be typed into: its first field has the keyboard as soon as
    // the dialog has it, so that nothing typed as it opens is lost. A field of it that the user or the
    // dialog's maker already focused keeps it.
    if (!holdsKeyboard()) return;
    QWidget* field = firstField();
    if (!field) return;
    QWidget* focused = window()->focusWidget();
    if (focused && card_->isAncestorOf(focused) && takesText(focused)) return;
    // As a field tabbed into: the text a line holds is selected, and what is typed replaces it.
    field->setFocus(Qt::TabFocusReason);
}

QWidget* ModalDialog::keyboardToGiveBack() const {
    // Opened by a button that let go of the field being typed in: the field has the keyboard again after.
    return keyboardBeforeButton(window());
}

void ModalDialog::showEvent(QShowEvent* e) {
    Overlay::showEvent(e);
    giveFieldTheKeyboard();
}

AppButton* ModalDialog::addAction(const QString& text, const QColor& color, std::function<void(ModalDialog&)> run) {
    auto* b = AppButton::withText(text, uiFont(ctx_, 15, QFont::Medium), color, {}, card_);
    b->setObjectName(text);
    b->setMinimumSize(px(ctx_, 64), px(ctx_, 40));
    b->label()->setContentsMargins(px(ctx_, 12), px(ctx_, 12), px(ctx_, 12), px(ctx_, 12));
    b->setFill(QColor(0, 0, 0, 0), px(ctx_, 8));
    QPointer<ModalDialog> self(this);
    b->setOnPressed([self, run] {
        if (self && run) run(*self);
    });
    actions_->addWidget(b);
    b->show();
    resizeEvent(nullptr);
    return b;
}

AppButton* ModalDialog::action(const QString& text) const { return card_->findChild<AppButton*>(text); }

void ModalDialog::setEscapeAction(AppButton* action) { escapeAction_ = action; }

void ModalDialog::onEscape() {
    if (escapeAction_)
        escapeAction_->click();
    else
        Overlay::onEscape();
}

void ModalDialog::finish(std::optional<bool> result) {
    if (done_) return;
    done_ = true;
    hide();
    emit finished(result);
    emit closed();
    deleteLater();
}

QRect ModalDialog::contentRect() const { return card_->geometry(); }

void ModalDialog::paintEvent(QPaintEvent* e) { Overlay::paintEvent(e); }

void ModalDialog::resizeEvent(QResizeEvent*) {
    const int w = std::min(px(ctx_, style_.width), std::max(100, width() - 40));
    card_->setFixedWidth(w);
    // Wrapped messages need the height for this width, not the unwrapped size hint.
    QLayout* l = card_->layout();
    l->activate();
    int h = l->hasHeightForWidth() ? l->totalHeightForWidth(w) : l->totalSizeHint().height();
    h = std::max(h, l->totalMinimumSize().height());
    card_->setGeometry(placeInSight(QRect((width() - w) / 2, (height() - h) / 2, w, h)));
}

// --- BottomSheet ----------------------------------------------------------------------------------

BottomSheet::BottomSheet(QWidget* anchor, QWidget* content, Options options)
    : Overlay(anchor, options.barrier, options.barrierDismissible), content_(content), o_(options) {
    setObjectName(QStringLiteral("BottomSheet"));
    exactHeight_ = o_.height.value_or(0);
    content_->setParent(this);
    anim_ = new QVariantAnimation(this);
    anim_->setDuration(o_.durationMs);
    anim_->setEasingCurve(QEasingCurve::OutCubic);
    connect(anim_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        progress_ = v.toDouble();
        barrierOpacity_ = progress_;
        place();
        update();
    });
    coverHost(this, parentWidget());
    content_->show();
    place();
    anim_->setStartValue(0.0);
    anim_->setEndValue(1.0);
    anim_->start();
}

void BottomSheet::closeSheet() {
    if (closing_) return;
    closing_ = true;
    // The keyboard goes back as it starts to slide away.
    handBackKeyboard();
    anim_->stop();
    anim_->setStartValue(progress_);
    anim_->setEndValue(0.0);
    anim_->setEasingCurve(QEasingCurve::InCubic);
    connect(anim_, &QVariantAnimation::finished, this, [this] {
        hide();
        emit closed();
        deleteLater();
    });
    anim_->start();
}

QRect BottomSheet::contentRect() const { return content_->geometry(); }

void BottomSheet::resizeEvent(QResizeEvent*) { place(); }

void BottomSheet::rescaleBy(double ratio) {
    if (o_.height) {
        exactHeight_ *= ratio;
        o_.height = int(std::lround(exactHeight_));
    }
    place();
}

void BottomSheet::place() {
    const int wanted = o_.height.value_or(content_->sizeHint().height());
    // Where the sheet comes to rest; it rises to there from below the bottom edge.
    const QRect rest = placeInSight(QRect(0, height() - wanted, width(), wanted));
    content_->setGeometry(rest.translated(0, int(std::lround(rest.height() * (1 - progress_)))));
}

// --- SquareImageCropper ---------------------------------------------------------------------------

SquareImageCropper::SquareImageCropper(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("SquareImageCropper"));
    setMouseTracking(true);
}

bool SquareImageCropper::setImageData(const QByteArray& bytes) {
    QImage img;
    if (!img.loadFromData(bytes)) return false;
    image_ = img.convertToFormat(QImage::Format_ARGB32);
    const double side = std::min(image_.width(), image_.height()) * 0.8;
    crop_ = QRectF((image_.width() - side) / 2, (image_.height() - side) / 2, side, side);
    update();
    return true;
}

void SquareImageCropper::setCropRect(const QRectF& r) {
    crop_ = clampCrop(r);
    update();
}

QRectF SquareImageCropper::clampCrop(QRectF r) const {
    const double maxSide = std::min(image_.width(), image_.height());
    double side = std::clamp(std::min(r.width(), r.height()), std::min(16.0, maxSide), maxSide);
    double x = std::clamp(r.x(), 0.0, image_.width() - side);
    double y = std::clamp(r.y(), 0.0, image_.height() - side);
    return {x, y, side, side};
}

QImage SquareImageCropper::croppedSquare(int maxSide) const {
    if (image_.isNull()) return {};
    const QRect r = crop_.toAlignedRect().intersected(image_.rect());
    const int side = std::min(r.width(), r.height());
    QImage out = image_.copy(QRect(r.topLeft(), QSize(side, side)));
    if (maxSide > 0 && side > maxSide) out = out.scaled(maxSide, maxSide, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return out;
}

QRectF SquareImageCropper::imageRectOnScreen() const {
    if (image_.isNull()) return {};
    const double s = std::min(width() / double(image_.width()), height() / double(image_.height()));
    const double w = image_.width() * s, h = image_.height() * s;
    return {(width() - w) / 2, (height() - h) / 2, w, h};
}

void SquareImageCropper::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (image_.isNull()) return;
    const QRectF ir = imageRectOnScreen();
    p.drawImage(ir, image_);
    const double s = ir.width() / image_.width();
    const QRectF cr(ir.x() + crop_.x() * s, ir.y() + crop_.y() * s, crop_.width() * s, crop_.height() * s);
    QPainterPath outside;
    outside.addRect(ir);
    QPainterPath inside;
    inside.addRect(cr);
    p.fillPath(outside.subtracted(inside), QColor(0, 0, 0, 0x99));
    p.setPen(QPen(Qt::white, 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawRect(cr);
    p.setPen(QPen(QColor(255, 255, 255, 0x80), 1));
    for (int i = 1; i < 3; ++i) {
        p.drawLine(QPointF(cr.left() + cr.width() * i / 3, cr.top()), QPointF(cr.left() + cr.width() * i / 3, cr.bottom()));
        p.drawLine(QPointF(cr.left(), cr.top() + cr.height() * i / 3), QPointF(cr.right(), cr.top() + cr.height() * i / 3));
    }
    p.setPen(QPen(Qt::white, 4, Qt::SolidLine, Qt::SquareCap));
    const double k = std::min(20.0, cr.width() / 4);
    for (QPointF c : {cr.topLeft(), cr.topRight(), cr.bottomLeft(), cr.bottomRight()}) {
        const double dx = c.x() < cr.center().x() ? k : -k, dy = c.y() < cr.center().y() ? k : -k;
        p.drawLine(c, c + QPointF(dx, 0));
        p.drawLine(c, c + QPointF(0, dy));
    }
}

void SquareImageCropper::mousePressEvent(QMouseEvent* e) {
    if (image_.isNull()) return;
    const QRectF ir = imageRectOnScreen();
    const double s = ir.width() / image_.width();
    const QRectF cr(ir.x() + crop_.x() * s, ir.y() + crop_.y() * s, crop_.width() * s, crop_.height() * s);
    const QPointF pos = e->position();
    const QPointF corners[4] = {cr.topLeft(), cr.topRight(), cr.bottomLeft(), cr.bottomRight()};
    drag_ = Drag::None;
    for (int i = 0; i < 4; ++i)
        if (QLineF(pos, corners[i]).length() < 24) {
            drag_ = Drag::Resize;
            corner_ = i;
        }
    if (drag_ == Drag::None && cr.contains(pos)) drag_ = Drag::Move;
    dragStart_ = pos;
    cropAtStart_ = crop_;
}

void SquareImageCropper::mouseMoveEvent(QMouseEvent* e) {
    if (drag_ == Drag::None || image_.isNull()) return;
    const double s = imageRectOnScreen().width() / image_.width();
    const QPointF d = (e->position() - dragStart_) / s;
    QRectF r = cropAtStart_;
    if (drag_ == Drag::Move) {
        r.translate(d);
    } else {
        // The corner opposite the dragged one stays; the side follows the larger pointer movement.
        const bool left = corner_ == 0 || corner_ == 2, top = corner_ == 0 || corner_ == 1;
        const double grow = std::max(left ? -d.x() : d.x(), top ? -d.y() : d.y());
        const double side = std::max(16.0, r.width() + grow);
        const QPointF fixed(left ? r.right() : r.left(), top ? r.bottom() : r.top());
        r = QRectF(left ? fixed.x() - side : fixed.x(), top ? fixed.y() - side : fixed.y(), side, side);
        const double maxSide = std::min(image_.width(), image_.height());
        if (r.left() < 0 || r.top() < 0 || r.right() > image_.width() || r.bottom() > image_.height() ||
            side > maxSide)
            return;
    }
    crop_ = clampCrop(r);
    update();
}

void SquareImageCropper::mouseReleaseEvent(QMouseEvent*) { drag_ = Drag::None; }

}  // namespace norvak::ui
