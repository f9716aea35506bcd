// Another program on the X display that owns the clipboard, for the display tests: it puts its argument
// there and in the selection (what the middle button pastes) as plain text, or with "--html" first as
// rich text alone (the argument in bold), says "owned" on its standard output, and holds both until its
// standard input closes. Once it has gone, no program owns them.
#include <cstdio>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QSocketNotifier>

#include <unistd.h>

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    const bool html = argc > 2 && QByteArray(argv[1]) == "--html";
    if (argc < (html ? 3 : 2)) return 2;
    const QString text = QString::fromUtf8(argv[html ? 2 : 1]);
    for (auto mode : {QClipboard::Clipboard, QClipboard::Selection}) {
        auto* data = new QMimeData;
        if (html) data->setHtml(QStringLiteral("<b>") + text.toHtmlEscaped() + QStringLiteral("</b>"));
        else data->setText(text);
        QGuiApplication::clipboard()->setMimeData(data, mode);
    }
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buffer[64];
        if (read(STDIN_FILENO, buffer, sizeof buffer) <= 0) app.quit();
    });
    std::puts("owned");
    std::fflush(stdout);
    return app.exec();
}
