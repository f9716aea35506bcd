#pragma once
// The building blocks of a casting form (the input panel of a module tab): the 46-high row with a label,
// a content and an optional trailing control; a text that reacts to a press; the 年命 check box; the die;
// the segmented control of the form's tabs; the 重置 / 排盘 buttons and the sign-in check before a cast.
// The row groups of CastFormRows.h are made of these; a method's own rows (月将, 涉害, 盘式 …) use them too:
//
//   col->addWidget(new chartkit::FormRow(ctx, "月将", label, nullptr, [this] { pickMonthWill(); }, page));
//   col->addLayout(chartkit::castButtonRow(ctx, page, [this] { reset(); }, [this] { submit(); }));
#include <functional>

#include <QLabel>
#include <QMargins>
#include <QStringList>
#include <QWidget>

class QHBoxLayout;
class QPainter;
class QVBoxLayout;

namespace norvak {
class AppContext;
struct AppTheme;
}

namespace norvak::chartkit {

// A row of the form: label (3 parts), content, optional trailing control (2 parts), 46 high; a press that
// no child takes runs the row's action. Its object name is "row_" + `key` (the label unless given), which
// `formRowText` finds it by.
class FormRow : public QWidget {
    Q_OBJECT
public:
    FormRow(AppContext& ctx, const QString& label, QWidget* content, QWidget* trailing, std::function<void()> onTap,
            QWidget* parent = nullptr, const QString& key = {});
    // The row's content as plain text: the content label's text, or what `setTextSource` gives.
    QString text() const;
    void setTextSource(std::function<QString()> source) { textSource_ = std::move(source); }

protected:
    void mousePressEvent(QMouseEvent* e) override;

private:
    QWidget* content_;
    std::function<void()> onTap_;
    std::function<QString()> textSource_;
};

// The plain text of the row `key` inside `page` ("" when there is none).
QString formRowText(const QWidget* page, const QString& key);
// A label's text without its markup.
QString plainTextOf(const QLabel* label);

// A text that runs an action when pressed.
class TapLabel : public QLabel {
    Q_OBJECT
public:
    explicit TapLabel(std::function<void()> onTap, QWidget* parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent* e) override;

private:
    std::function<void()> onTap_;
};

// The 年命 check box: drawn at 0.93 of its box with a 1-px grey border, filled with the primary colour
// when ticked. A press asks for the other state through `onToggle`; the form sets what it keeps.
class TickBox : public QWidget {
    Q_OBJECT
public:
    TickBox(AppContext& ctx, std::function<void(bool)> onToggle, QWidget* parent = nullptr);
    void setChecked(bool on);
    bool isChecked() const { return on_; }
    void toggle();

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void paintEvent(QPaintEvent*) override;

private:
    AppContext& ctx_;
    std::function<void(bool)> onToggle_;
    bool on_ = false;
};

// The tick box's drawing, centred in `area`, for views that paint their rows themselves.
void paintTickBox(QPainter& p, const QRectF& area, bool ticked, const AppTheme& theme);

// The die (22 × 22): a rounded cube face showing five pips, object name "dieButton".
class DieButton : public QWidget {
    Q_OBJECT
public:
    DieButton(AppContext& ctx, std::function<void()> onTap, QWidget* parent = nullptr);
    void press();

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void paintEvent(QPaintEvent*) override;

private:
    AppContext& ctx_;
    std::function<void()> onTap_;
};

// The segmented control of a form's tabs ("时间 / 干支 / 报数", "时间 / 自选 / 摇币 / 随机" …), object name
// "tabSegments". A press asks for a segment through `onSelect`; the form shows it with `setSelected`.
class SegmentBar : public QWidget {
    Q_OBJECT
public:
    SegmentBar(AppContext& ctx, QStringList labels, std::function<void(int)> onSelect, QWidget* parent = nullptr);
    void setSelected(int i);
    int selected() const { return selected_; }
    QRect segmentRect(int i) const;

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void paintEvent(QPaintEvent*) override;

private:
    AppContext& ctx_;
    QStringList labels_;
    std::function<void(int)> onSelect_;
    int selected_ = 0;
};

// The page of a casting form: the page colour, a vertical scroll area filling `form`, and the column its
// content goes in, inset by `margins`.
QVBoxLayout* castFormBody(AppContext& ctx, QWidget* form, const QMargins& margins);
// The card of a readable width the rows stand on (primary container colour, rounded, at most 760 wide),
// centred in `body` where it is added; the caller gives it its layout.
QWidget* castFormCard(AppContext& ctx, QVBoxLayout* body, const QString& objectName = QStringLiteral("inputCard"));

// "重置" (object name "resetInput", outlined) and "排盘" ("submitInput", filled), 150 × 44, centred.
QHBoxLayout* castButtonRow(AppContext& ctx, QWidget* page, std::function<void()> onReset,
                           std::function<void()> onSubmit);

// 排盘's first step: true when someone is signed in; otherwise the sign-in prompt opens over `form` and the
// cast must not go on.
bool signedInOrPrompt(QWidget* form, AppContext& ctx);

}  // namespace norvak::chartkit
