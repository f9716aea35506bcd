// Another program on the X display that owns the clipboard, for the display tests: it puts its argument
// there and in the selection (what the middle button pastes) as plain text, says "owned" on its standard
// output, and holds both until its standard input closes. Once it has gone, no program owns them.
#include <cstdio>

#include <QClipboard>
#include <QGuiApplication>
#include <QSocketNotifier>

#include <unistd.h>

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc < 2) return 2;
    QGuiApplication::clipboard()->setText(QString::fromUtf8(argv[1]));
    QGuiApplication::clipboard()->setText(QString::fromUtf8(argv[1]), QClipboard::Selection);
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buffer[64];
        if (read(STDIN_FILENO, buffer, sizeof buffer) <= 0) app.quit();
    });
    std::puts("owned");
    std::fflush(stdout);
    return app.exec();
}
