// Another program on the X display with a text field, for the display tests: started with a text and a
// point on the screen, it shows a field holding that text out of the way of the window under test and
// drags the text to the point as a user drags a selection (press on it, move off, rest over the point,
// release). Like the text fields of most programs, it asks for a move and deletes what it dragged when
// the drop is answered as one. It then says "left:" and what its field still holds on its standard
// output, and stays until its standard input closes, so that the window it dropped on can still read what
// was dragged. It releases the pointer when the test says so ("release" on its standard input), once the
// window under test has seen the drag over its field: a busy machine may take any time to pass it on.
#include <cstdio>
#include <cstdlib>

#include <QApplication>
#include <QDrag>
#include <QLineEdit>
#include <QMimeData>
#include <QSocketNotifier>
#include <QTest>
#include <QTimer>

#include <unistd.h>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 4) return 2;
    const QPoint target(std::atoi(argv[2]), std::atoi(argv[3]));
    QLineEdit field;
    field.setDragEnabled(true);
    field.setAlignment(Qt::AlignCenter);
    field.setText(QString::fromUtf8(argv[1]));
    // Below and right of the largest window the tests show, on the tests' screen.
    field.setGeometry(1620, 1040, 260, 60);
    field.show();
    if (!QTest::qWaitForWindowExposed(&field)) return 1;
    field.selectAll();
    QWindow* window = field.windowHandle();
    const QPoint onText = field.rect().center();
    const QPoint there = target - field.mapToGlobal(QPoint(0, 0));
    QTest::mousePress(window, Qt::LeftButton, {}, onText);
    // The drag runs a loop of its own, which runs the later steps. The field's own drag would not do: the
    // pointer passing over it on the way out moves its caret, and with it goes the selection it would delete.
    QTimer::singleShot(50, &app, [&] {
        auto* drag = new QDrag(&field);
        auto* data = new QMimeData;
        data->setText(field.selectedText());
        drag->setMimeData(data);
        const Qt::DropAction action = drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::MoveAction);
        std::fprintf(stderr, "drag_source: the drop was answered with action %d\n", int(action));
        if (action == Qt::MoveAction) field.del();
        std::printf("left:%s\n", field.text().toUtf8().constData());
        std::fflush(stdout);
    });
    QTimer::singleShot(100, &app, [&] { QTest::mouseMove(window, onText - QPoint(0, 40)); });
    QTimer::singleShot(400, &app, [&] { QTest::mouseMove(window, there - QPoint(8, 0)); });
    // Rests over the point, moving a pixel now and then as a hand does, until the test says to let go.
    bool released = false;
    int wiggle = 0;
    QTimer rest;
    QObject::connect(&rest, &QTimer::timeout, &app, [&] {
        if (!released) QTest::mouseMove(window, there + QPoint(++wiggle % 2, 0));
    });
    QTimer::singleShot(800, &app, [&] {
        QTest::mouseMove(window, there);
        rest.start(300);
    });
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buffer[64];
        const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) return app.quit();
        if (!released && QByteArray(buffer, int(n)).contains("release")) {
            released = true;
            rest.stop();
            QTest::mouseRelease(window, Qt::LeftButton, {}, there);
        }
    });
    return app.exec();
}
