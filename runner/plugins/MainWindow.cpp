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

void MainWindow::setIconAfterFirstFrame(QIcon icon) { pendingIcon_ = std::move(icon); }

void MainWindow::paintEvent(QPaintEvent* event) {
    QMainWindow::paintEvent(event);
    if (pendingIcon_.isNull()) return;
    // Queued: it runs once the frame being painted has gone out.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (!pendingIcon_.isNull()) QApplication::setWindowIcon(std::exchange(pendingIcon_, QIcon()));
        },
        Qt::QueuedConnection);
}

}  // namespace norvak
