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
    // field has heard of the drag and the other program has taken in the field's answer, which the test
    // names: let go before, a busy machine can drop on an earlier answer (none, from where the drag
    // entered the window), and the drop is then turned away whatever the field said.
    DragSource(const QString& text, QWidget* target) : target_(target) {
        // Watched ahead of the program's own filters, which may take a drag's events for a field they turn away.
        qApp->installEventFilter(this);
        const QPoint at = target->mapToGlobal(target->rect().center());
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(QStringLiteral(NORVAK_DRAG_SOURCE), {text, QString::number(at.x()), QString::number(at.y())});
    }
    bool eventFilter(QObject* o, QEvent* e) override {
        // A field that turns the drag away hears only of its entry.
        if (o == target_ && (e->type() == QEvent::DragEnter || e->type() == QEvent::DragMove)) heard_ = true;
        if (o->isWindowType() && e->type() == QEvent::DragLeave) leftWindow_ = true;
        return false;
    }
    ~DragSource() {
        qApp->removeEventFilter(this);
        process_.closeWriteChannel();
        if (!process_.waitForFinished(5000)) process_.kill();
        process_.waitForFinished(5000);
    }
    // What its field holds while the drag still hovers over the field, or nothing when the drag never came
    // over it.
    std::optional<QString> holds() {
        const std::optional<QString> held = ask("holds\n", QLatin1String("holds:"), "it did not say what it holds");
        // The window hears the drag leave before the other program goes, as it would when a user takes the
        // text back.
        if (held && (!waitFor([&] { return leftWindow_ || process_.state() == QProcess::NotRunning; }) || !leftWindow_))
            return ended("the window never heard the drag leave");
        return held;
    }
    // What its field holds once the drag is over, `answer` being what the field answers the drag with,
    // or nothing when the drag never came over the field (it would tell nothing of it) or did not end
    // (the field never gave that answer).
    std::optional<QString> left(Qt::DropAction answer) {
        return ask("release " + QByteArray::number(int(answer)) + "\n", QLatin1String("left:"), "the drag did not end");
    }

private:
    // Once the field has heard of the drag, tells the other program `said` and gives what it answers after
    // `prefix`.
    std::optional<QString> ask(const QByteArray& said, QLatin1String prefix, const char* unanswered) {
        if (!waitFor([&] { return heard_ || process_.state() == QProcess::NotRunning; }) || !heard_)
            return ended("the field never heard of the drag");
        process_.write(said);
        waitFor([&] { return process_.canReadLine() || process_.state() == QProcess::NotRunning; });
        if (!process_.canReadLine()) return ended(unanswered);
        const QString line = QString::fromUtf8(process_.readLine()).chopped(1);
        if (!line.startsWith(prefix)) return std::nullopt;
        return line.mid(prefix.size());
    }
    std::nullopt_t ended(const char* why) {
        std::fprintf(stderr, "drag source: %s; the other program %s (status %d, code %d)\n", why,
                     process_.state() == QProcess::NotRunning ? "has ended" : "still runs", int(process_.exitStatus()),
                     process_.exitCode());
        return std::nullopt;
    }

    QPointer<QWidget> target_;
    bool heard_ = false;       // the field has heard of the drag
    bool leftWindow_ = false;  // the window has heard it leave
    QProcess process_;
};

// The text fields of the 六壬 page with a cast chart.
struct LiuRenFields {
    QPlainTextEdit* question = nullptr;
    QPlainTextEdit* judgement = nullptr;
};

// Casts the chart on the open 六壬 page.
LiuRenFields castLiuRen(DisplayApp& app) {
    app.click(app.visibleButton(kCastNow));
    return {shownField(app, QStringLiteral("questionField")), shownField(app, QStringLiteral("judgementField"))};
}

LiuRenFields openLiuRen(DisplayApp& app) {
    app.openEntry(2);
    return castLiuRen(app);
}

// 活时 on the open 六壬 page's form, a number of at most five digits. The form is covered once a chart is
// cast, and a covered field takes no drops.
QLineEdit* liveHourField(DisplayApp& app) {
    for (auto* line : app.router().currentPage()->findChildren<QLineEdit*>())
        if (line->placeholderText() == QStringLiteral("数字") && line->isVisibleTo(app.window.get())) return line;
    return nullptr;
}

// Text from another program's field dropped on fields of the 六壬 page. A field that keeps none of it (活时,
// for digits) or only part of it (占问 with room for one character) answers so while the drag hovers, and
// the other program keeps its text whole; 断语, with room for all, takes it away from there.
TEST(DisplayDrag, AFieldThatKeepsPartOfAnotherProgramsTextLeavesThatTextWhole) {
    DisplayApp app(Look{{1280, 768}, false}, 0);
    ASSERT_TRUE(app.signIn());
    app.openEntry(2);
    QLineEdit* liveHour = liveHourField(app);
    ASSERT_TRUE(liveHour);
    const QString liveHourBefore = liveHour->text();
    liveHour->setText(QStringLiteral("12"));
    app.scrolledTo(liveHour);
    {
        // The drag is not let go over a field that turns it away (see drag_source.cpp); what such a field
        // answers while a drag hovers, and that its drop is refused, are tested offscreen.
        DragSource other(QStringLiteral("KEEPME"), liveHour);
        EXPECT_EQ(other.holds(), QStringLiteral("KEEPME"));
        settle();
        EXPECT_EQ(liveHour->text(), QStringLiteral("12"));
    }
    liveHour->setText(liveHourBefore);

    const LiuRenFields f = castLiuRen(app);
    ASSERT_TRUE(f.question && f.judgement);
    const int cap = qobject_cast<ui::CappedTextEdit*>(f.question)->maxLength();
    const QString almostFull = QString(cap - 1, QChar(u'问'));
    f.question->setPlainText(almostFull);
    {
        DragSource other(QStringLiteral("KEEPME"), f.question->viewport());
        EXPECT_EQ(other.left(Qt::CopyAction), QStringLiteral("KEEPME")) << "the other program lost its text";
        waitFor([&] { return f.question->toPlainText().size() == cap; });
        QString taken = f.question->toPlainText();
        EXPECT_EQ(taken.size(), cap);
        EXPECT_EQ(taken.remove(QChar(u'K')), almostFull) << "占问 takes the first character";
    }
    app.scrolledTo(f.judgement);
    f.judgement->setPlainText(QStringLiteral("断曰"));
    {
        DragSource other(QStringLiteral("KEEPME"), f.judgement->viewport());
        EXPECT_EQ(other.left(Qt::MoveAction), QString()) << "a drop taken whole is a move";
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
    waitFor([&] { return app.home()->selectedIndex() == 1; });
    release.stop();
    settle();

    EXPECT_FALSE(dragHeldThePointer) << "a drag started again after the refused drop";
    EXPECT_EQ(app.home()->selectedIndex(), 1) << "the click on the sidebar did nothing";
    EXPECT_EQ(f.judgement->toPlainText(), QStringLiteral("KEEPME"));
    EXPECT_EQ(f.question->toPlainText(), full);
    app.check(QStringLiteral("click-after-refused-drop"));
}

}  // namespace
