// Drags on the real display: one that ends leaves the pointer free, and one from another program takes
// from that program only what the field it lands on keeps.
#include <QDrag>
#include <QLineEdit>
#include <QTimer>

#include "DisplayFixture.h"

using namespace norvak;
using namespace norvak::display;

namespace {

// Another program that drags the whole text of a field of its own to a point on the screen.
class DragSource : public QObject {
public:
    // Drags `text` onto the centre of `target` (a field of the window under test) and lets go once the
    // other program knows the field's answer to the drag: a drag source sends its next position only after
    // the answer to the last one has come, so a second position seen over the field means the first
    // answer has arrived there. Let go after the first alone, a busy machine can drop before the answer
    // has come, and the drop is then turned away whatever the field said.
    DragSource(const QString& text, QWidget* target) : target_(target) {
        target->installEventFilter(this);
        const QPoint at = target->mapToGlobal(target->rect().center());
        process_.start(QStringLiteral(NORVAK_DRAG_SOURCE), {text, QString::number(at.x()), QString::number(at.y())});
    }
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::DragMove) ++positions_;
        return false;
    }
    ~DragSource() {
        process_.closeWriteChannel();
        if (!process_.waitForFinished(5000)) process_.kill();
        process_.waitForFinished(5000);
    }
    // What its field holds once the drag is over, or nothing when the drag did not end.
    std::optional<QString> left() {
        waitFor([&] { return positions_ >= 2 || process_.state() == QProcess::NotRunning; });
        process_.write("release\n");
        waitFor([&] { return process_.canReadLine() || process_.state() == QProcess::NotRunning; });
        if (!process_.canReadLine()) return std::nullopt;
        const QString line = QString::fromUtf8(process_.readLine()).chopped(1);
        if (!line.startsWith(QLatin1String("left:"))) return std::nullopt;
        return line.mid(5);
    }

private:
    QPointer<QWidget> target_;
    int positions_ = 0;
    QProcess process_;
};

// The 六壬 page with a cast chart and its text fields.
struct LiuRenFields {
    QPlainTextEdit* question = nullptr;
    QPlainTextEdit* judgement = nullptr;
    QLineEdit* liveHour = nullptr;  // 活时, a number of at most five digits
};

LiuRenFields openLiuRen(DisplayApp& app) {
    app.openEntry(2);
    app.click(app.visibleButton(kCastNow));
    LiuRenFields f;
    f.question = shownField(app, QStringLiteral("questionField"));
    f.judgement = shownField(app, QStringLiteral("judgementField"));
    for (auto* line : app.router().currentPage()->findChildren<QLineEdit*>())
        if (line->placeholderText() == QStringLiteral("数字") && line->isVisibleTo(app.window.get())) f.liveHour = line;
    return f;
}

// Text from another program's field dropped on fields of the 六壬 page. A field that keeps only part of it
// (占问 with room for one character) or none of it (活时, for digits) answers so while the drag hovers,
// and the other program keeps its text whole; 断语, with room for all, takes it away from there.
TEST(DisplayDrag, AFieldThatKeepsPartOfAnotherProgramsTextLeavesThatTextWhole) {
    DisplayApp app(Look{{1280, 768}, false}, 0);
    ASSERT_TRUE(app.signIn());
    const LiuRenFields f = openLiuRen(app);
    ASSERT_TRUE(f.question && f.judgement && f.liveHour);
    const int cap = qobject_cast<ui::CappedTextEdit*>(f.question)->maxLength();
    const QString almostFull = QString(cap - 1, QChar(u'问'));
    f.question->setPlainText(almostFull);
    f.liveHour->setText(QStringLiteral("12"));

    {
        DragSource other(QStringLiteral("KEEPME"), f.question->viewport());
        EXPECT_EQ(other.left(), QStringLiteral("KEEPME")) << "the other program lost its text";
        waitFor([&] { return f.question->toPlainText().size() == cap; });
        QString taken = f.question->toPlainText();
        EXPECT_EQ(taken.size(), cap);
        EXPECT_EQ(taken.remove(QChar(u'K')), almostFull) << "占问 takes the first character";
    }
    {
        DragSource other(QStringLiteral("KEEPME"), f.liveHour);
        EXPECT_EQ(other.left(), QStringLiteral("KEEPME"));
        settle();
        EXPECT_EQ(f.liveHour->text(), QStringLiteral("12"));
    }
    app.scrolledTo(f.judgement);
    f.judgement->setPlainText(QStringLiteral("断曰"));
    {
        DragSource other(QStringLiteral("KEEPME"), f.judgement->viewport());
        EXPECT_EQ(other.left(), QString()) << "a drop taken whole is a move";
        waitFor([&] { return f.judgement->toPlainText().contains(QLatin1String("KEEPME")); });
        EXPECT_TRUE(f.judgement->toPlainText().contains(QLatin1String("KEEPME")));
    }
    app.check(QStringLiteral("drops-from-another-program"));
}

// "KEEPME" in 断语, chosen by a double click and dragged onto a full 占问, which turns it away. The drag
// starts with a move that already leaves the one-line 断语. Once it has ended, no drag holds the pointer:
// the next click, on the sidebar, opens its entry, and no text has moved.
TEST(DisplayDrag, AfterARefusedDropTheNextClickWorksAndMovesNoText) {
    DisplayApp app(Look{{1280, 768}, false}, 0);
    ASSERT_TRUE(app.signIn());
    const LiuRenFields f = openLiuRen(app);
    ASSERT_TRUE(f.question && f.judgement);
    const int cap = qobject_cast<ui::CappedTextEdit*>(f.question)->maxLength();
    const QString full(cap, QChar(u'问'));
    f.question->setPlainText(full);
    app.click(app.scrolledTo(f.judgement));
    f.judgement->setPlainText(QStringLiteral("KEEPME"));
    QWindow* window = app.window->windowHandle();
    auto inWindow = [&](QWidget* w, QPoint at) { return w->mapTo(app.window.get(), at); };
    QTextCursor middle(f.judgement->document());
    middle.setPosition(3);
    const QPoint onWord = inWindow(f.judgement->viewport(), f.judgement->cursorRect(middle).center());
    QTest::mouseDClick(window, Qt::LeftButton, {}, onWord);
    settle();
    ASSERT_EQ(f.judgement->textCursor().selectedText(), QStringLiteral("KEEPME"));
    QTest::qWait(QApplication::doubleClickInterval() + 100);  // a press now is not a third click

    const QPoint onQuestion = inWindow(f.question->viewport(), f.question->viewport()->rect().center());
    const QPoint onEntry = inWindow(app.home()->navEntry(1), app.home()->navEntry(1)->rect().center());
    // The steps run from timers: a drag runs a loop of its own, and so would any drag started after it.
    bool dragHeldThePointer = false;
    QTest::mousePress(window, Qt::LeftButton, {}, onWord);
    QTimer::singleShot(50, [&] { QTest::mouseMove(window, onQuestion); });
    QTimer::singleShot(350, [&] { QTest::mouseMove(window, onQuestion + QPoint(4, 0)); });
    QTimer::singleShot(700, [&] { QTest::mouseRelease(window, Qt::LeftButton, {}, onQuestion + QPoint(4, 0)); });
    // While a drag runs, the pointer shows the drag's own shape.
    QTimer::singleShot(1300, [&] { dragHeldThePointer = QGuiApplication::overrideCursor() != nullptr; });
    QTimer::singleShot(1500, [&] { QTest::mouseClick(window, Qt::LeftButton, {}, onEntry); });
    // A drag that is still held at the end is called off, so that the test ends either way.
    QTimer release;
    QObject::connect(&release, &QTimer::timeout, [] { QDrag::cancel(); });
    QTimer::singleShot(2500, &release, [&] { release.start(200); });
    waitFor([&] { return app.home()->selectedIndex() == 1; }, 3000);
    release.stop();
    settle();

    EXPECT_FALSE(dragHeldThePointer) << "a drag started again after the refused drop";
    EXPECT_EQ(app.home()->selectedIndex(), 1) << "the click on the sidebar did nothing";
    EXPECT_EQ(f.judgement->toPlainText(), QStringLiteral("KEEPME"));
    EXPECT_EQ(f.question->toPlainText(), full);
    app.check(QStringLiteral("click-after-refused-drop"));
}

}  // namespace
