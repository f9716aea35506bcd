#pragma once
// The page pattern of the module tabs: a method's casting form that, when submitted, either opens the
// method's chart page as a new route (service mode 0, 常规模式) or shows the chart in place of the form
// with a round "重新排盘" button that flips back (service mode 1, 对比模式). Form and chart fade over
// 300 ms; the form stays alive, so its inputs survive a round trip to the chart.
#include <functional>

#include <QPointer>
#include <QSize>
#include <QWidget>

#include <nlohmann/json.hpp>

class QStackedWidget;
class QVariantAnimation;

namespace norvak {
class AppContext;
class AppPreferences;
}  // namespace norvak

namespace norvak::ui {

class AppButton;

// `readServiceMode`: the stored "isServiceModeVal", 0 when absent.
int readServiceMode(const AppPreferences& prefs);

class ModuleTabHost;
void initTabHostFields(ModuleTabHost& host);

// The chart shown in place fills the host to its bottom edge; the floating button stands over its
// bottom-right corner. A chart page keeps that corner free of its own controls through a helper of it
// (a direct child object of the page, or the page itself) of this kind, which the host tells the room
// the button takes there (its size with its margins, in pixels) once the chart is built.
class FloatingButtonRoom {
public:
    virtual ~FloatingButtonRoom() = default;
    virtual void keepClearOf(QSize room) = 0;
};

class ModuleTabHost : public QWidget {
    Q_OBJECT
public:
    using Request = nlohmann::ordered_json;
    using SubmitCallback = std::function<void(const Request& request)>;
    struct Setup {
        QString chartRoute;  // "/liuren/detail" …
        // Builds the form; the form calls `submit` with its casting request.
        std::function<QWidget*(SubmitCallback submit)> makeForm;
        // Builds the chart shown in place for a request (对比模式).
        std::function<QWidget*(const Request& result)> makeResult;
    };

    static constexpr int kFadeMs = 300;

    ModuleTabHost(AppContext& ctx, Setup setup, QWidget* parent = nullptr);

    bool compareMode() const { return compareMode_; }
    bool showResult() const { return showResult_; }
    const Request& result() const { return result_; }
    QWidget* form() const { return form_; }
    // The chart shown in place, or null while the form is shown.
    QWidget* resultView() const { return resultView_; }
    // The floating recast button; visible only while the chart is shown.
    AppButton* recastButton() const { return recast_; }
    // The content's current opacity (0 … 1).
    double opacity() const;
    bool isFading() const;

    // `onCastSubmitted`: the form's submit callback.
    void onCastSubmitted(const Request& request);
    // `toggleTabHostView`: fade out, flip form and chart, fade in.
    void toggleTabHostView();

signals:
    // Emitted after a flip, with the new state.
    void viewToggled(bool showResult);

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    friend void initTabHostFields(ModuleTabHost& host);
    void runFade(bool forward, std::function<void()> then = {});
    void setOpacity(double opacity);
    void flip();
    void placeRecastButton();
    int recastMargin() const;

    AppContext& ctx_;
    Setup setup_;
    bool compareMode_ = false;
    bool showResult_ = false;
    Request result_ = Request::object();
    QWidget* content_;
    QStackedWidget* stack_;
    QWidget* resultSlot_;
    QPointer<QWidget> resultView_;
    QWidget* form_ = nullptr;
    AppButton* recast_;
    double opacity_ = 1.0;
    QVariantAnimation* fade_;
    QMetaObject::Connection pendingThen_;
};

// The round recast button: "重新" over "排盘" in a 46 × 46 circle (`buildRecastButton`).
AppButton* buildRecastButton(AppContext& ctx, std::function<void()> onPressed, QWidget* parent = nullptr);

}  // namespace norvak::ui
