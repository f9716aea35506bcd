// Another program on the X display with a text field, for the display tests: started with a text and a
// point on the screen, it shows a field holding that text out of the way of the window under test and
// drags the text to the point as a user drags a selection (press on it, move to the point, rest over it,
// release). Like the text fields of most programs, it asks for a move and deletes what it dragged when
// the drop is answered as one. It then says "left:" and what its field still holds on its standard
// output, and stays until its standard input closes, so that the window it dropped on can still read what
// was dragged. It releases the pointer when the test says so ("release N" on its standard input, N the
// drop action the field under the pointer answers with, 0 for none) and it has itself heard that answer.
// A drag source decides at the release from the last answer it has taken in, and on a busy machine the
// field's answers may still be on their way to it when the test has seen the drag over the field; the
// answer to the drag's first position, over no field, may also have let it send the next position before
// the field's answer came. Asked "holds" instead, it takes the drag back over its own field and says
// "holds:" and what its field holds while the drag goes on: a drag let go where it is turned away is
// called off, and the toolkit's calling off can bring this program down on a busy machine.
#include <cstdio>
#include <cstdlib>
#include <optional>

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
    field.setAlignment(Qt::AlignCenter);
    field.setText(QString::fromUtf8(argv[1]));
    // Below and right of the largest window the tests show, on the tests' screen.
    field.setGeometry(1620, 1040, 260, 60);
    field.show();
    if (!QTest::qWaitForWindowExposed(&field)) return 1;
    QWindow* window = field.windowHandle();
    const QPoint onText = field.rect().center();
    const QPoint there = target - field.mapToGlobal(QPoint(0, 0));
    // The field starts no drag of its own: one that it started on a timer of its own could run ahead of
    // the drag below on a busy machine and take its place. So the press puts the caret where it lands,
    // and the whole text is chosen again after it.
    QTest::mousePress(window, Qt::LeftButton, {}, onText);
    field.selectAll();
    // The answer this program has taken in last, and the one the test says the field gives.
    Qt::DropAction heard = Qt::IgnoreAction;
    std::optional<Qt::DropAction> awaited;
    bool released = false;
    QTimer rest;
    auto release = [&] {
        if (released || !awaited || *awaited != heard) return;
        released = true;
        rest.stop();
        QTest::mouseRelease(window, Qt::LeftButton, {}, there);
    };
    // The drag runs a loop of its own, which runs the later steps. The field's own drag would not do: the
    // pointer passing over it on the way out moves its caret, and with it goes the selection it would delete.
    QTimer::singleShot(50, &app, [&] {
        auto* drag = new QDrag(&field);
        auto* data = new QMimeData;
        data->setText(field.selectedText());
        drag->setMimeData(data);
        // Heard once the window system's handling of the answer is over, not from within it.
        QObject::connect(drag, &QDrag::actionChanged, &app, [&](Qt::DropAction action) {
            heard = action;
            release();
        }, Qt::QueuedConnection);
        const Qt::DropAction action = drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::MoveAction);
        std::fprintf(stderr, "drag_source: the drop was answered with action %d\n", int(action));
        if (action == Qt::MoveAction) field.del();
        std::printf("left:%s\n", field.text().toUtf8().constData());
        std::fflush(stdout);
    });
    // The drag begins where the display's pointer stands, which these made-up moves never moved (over the
    // window under test, or off it), and goes from there straight to the point. Off the window and back
    // again, the window would hear the drag leave and enter anew; on a busy machine it can then take in a
    // later position before the leave, and be left with no field under the drag when it drops.
    QTimer::singleShot(400, &app, [&] { QTest::mouseMove(window, there - QPoint(8, 0)); });
    // Rests over the point, moving a pixel now and then as a hand does, until the test says to let go.
    int wiggle = 0;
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
        const QByteArray said(buffer, int(n));
        if (said.contains("holds")) {
            // Back over its own field first, so that the window under test hears the drag leave it.
            released = true;
            rest.stop();
            QTest::mouseMove(window, onText);
            std::printf("holds:%s\n", field.text().toUtf8().constData());
            std::fflush(stdout);
        }
        if (const qsizetype at = said.indexOf("release "); at >= 0) {
            awaited = Qt::DropAction(said.mid(at + 8).trimmed().toInt());
            release();
        }
    });
    return app.exec();
}
