#pragma once
// The grey veil of a chart page's parameter panel once a chart is cast: 30 % grey over the whole of its
// parent, swallowing every press, following the parent's size. A page creates it over the part of the
// panel that locks and shows it while the chart is shown:
//
//   veil_ = new chartkit::PanelVeil(lockedPart);
//   veil_->setLocked(s_.resultShown);
//
// While locked it keeps the keyboard out as it keeps the pointer out: nothing under it can take the
// focus (Tab passes it by, a focused field loses the focus), and no key reaches it.
#include <QList>
#include <QPointer>
#include <QWidget>

namespace norvak::chartkit {

class PanelVeil : public QWidget {
    Q_OBJECT
public:
    explicit PanelVeil(QWidget* parent);
    // Shown (over everything else in the parent) while locked, hidden otherwise.
    void setLocked(bool locked);
    bool locked() const { return locked_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void keepKeyboardOut();
    void letKeyboardIn();

    struct Covered {
        QPointer<QWidget> widget;
        Qt::FocusPolicy policy;
    };
    bool locked_ = false;
    QList<Covered> covered_;
};

}  // namespace norvak::chartkit
