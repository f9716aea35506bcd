#pragma once
// The runner's main window: a frame whose only content is the host view into which the App library
// draws. It holds no application logic.
#include <QMainWindow>

namespace norvak {

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
    // The view the App library fills (it gets a layout with no margins).
    QWidget* hostView() const { return hostView_; }

private:
    QWidget* hostView_;
};

}  // namespace norvak
