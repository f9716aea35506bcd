// The yardstick of the start-up benchmark: an empty Qt window of the application's size, probed in the
// same way as NorvakRunner.
#include <QApplication>
#include <QWidget>

#include "StartupProbe.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.resize(1280, 768);
    norvak::installStartupProbe(&window);
    window.show();
    return QApplication::exec();
}
