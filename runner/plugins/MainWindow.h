#pragma once
// The runner's main window: a frame whose only content is the host view into which the App library
// draws. It holds no application logic.
#include <functional>

#include <QIcon>
#include <QMainWindow>

namespace norvak {

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
    // The view the App library fills (it gets a layout with no margins).
    QWidget* hostView() const { return hostView_; }

    // Makes the icon that `makeIcon` gives the application's window icon once this window has painted
    // its first frame: reading every size of it and handing them to the window system takes tens of
    // milliseconds, which the first frame should not wait for.
    void setIconAfterFirstFrame(std::function<QIcon()> makeIcon);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* hostView_;
    std::function<QIcon()> makeIcon_;
};

}  // namespace norvak
