#pragma once
// The toolkit views that Qt Widgets lacks, all drawn inside the application window (never a separate
// native window, never a blocking event loop, so tests drive them like any other widget):
//   - toasts, the modal loading indicator with its timed dismissal,
//   - modal dialogs over a dimmed barrier, bottom sheets rising over a dimmed barrier,
//   - the square image cropper.
#include <functional>
#include <optional>

#include <QColor>
#include <QImage>
#include <QPalette>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QWidget>

#include "shell/ui/ScreenScaling.h"

class QAbstractButton;
class QLabel;
class QVariantAnimation;
class QTimer;
class QVBoxLayout;
class QHBoxLayout;

namespace norvak {
class AppContext;
}

namespace norvak::ui {

class AppButton;

// The top-level widget that overlays of `anchor` cover.
QWidget* overlayHost(QWidget* anchor);

// --- toasts ---------------------------------------------------------------------------------------
// A toast is drawn in the theme's inverse-surface colours, which the theme's palette carries in its
// tooltip roles: a dark box with light text on the light theme, a light box with dark text on the dark
// one, readable in both and never lost against the page.
struct ToastColours {
    QColor background, text;
};
ToastColours toastColours(const QPalette& palette);
// Shows `text` near the bottom of `anchor`'s window for `durationMs` (2 s unless the screen says
// otherwise); a newer toast replaces the shown one.
constexpr int kToastMs = 2000;
void showToast(QWidget* anchor, const QString& text, int durationMs = kToastMs);
// Every toast of the run also goes to this observer (tests read the texts from it). Empty: none.
void setToastObserver(std::function<void(const QString&)> observer);
// The same, with the widget the toast was shown for, for tests that tell whose toast it is.
void setToastAnchorObserver(std::function<void(const QString&, QWidget* anchor)> observer);
// The toast shown over `anchor`'s window, or "" when none, and how long it stays (0 when none).
QString visibleToast(QWidget* anchor);
int visibleToastDuration(QWidget* anchor);

// --- the modal loading indicator ------------------------------------------------------------------
// One per window: shown over everything and swallowing input until dismissed.
inline constexpr int kLoadingSafetyMs = 6000;
inline constexpr int kUploadLoadingSafetyMs = 10000;
// `status`, when given, is a line of text under the spinner ("导出中请稍后...").
void showLoading(QWidget* anchor, const QString& status = QString());
// The status line of the shown indicator, "" when none is shown or it has no text.
QString loadingStatus(QWidget* anchor);
void dismissLoading(QWidget* anchor);
bool isLoadingShown(QWidget* anchor);
// Dismisses the indicator of `anchor`'s window once `ms` have passed, whatever is shown then.
void scheduleLoadingDismiss(QWidget* anchor, int ms);

// --- overlays -------------------------------------------------------------------------------------
// A full-window layer over a barrier colour; subclasses place their content. Deleted when closed.
//
// While it is open it keeps the keyboard: it takes the focus when shown, Tab and shift+Tab cycle among
// the fields and controls inside it, and no key reaches the page under the barrier (nor an older layer
// under this one). Escape goes to the topmost layer of the window (`onEscape`). When it closes, by any
// means, the focus goes back to where it was when it opened: to the field being typed in, also when the
// press on a button that opened it had moved the keyboard from that field to the page around it.
class Overlay : public QWidget {
    Q_OBJECT
public:
    Overlay(QWidget* anchor, QColor barrier, bool barrierDismissible);
    ~Overlay() override;
    bool barrierDismissible() const { return barrierDismissible_; }
    // Simulates a tap on the barrier.
    void tapBarrier();
    // Whether it holds the keyboard now: from when it is shown until it starts to close.
    bool holdsKeyboard() const;

signals:
    void closed();

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;
    bool focusNextPrevChild(bool next) override;
    bool eventFilter(QObject* o, QEvent* e) override;
    virtual QRect contentRect() const = 0;
    virtual void onBarrierTap() = 0;
    // Escape: what a tap on the barrier does when the barrier closes the layer, otherwise nothing.
    virtual void onEscape();
    // Gives the keyboard back (to where the focus was when the layer opened); called as it starts to close.
    void handBackKeyboard();
    // Where the keyboard goes back to when the layer closes, when not to where the focus is as it opens.
    virtual QWidget* keyboardToGiveBack() const { return nullptr; }
    // Where content of `wanted` size and place goes: inside the layer, and on each axis inside the part of
    // it that the screen shows where it fits there (a window partly off the screen keeps its dialogs and
    // sheets in sight).
    QRect placeInSight(const QRect& wanted) const;
    // The content is placed again (the window moved or changed size).
    virtual void placeContent() {}
    double barrierOpacity_ = 1.0;
    QColor barrier_;
    bool barrierDismissible_;
};

// A modal dialog: title, body, a row of actions. `finished` carries the result (nullopt when the
// barrier closed it).
class ModalDialog : public Overlay {
    Q_OBJECT
public:
    struct Style {
        double radius = 28;
        double titlePoints = 20;
        double width = 320;
    };
    ModalDialog(QWidget* anchor, AppContext& ctx, const QString& title, bool barrierDismissible, Style style);
    ModalDialog(QWidget* anchor, AppContext& ctx, const QString& title, bool barrierDismissible)
        : ModalDialog(anchor, ctx, title, barrierDismissible, Style{}) {}
    // Text body (wrapped) or any widget. The dialog's first text field (in Tab's order, however deep in
    // the body it sits) has the keyboard from when the dialog opens, its text selected, until the user
    // moves it.
    QLabel* addMessage(const QString& text);
    void addBody(QWidget* w);
    // An action at the end of the action row; `run` gets the dialog (to close it or leave it open).
    AppButton* addAction(const QString& text, const QColor& color, std::function<void(ModalDialog&)> run);
    AppButton* action(const QString& text) const;
    // The action that Escape presses, for a dialog that a tap beside it does not close but whose cancel
    // action closes it without changing anything. Without one, Escape closes a dialog as a tap beside it
    // does, and leaves one that such a tap leaves open.
    void setEscapeAction(AppButton* action);
    void finish(std::optional<bool> result);
    QString title() const;

signals:
    void finished(std::optional<bool> result);

protected:
    QRect contentRect() const override;
    void onBarrierTap() override { finish(std::nullopt); }
    void onEscape() override;
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void placeContent() override { resizeEvent(nullptr); }
    void showEvent(QShowEvent* e) override;
    QWidget* keyboardToGiveBack() const override;

private:
    static bool takesText(const QWidget* w);
    QWidget* firstField() const;
    void giveFieldTheKeyboard();

    AppContext& ctx_;
    QPointer<QAbstractButton> escapeAction_;
    Style style_;
    QWidget* card_;
    QVBoxLayout* body_;
    QHBoxLayout* actions_;
    QLabel* title_;
    bool done_ = false;
};

// A modal bottom sheet: rises from the bottom edge over the barrier (animated), holds one content
// widget of a fixed or wanted height.
class BottomSheet : public Overlay, public ScreenScalable {
    Q_OBJECT
public:
    struct Options {
        QColor barrier{0, 0, 0, 0x8A};
        bool barrierDismissible = true;
        double topRadius = 0;
        std::optional<int> height;  // default: the content's size hint
        int durationMs = 250;
    };
    BottomSheet(QWidget* anchor, QWidget* content, Options options);
    QWidget* content() const { return content_; }
    double progress() const { return progress_; }
    // Slides down, then deletes itself (emits closed).
    void closeSheet();
    // A fixed height follows the window like the sizes inside the sheet.
    void rescaleBy(double ratio) override;

protected:
    QRect contentRect() const override;
    void onBarrierTap() override { closeSheet(); }
    void resizeEvent(QResizeEvent*) override;
    void placeContent() override { place(); }

private:
    void place();
    QWidget* content_;
    Options o_;
    double exactHeight_ = 0;
    double progress_ = 0;
    QVariantAnimation* anim_;
    bool closing_ = false;
};

// --- square image cropper -------------------------------------------------------------------------
// Shows a picture with a square crop area (first 80 % of the picture's shorter side, centred) that can
// be moved by dragging inside it and resized by dragging a corner.
class SquareImageCropper : public QWidget {
    Q_OBJECT
public:
    explicit SquareImageCropper(QWidget* parent = nullptr);
    // False (and nothing shown) when the bytes are no picture.
    bool setImageData(const QByteArray& bytes);
    bool hasImage() const { return !image_.isNull(); }
    // The crop square in picture pixels.
    QRectF cropRect() const { return crop_; }
    void setCropRect(const QRectF& r);
    // The cropped square, scaled down smoothly to at most `maxSide` pixels a side (never enlarged); a null
    // image without a picture.
    QImage croppedSquare(int maxSide) const;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    QRectF imageRectOnScreen() const;
    QRectF clampCrop(QRectF r) const;
    QImage image_;
    QRectF crop_;
    enum class Drag { None, Move, Resize } drag_ = Drag::None;
    QPointF dragStart_;
    QRectF cropAtStart_;
    int corner_ = 0;
};

}  // namespace norvak::ui
