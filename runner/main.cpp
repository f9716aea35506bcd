// NorvakRunner: creates the application loop and the main window, registers the platform services and
// lets the App library draw into the window. The application ends when its last window closes.
#include <QApplication>
#include <QIcon>
#include <memory>

#include "MainWindow.h"
#include "QtPlatform.h"
#include "StartupProbe.h"
#include "app/AppMain.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("norvak"));
    QApplication::setApplicationDisplayName(QStringLiteral("Norvak排盘"));
    QApplication::setQuitOnLastWindowClosed(true);
    // The desktop entry's name (without ".desktop"): desktops match the window to its entry and icon by it.
    QApplication::setDesktopFileName(QStringLiteral(NORVAK_APPLICATION_ID));
    auto window = std::make_unique<norvak::MainWindow>();
    window->setIconAfterFirstFrame([] {
        QIcon icon;
        for (int size : {16, 24, 32, 48, 64, 128, 256, 512})
            icon.addFile(QStringLiteral(":/desktop/icons/" NORVAK_APPLICATION_ID "-%1.png").arg(size), QSize(size, size));
        return icon;
    });
    norvak::installStartupProbe(window.get());
    norvak::QtPlatform platform(window.get());
    norvak::appMain(platform.services(), window->hostView());
    int rc = QApplication::exec();
    // The App's pages go first, while the services they borrow still exist; then pending preference
    // writes reach the disk.
    window.reset();
    platform.preferences().flush();
    return rc;
}
