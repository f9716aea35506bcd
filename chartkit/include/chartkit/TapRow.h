#pragma once
// A parameter row of a chart page: a bold label and a value in the theme's primary colour, reacting to a
// press across its whole width. A page builds one per picker ("地区", "时间", "干支" …), shows the current
// value with `setValue` on every refresh, and opens its picker from the row's action.
#include <functional>

#include <QWidget>

class QLabel;

namespace norvak {
class AppContext;
}

namespace norvak::chartkit {

class TapRow : public QWidget {
    Q_OBJECT
public:
    TapRow(AppContext& ctx, const QString& label, std::function<void()> onTap, QWidget* parent = nullptr);
    void setValue(const QString& v);
    QString value() const;
    // The value as drawn: the whole of it, or its start and "…" where the row is too narrow for it.
    QString shownValue() const;
    QColor valueColour() const;
    void tap();

protected:
    void mousePressEvent(QMouseEvent*) override;

private:
    QLabel* value_;
    std::function<void()> onTap_;
};

}  // namespace norvak::chartkit
