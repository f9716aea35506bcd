#include "MainWindow.h"

#include <QApplication>
#include <QVBoxLayout>

namespace norvak {

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent), hostView_(new QWidget(this)) {
    setWindowTitle(QStringLiteral("Norvak排盘"));
    hostView_->setObjectName(QStringLiteral("HostView"));
    auto* layout = new QVBoxLayout(hostView_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    setCentralWidget(hostView_);
    // The App library sets the real size at start; this only avoids a zero-sized first frame.
    resize(1280, 768);
}

void MainWindow::setIconAfterFirstFrame(std::function<QIcon()> makeIcon) { makeIcon_ = std::move(makeIcon); }

void MainWindow::paintEvent(QPaintEvent* event) {
    QMainWindow::paintEvent(event);
    if (!makeIcon_) return;
    // Queued: it runs once the frame being painted has gone out.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (auto make = std::exchange(makeIcon_, {})) QApplication::setWindowIcon(make());
        },
        Qt::QueuedConnection);
}

}  // namespace norvak
