// The frame every chart page stands on and the pieces whose text must show whole: the growing question and
// judgement fields, the menu's time-step row, and the header texts that wrap only between their items.
#include <gtest/gtest.h>

#include <functional>

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QImage>
#include <QMimeData>
#include <QHBoxLayout>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QWindow>

#include "ChartPageTesting.h"
#include "FakePlatform.h"
#include "MarkShape.h"
#include "TextDrag.h"
#include "calendarviews/ChartHeader.h"
#include "chartkit/CaseTextField.h"
#include "chartkit/ChartMenu.h"
#include "chartkit/ChartPageFrame.h"
#include "chartkit/PageParts.h"
#include "shell/AppContext.h"
#include "shell/ui/Overlays.h"
#include "shell/ui/TextCap.h"
#include "shell/ui/UiKit.h"

using namespace norvak;

TEST(ChartMenu, RestoreTextKeepsClearOfItsBorder) {
    for (QSize size : {QSize(1000, 700), QSize(1280, 768), QSize(1600, 1000)}) {
        SCOPED_TRACE(size.width());
        fakes::FakePlatform platform;
        AppContext ctx{platform.services()};
        ctx.screen().setWindowSize(size);
        QWidget page;
        page.resize(size);
        page.show();
        QApplication::processEvents();
        int restores = 0;
        auto* sheet = chartkit::openChartMenu(&page, ctx, chartkit::ChartMenuSteps{[] {}, [&] { ++restores; }, [] {}}, {});
        ASSERT_NE(sheet, nullptr);
        ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->progress() >= 1.0; }, 60000));  // the sheet rises
        auto* restore = sheet->findChild<ui::AppButton*>(QStringLiteral("restoreTime"));
        ASSERT_NE(restore, nullptr);
        QLabel* label = restore->label();
        ASSERT_NE(label, nullptr);
        const QRect text = label->style()->itemTextRect(label->fontMetrics(), label->contentsRect(), label->alignment(),
                                                        true, label->text());
        const QRect inButton(label->mapTo(restore, text.topLeft()), text.size());
        // The ends of the pill are rounded: the text stays a quarter of its height in from either side.
        const int inset = restore->height() / 4;
        EXPECT_GE(inButton.left(), inset) << inButton.left() << " of " << restore->width();
        EXPECT_LE(inButton.right(), restore->width() - inset);
        restore->click();
        EXPECT_EQ(restores, 1);
    }
}

// The chip of the date row opens the page's menu where the page has no app bar, so it shows the app bar
// menu button's mark: the "more" mark, three dots in a row, in the same proportions at every size.
TEST(ChartMenu, TheDateRowChipShowsTheMarkOfTheAppBarMenuButton) {
    for (QSize size : {QSize(1280, 768), QSize(1920, 1080), QSize(3840, 2160)}) {
        SCOPED_TRACE(size.width());
        fakes::FakePlatform platform;
        AppContext ctx{platform.services()};
        ctx.screen().setWindowSize(size);
        calview::DateRow row(ctx, 8, QStringLiteral("2024年2月10日(正月初一)08:05"), Qt::white, [] {}, {}, true);
        row.resize(ui::px(ctx, 600), ui::px(ctx, 40));
        row.show();
        QApplication::processEvents();
        ASSERT_NE(row.sideButton(), nullptr);
        auto* chipMark = row.sideButton()->findChild<QLabel*>();
        ASSERT_NE(chipMark, nullptr);
        const auto chip = norvak::testing::inkDots(chipMark->pixmap().toImage());

        std::unique_ptr<ui::AppButton> menu(chartkit::chartMenuButton(ctx, Qt::black, [] {}));
        QWidget* appBarMark = menu->child();
        ASSERT_NE(appBarMark, nullptr);
        QImage drawn(appBarMark->size(), QImage::Format_ARGB32_Premultiplied);
        drawn.fill(Qt::transparent);
        appBarMark->render(&drawn, QPoint(), QRegion(), QWidget::RenderFlags());
        const auto appBar = norvak::testing::inkDots(drawn);

        EXPECT_TRUE(norvak::testing::threeDotsInARow(chip)) << chip.size() << " areas of ink";
        EXPECT_TRUE(norvak::testing::threeDotsInARow(appBar)) << appBar.size() << " areas of ink";
        // Every picture rounds a dot to whole pixels; the large ones show the proportions within that.
        if (size.width() > 2000 && chip.size() == 3 && appBar.size() == 3) {
            EXPECT_NEAR(norvak::testing::dotToStep(chip), norvak::testing::dotToStep(appBar), 0.1);
        }
    }
}

TEST(PageParts, UnbrokenItemsWrapOnlyBetweenThemselves) {
    // A header line of items such as the Qi Men ju line: at any width that holds its widest item, every
    // line break falls between items.
    const QStringList items{QStringLiteral("值符天冲"), QStringLiteral("值使伤门"), QStringLiteral("阳遁八局"),
                            QStringLiteral("茅山转盘"), QStringLiteral("建宗奇门")};
    QStringList joined;
    for (const auto& i : items) joined << chartkit::unbroken(i);
    QTextDocument doc;
    QFont font = QApplication::font();
    font.setPixelSize(16);
    doc.setDefaultFont(font);
    doc.setDocumentMargin(0);
    doc.setHtml(joined.join(QStringLiteral("&nbsp; ")));
    const QString plain = doc.toPlainText();
    EXPECT_EQ(chartkit::withoutJoiners(plain).remove(QChar(0xA0)).remove(QLatin1Char(' ')), items.join(QString()));
    const QFontMetrics fm(font);
    int widest = 0;
    for (const auto& i : items) widest = std::max(widest, fm.horizontalAdvance(i));
    int wrapped = 0;
    for (int width = widest + 2; width < 6 * widest; width += 7) {
        doc.setTextWidth(width);
        (void)doc.size();  // lays the text out
        QTextLayout* layout = doc.begin().layout();
        for (int l = 1; l < layout->lineCount(); ++l) {
            const int start = layout->lineAt(l).textStart();
            // Inside an item both sides of the break are its characters (or the joiners between them).
            EXPECT_TRUE(plain[start - 1].isSpace() || plain[start].isSpace())
                << "width " << width << " breaks after " << chartkit::withoutJoiners(plain.left(start)).toStdString();
            ++wrapped;
        }
    }
    EXPECT_GT(wrapped, 0);  // the narrow widths did wrap
}

namespace {

struct Env {
    fakes::FakePlatform platform;
    AppContext ctx{platform.services()};
};

// Key presses that type `text` (key clicks take only Latin letters).
void typeText(QWidget* w, const QString& text) {
    for (QChar c : text) QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

// Types `lines` lines of text into the field's editor, as a user would.
void typeLines(chartkit::CaseTextField* f, int lines) {
    f->editor()->setFocus();
    for (int i = 0; i < lines; ++i) {
        if (i > 0) QTest::keyClick(f->editor(), Qt::Key_Return);
        typeText(f->editor(), QStringLiteral("问"));
    }
    QApplication::processEvents();
}

}  // namespace

TEST(CaseTextField, GrowsWithItsTextBetweenItsLineCounts) {
    // The question and judgement fields of the six methods' pages.
    struct Row {
        const char* field;
        int maxLength, minLines, maxLines;
    };
    const Row rows[] = {
        {"六壬 所问之事", 250, 1, 20}, {"六壬 背景,断语,反馈", 500, 1, 50}, {"金口诀 断语、分析", 510, 1, 50},
        {"六爻 所问之事", 250, 1, 10}, {"六爻 背景,断语,反馈", 500, 1, 25}, {"梅花 断语、分析", 510, 1, 25},
        {"奇门 所问之事", 500, 2, 20}, {"奇门 背景,断语,反馈", 1000, 2, 50}, {"八字 所问之事", 250, 1, 20},
    };
    for (auto look : {chartkit::CaseTextField::Look::Grey, chartkit::CaseTextField::Look::Card}) {
        for (const Row& r : rows) {
            SCOPED_TRACE(std::string(r.field) + (look == chartkit::CaseTextField::Look::Grey ? " grey" : " card"));
            Env env;
            QWidget window;
            window.resize(400, 2400);
            auto* f = new chartkit::CaseTextField(
                env.ctx, {QString::fromUtf8(r.field), r.maxLength, r.minLines, r.maxLines, look}, &window);
            f->setGeometry(0, 0, 400, f->sizeHint().height());
            window.show();
            QApplication::processEvents();
            EXPECT_EQ(f->visibleLines(), r.minLines);
            QScrollBar* bar = f->editor()->verticalScrollBar();
            int previous = f->editor()->height();
            for (int lines = 1; lines <= r.maxLines + 2; ++lines) {
                f->setText(QString());
                typeLines(f, lines);
                const int shown = std::clamp(lines, r.minLines, r.maxLines);
                ASSERT_EQ(f->visibleLines(), shown) << lines << " lines";
                if (lines <= r.maxLines) {
                    // Every line shows: nothing to scroll and no scroll bar.
                    EXPECT_EQ(bar->maximum(), 0) << lines << " lines";
                    EXPECT_FALSE(bar->isVisible()) << lines << " lines";
                } else {
                    EXPECT_GT(bar->maximum(), 0) << lines << " lines";
                }
                const int height = f->editor()->height();
                if (lines > r.minLines && lines <= r.maxLines) {
                    EXPECT_GT(height, previous) << lines << " lines";
                } else if (lines > r.maxLines) {
                    EXPECT_EQ(height, previous) << lines << " lines";
                }
                previous = height;
            }
        }
    }
}

TEST(CaseTextField, ALongLineWrapsAndGrowsAndTheCapHolds) {
    Env env;
    QWidget window;
    window.resize(300, 800);
    auto* f = new chartkit::CaseTextField(
        env.ctx, {QStringLiteral("所问之事"), 120, 1, 20, chartkit::CaseTextField::Look::Card}, &window);
    f->setGeometry(0, 0, 300, f->sizeHint().height());
    window.show();
    QApplication::processEvents();
    f->editor()->setFocus();
    typeText(f->editor(), QString(100, QChar(u'问')));
    QApplication::processEvents();
    EXPECT_GT(f->visibleLines(), 2);
    EXPECT_EQ(f->editor()->verticalScrollBar()->maximum(), 0);
    typeText(f->editor(), QString(40, QChar(u'断')));
    EXPECT_EQ(f->text().size(), 120);
    // A text put in whole (a reopened case) fits at once, as typed text does.
    for (auto* editor : {f->editor()}) {
        editor->setPlainText(QStringLiteral("近日求职\n可成否\n何时有信"));
        EXPECT_EQ(f->visibleLines(), 3);
        QApplication::processEvents();
        EXPECT_EQ(f->visibleLines(), 3);
        EXPECT_EQ(editor->verticalScrollBar()->maximum(), 0);
    }
}

namespace {

// `n` characters that all differ, from `first` on, so that a character cut from anywhere shows.
QString distinct(int n, char16_t first) {
    QString s;
    for (int i = 0; i < n; ++i) s += QChar(char16_t(first + i));
    return s;
}

// Every undo and then every redo of the editor, none of which may leave more than `cap` characters.
void expectUndoAndRedoWithinCap(QPlainTextEdit* editor, int cap) {
    while (editor->document()->isUndoAvailable()) {
        editor->undo();
        ASSERT_LE(editor->toPlainText().size(), cap) << "after undo";
    }
    while (editor->document()->isRedoAvailable()) {
        editor->redo();
        ASSERT_LE(editor->toPlainText().size(), cap) << "after redo";
    }
}

// A 所问之事 field of at most 250 characters, on show and holding the keyboard.
struct ShownQuestionField {
    Env env;
    QWidget window;
    chartkit::CaseTextField* field;
    ShownQuestionField() {
        window.resize(400, 900);
        field = new chartkit::CaseTextField(env.ctx, {QStringLiteral("所问之事"), 250, 1, 20}, &window);
        field->setGeometry(0, 0, 400, 600);
        window.show();
        field->editor()->setFocus();
        QApplication::processEvents();
    }
};

}  // namespace

TEST(CaseTextField, AtItsCapAnInsertionKeepsWhatFitsAndNothingTypedIsCut) {
    enum class Input { Keys, Enter, Paste, InputMethod };
    struct Row {
        const char* what;
        int filled;  // characters in the field before
        int at;      // where the caret stands
        Input input;
        int length;  // characters brought
        int kept;
    };
    const Row rows[] = {
        {"a key at the start of a full field", 250, 0, Input::Keys, 1, 0},
        {"a key in the middle of a full field", 250, 125, Input::Keys, 1, 0},
        {"a key at the end of a full field", 250, 250, Input::Keys, 1, 0},
        {"Enter in the middle of a full field", 250, 40, Input::Enter, 1, 0},
        {"three keys at the start with one free", 249, 0, Input::Keys, 3, 1},
        {"three keys in the middle with one free", 249, 100, Input::Keys, 3, 1},
        {"a paste that fits", 240, 100, Input::Paste, 10, 10},
        {"a paste past the cap at the start", 240, 0, Input::Paste, 30, 10},
        {"a paste past the cap in the middle", 240, 120, Input::Paste, 30, 10},
        {"a paste past the cap at the end", 240, 240, Input::Paste, 30, 10},
        {"a paste into a full field", 250, 60, Input::Paste, 5, 0},
        {"a paste into an empty field", 0, 0, Input::Paste, 300, 250},
        {"an input method's commit into a full field", 250, 10, Input::InputMethod, 2, 0},
        {"an input method's commit with one free", 249, 10, Input::InputMethod, 2, 1},
    };
    ShownQuestionField shown;
    chartkit::CaseTextField* f = shown.field;
    QPlainTextEdit* editor = f->editor();
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        const QString before = distinct(r.filled, u'一');
        const QString brought = r.input == Input::Enter ? QStringLiteral("\n") : distinct(r.length, u'丐');
        f->setText(before);
        QTextCursor caret = editor->textCursor();
        caret.setPosition(r.at);
        editor->setTextCursor(caret);
        QString announced;
        const auto watch = QObject::connect(f, &chartkit::CaseTextField::textChanged,
                                            [&](const QString& t) { announced = t; });
        switch (r.input) {
            case Input::Keys: typeText(editor, brought); break;
            case Input::Enter: QTest::keyClick(editor, Qt::Key_Return); break;
            case Input::Paste:
                QApplication::clipboard()->setText(brought);
                QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
                break;
            case Input::InputMethod: {
                QInputMethodEvent commit;
                commit.setCommitString(brought);
                QApplication::sendEvent(editor, &commit);
                break;
            }
        }
        QObject::disconnect(watch);
        const QString expected = before.left(r.at) + brought.left(r.kept) + before.mid(r.at);
        EXPECT_EQ(f->text(), expected);
        // A refused insertion need not announce anything, but no announcement may carry a longer text.
        if (r.kept > 0 || !announced.isNull()) {
            EXPECT_EQ(announced, expected) << "the last text announced";
        }
        EXPECT_EQ(editor->textCursor().position(), r.at + r.kept) << "the caret stays behind what was kept";
        expectUndoAndRedoWithinCap(editor, 250);
        EXPECT_EQ(f->text(), expected) << "after undo and redo";
    }

    // Text replacing a selection has the selection's room as well.
    f->setText(distinct(250, u'一'));
    QTextCursor selection = editor->textCursor();
    selection.setPosition(10);
    selection.setPosition(13, QTextCursor::KeepAnchor);
    editor->setTextCursor(selection);
    QApplication::clipboard()->setText(distinct(5, u'丐'));
    QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(f->text(), distinct(10, u'一') + distinct(3, u'丐') + distinct(237, char16_t(u'一' + 13)));

    // A character of two UTF-16 units is not split to fill the last unit.
    f->setText(distinct(249, u'一'));
    editor->moveCursor(QTextCursor::End);
    QApplication::clipboard()->setText(QStringLiteral("😀"));
    QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(f->text(), distinct(249, u'一'));

    // An input method's composition shows whole however little room is left; only its commit is capped.
    for (int filled : {250, 248}) {
        SCOPED_TRACE(filled);
        f->setText(distinct(filled, u'一'));
        editor->moveCursor(QTextCursor::Start);
        QInputMethodEvent compose(QStringLiteral("zhongguoren"), {});
        QApplication::sendEvent(editor, &compose);
        EXPECT_EQ(editor->textCursor().block().layout()->preeditAreaText(), QStringLiteral("zhongguoren"));
        EXPECT_EQ(f->text(), distinct(filled, u'一'));
        QInputMethodEvent commit;
        commit.setCommitString(QStringLiteral("中国人"));
        QApplication::sendEvent(editor, &commit);
        EXPECT_EQ(f->text(), QStringLiteral("中国人").left(250 - filled) + distinct(filled, u'一'));
    }
}

// A stored text may be longer than the field's cap (written elsewhere, where the server's own limit holds).
// It shows whole, a character of two units included; edits may shorten it and none may lengthen it.
TEST(CaseTextField, AStoredTextPastTheCapShowsWholeAndOnlyShrinks) {
    enum class Input { Keys, Enter, Paste, InputMethod, Backspace, Cut, Drop };
    struct Row {
        const char* what;
        int at, selected;  // the selection before
        Input input;
        QString brought;
        QString expected;  // the text after, `stored` standing for the text before
    };
    // 300 characters; the cap of 250 would part the pair at 249 and 250.
    const QString stored = distinct(249, u'一') + QStringLiteral("😀") + distinct(49, u'丐');
    const QString two = QStringLiteral("甲乙"), five = QStringLiteral("甲乙丙丁戊");
    const Row rows[] = {
        {"a key at the end", 300, 0, Input::Keys, QStringLiteral("甲"), stored},
        {"a key in the middle", 100, 0, Input::Keys, QStringLiteral("甲"), stored},
        {"Enter", 100, 0, Input::Enter, QStringLiteral("\n"), stored},
        {"a paste", 100, 0, Input::Paste, two, stored},
        {"an input method's commit", 100, 0, Input::InputMethod, two, stored},
        {"a drop from another field", 100, 0, Input::Drop, two, stored},
        {"Backspace", 300, 0, Input::Backspace, {}, stored.left(299)},
        {"Backspace over the pair", 251, 0, Input::Backspace, {}, stored.left(249) + stored.mid(251)},
        {"ctrl+X of a stretch", 10, 40, Input::Cut, {}, stored.left(10) + stored.mid(50)},
        {"a key over five selected", 10, 5, Input::Keys, QStringLiteral("甲"),
         stored.left(10) + QStringLiteral("甲") + stored.mid(15)},
        {"a paste of five over two selected", 10, 2, Input::Paste, five, stored.left(10) + two + stored.mid(12)},
        {"a commit of five over five selected", 10, 5, Input::InputMethod, five,
         stored.left(10) + five + stored.mid(15)},
    };
    ShownQuestionField shown;
    chartkit::CaseTextField* f = shown.field;
    QPlainTextEdit* editor = f->editor();
    for (auto put : {+[](chartkit::CaseTextField* f, const QString& t) { f->setText(t); },
                     +[](chartkit::CaseTextField* f, const QString& t) { f->editor()->setPlainText(t); }}) {
        put(f, stored);
        EXPECT_EQ(f->text(), stored);
    }
    auto* source = new chartkit::CaseTextField(shown.env.ctx, {QStringLiteral("断语"), 500, 1, 20}, &shown.window);
    source->setGeometry(0, 620, 400, 200);
    source->show();
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        f->setText(QString());
        f->setText(stored);
        editor->setFocus();
        norvak::testing::selectText(editor, r.at, r.selected);
        switch (r.input) {
            case Input::Keys: typeText(editor, r.brought); break;
            case Input::Enter: QTest::keyClick(editor, Qt::Key_Return); break;
            case Input::Backspace: QTest::keyClick(editor, Qt::Key_Backspace); break;
            case Input::Cut: QTest::keyClick(editor, Qt::Key_X, Qt::ControlModifier); break;
            case Input::Paste:
                QApplication::clipboard()->setText(r.brought);
                QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
                break;
            case Input::InputMethod: {
                QInputMethodEvent commit;
                commit.setCommitString(r.brought);
                QApplication::sendEvent(editor, &commit);
                break;
            }
            case Input::Drop: {
                source->setText(r.brought);
                norvak::testing::selectText(source->editor(), 0, int(r.brought.size()));
                const auto out = norvak::testing::dragSelection(source->editor(), editor, r.at, Qt::MoveAction);
                EXPECT_FALSE(out.enterAccepted);
                EXPECT_EQ(source->text(), r.brought) << "the source keeps what was refused";
                break;
            }
        }
        EXPECT_EQ(f->text(), r.expected);
    }
    QApplication::clipboard()->clear();
}

TEST(CaseTextField, APasteOrDropWithoutTextPutsInNothing) {
    // What a clipboard may hold that has no text for a field: nothing at all (no program owns the
    // clipboard, or its owner has gone), a picture, another program's own format, rich text that shows no
    // text.
    struct Row {
        const char* what;
        std::function<QMimeData*()> data;
    };
    const Row rows[] = {
        {"a data object without formats", [] { return new QMimeData; }},
        {"a picture", [] {
             auto* d = new QMimeData;
             QImage picture(4, 4, QImage::Format_RGB32);
             picture.fill(Qt::red);
             d->setImageData(picture);
             return d;
         }},
        {"another program's format", [] {
             auto* d = new QMimeData;
             d->setData(QStringLiteral("application/x-other"), QByteArray("\x01\x02", 2));
             return d;
         }},
        {"rich text of a picture alone", [] {
             auto* d = new QMimeData;
             d->setHtml(QStringLiteral("<img src=\"x.png\">"));
             return d;
         }},
        {"an empty text", [] {
             auto* d = new QMimeData;
             d->setText(QString());
             return d;
         }},
    };
    ShownQuestionField shown;
    chartkit::CaseTextField* f = shown.field;
    QPlainTextEdit* editor = f->editor();
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        f->setText(QStringLiteral("问事"));
        QTextCursor caret = editor->textCursor();
        caret.setPosition(1);
        editor->setTextCursor(caret);
        QApplication::clipboard()->setMimeData(r.data());
        QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(f->text(), QStringLiteral("问事"));
        EXPECT_EQ(editor->textCursor().position(), 1);
        // Dragged in, such data is turned away at once.
        const std::unique_ptr<QMimeData> data(r.data());
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction | Qt::MoveAction, data.get(), Qt::LeftButton, {});
        QApplication::sendEvent(editor->viewport(), &enter);
        EXPECT_FALSE(enter.isAccepted());
        QDropEvent drop(QPointF(5, 5), Qt::CopyAction | Qt::MoveAction, data.get(), Qt::LeftButton, {});
        QApplication::sendEvent(editor->viewport(), &drop);
        EXPECT_FALSE(drop.isAccepted());
        EXPECT_EQ(f->text(), QStringLiteral("问事"));
    }

    // Text beside rich text goes in as plain text.
    auto* both = new QMimeData;
    both->setHtml(QStringLiteral("<b>大吉</b>"));
    both->setText(QStringLiteral("大吉"));
    QApplication::clipboard()->setMimeData(both);
    QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(f->text(), QStringLiteral("问大吉事"));
    QApplication::clipboard()->clear();
}

// Some programs offer rich text alone: a paste or a drop of it brings the text it shows, as plain text
// and within the cap, never its markup.
TEST(CaseTextField, RichTextAlonePutsInTheTextItShows) {
    struct Row {
        const char* what;
        QString html;
        int room;
        QString kept;
    };
    const Row rows[] = {
        {"bold words", QStringLiteral("<b>大吉</b>"), 10, QStringLiteral("大吉")},
        {"a whole page with paragraphs",
         QStringLiteral("<html><head><title>题</title><style>p{color:red}</style></head>"
                        "<body><p>甲&amp;乙</p><p>丙&nbsp;丁</p></body></html>"),
         10, QStringLiteral("甲&乙\n丙 丁")},
        {"a line break and a list", QStringLiteral("一<br>二<ul><li>三</li></ul>"), 10, QStringLiteral("一\n二\n三")},
        {"more than the room", QStringLiteral("<i>甲乙丙丁戊</i>"), 3, QStringLiteral("甲乙丙")},
    };
    ShownQuestionField shown;
    chartkit::CaseTextField* f = shown.field;
    QPlainTextEdit* editor = f->editor();
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        const QString before = distinct(250 - r.room, u'子');
        for (bool drop : {false, true}) {
            SCOPED_TRACE(drop ? "dropped" : "pasted");
            f->setText(QString());
            f->setText(before);
            editor->moveCursor(QTextCursor::End);
            auto* data = new QMimeData;
            data->setHtml(r.html);
            if (drop) {
                const std::unique_ptr<QMimeData> owned(data);
                const QPoint at = editor->cursorRect().center();
                QDragEnterEvent enter(at, Qt::CopyAction, data, Qt::LeftButton, {});
                QApplication::sendEvent(editor->viewport(), &enter);
                EXPECT_TRUE(enter.isAccepted());
                QDropEvent dropped(at, Qt::CopyAction, data, Qt::LeftButton, {});
                QApplication::sendEvent(editor->viewport(), &dropped);
                EXPECT_TRUE(dropped.isAccepted());
            } else {
                QApplication::clipboard()->setMimeData(data);
                QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
            }
            EXPECT_EQ(f->text(), before + r.kept);
        }
    }
    QApplication::clipboard()->clear();
}

TEST(CaseTextField, ADropTakesWhatFitsAndItsSourceKeepsTheRest) {
    // A selection of five characters of 断语 dragged into 占问.
    struct Row {
        const char* what;
        int room;  // characters 占问 can still take
        Qt::DropAction proposed;
        int kept;  // characters that go in
        Qt::DropAction reported;  // what the dragging field is told
    };
    const Row rows[] = {
        {"a move with room for all", 9, Qt::MoveAction, 5, Qt::MoveAction},
        {"a move with room for all exactly", 5, Qt::MoveAction, 5, Qt::MoveAction},
        {"a move with room for three", 3, Qt::MoveAction, 3, Qt::CopyAction},
        {"a move onto a full field", 0, Qt::MoveAction, 0, Qt::IgnoreAction},
        {"a copy with room for three", 3, Qt::CopyAction, 3, Qt::CopyAction},
        {"a copy onto a full field", 0, Qt::CopyAction, 0, Qt::IgnoreAction},
    };
    const QString judgementText = QStringLiteral("甲乙丙丁戊己庚辛壬癸");  // the five from 丙 on are dragged
    const int cap = 40;
    Env env;
    QWidget window;
    window.resize(400, 800);
    auto* question = new chartkit::CaseTextField(env.ctx, {QStringLiteral("所问之事"), cap, 1, 20}, &window);
    auto* judgement = new chartkit::CaseTextField(env.ctx, {QStringLiteral("断语"), 500, 1, 50}, &window);
    question->setGeometry(0, 0, 400, 300);
    judgement->setGeometry(0, 400, 400, 300);
    window.show();
    QPlainTextEdit* from = judgement->editor();
    QPlainTextEdit* to = question->editor();
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        const QString before = distinct(cap - r.room, u'子');
        judgement->setText(judgementText);
        question->setText(before);
        from->setFocus();
        norvak::testing::selectText(from, 2, 5);
        const int at = int(before.size()) / 2;
        const norvak::testing::DragOutcome out = norvak::testing::dragSelection(from, to, at, r.proposed);
        EXPECT_EQ(question->text(), before.left(at) + judgementText.mid(2, r.kept) + before.mid(at));
        const bool moved = r.proposed == Qt::MoveAction;
        EXPECT_EQ(judgement->text(), moved ? judgementText.left(2) + judgementText.mid(2 + r.kept) : judgementText)
            << "the source loses what went in, and only on a move";
        EXPECT_EQ(out.action, r.reported);
        // A field without room turns the drag away while it hovers, as it refuses the drop; one with room
        // for part of the text answers a copy while it hovers.
        EXPECT_EQ(out.enterAccepted, r.kept > 0);
        EXPECT_EQ(out.moveAccepted, r.kept > 0);
        EXPECT_EQ(out.dropAccepted, r.kept > 0);
        EXPECT_EQ(out.hoverAction, r.kept == 0 ? Qt::IgnoreAction : r.kept < 5 ? Qt::CopyAction : r.proposed);
        if (moved && r.kept > 0 && r.kept < 5) {
            EXPECT_EQ(from->textCursor().selectedText(), judgementText.mid(2 + r.kept, 5 - r.kept))
                << "what stayed behind is still selected";
        }
        // 占问 shows every line of its text, with no scroll bar across its last one.
        QApplication::processEvents();
        EXPECT_FALSE(to->horizontalScrollBar()->isVisible());
        EXPECT_EQ(to->verticalScrollBar()->maximum(), 0);
    }

    // A character of two UTF-16 units that does not fit whole stays whole in the source.
    judgement->setText(QStringLiteral("😀吉"));
    question->setText(distinct(cap - 1, u'子'));
    norvak::testing::selectText(from, 0, 3);
    norvak::testing::dragSelection(from, to, 0, Qt::MoveAction);
    EXPECT_EQ(question->text(), distinct(cap - 1, u'子'));
    EXPECT_EQ(judgement->text(), QStringLiteral("😀吉"));

    // Lines move with their breaks, and what is left keeps its own.
    judgement->setText(QStringLiteral("一\n二\n三"));
    question->setText(distinct(cap - 3, u'子'));
    norvak::testing::selectText(from, 0, 5);
    norvak::testing::dragSelection(from, to, 0, Qt::MoveAction);
    EXPECT_EQ(question->text(), QStringLiteral("一\n二") + distinct(cap - 3, u'子'));
    EXPECT_EQ(judgement->text(), QStringLiteral("\n三"));
}

TEST(CaseTextField, TextDraggedOntoASingleLineFieldLeavesWhatItRefusesInTheSource) {
    // The single-line fields of the pages: a number of at most five digits (活时, 梅花's numbers) and a
    // capped text.
    struct Row {
        const char* what;
        QString before, dragged;
        bool digits;
        QString after;  // of the single-line field
    };
    const Row rows[] = {
        {"words onto a number", QStringLiteral("12"), QStringLiteral("用神旺相"), true, QStringLiteral("12")},
        {"a number onto a number with room", QStringLiteral("12"), QStringLiteral("345"), true, QStringLiteral("12345")},
        {"a number onto a number with room for two", QStringLiteral("123"), QStringLiteral("4567"), true,
         QStringLiteral("12345")},
        {"words onto a full text", QStringLiteral("甲乙丙丁戊"), QStringLiteral("用神"), false, QStringLiteral("甲乙丙丁戊")},
        {"words onto a text with room for one", QStringLiteral("甲乙丙丁"), QStringLiteral("用神"), false,
         QStringLiteral("甲乙丙丁用")},
    };
    Env env;
    QWidget window;
    window.resize(400, 800);
    auto* judgement = new chartkit::CaseTextField(env.ctx, {QStringLiteral("断语"), 500, 1, 50}, &window);
    auto* line = new QLineEdit(&window);
    judgement->setGeometry(0, 0, 400, 300);
    line->setGeometry(0, 400, 400, 40);
    line->setMaxLength(5);
    window.show();
    QPlainTextEdit* from = judgement->editor();
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        line->setValidator(r.digits ? new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,5}")), line)
                                    : nullptr);
        line->setText(r.before);
        judgement->setText(QStringLiteral("前") + r.dragged + QStringLiteral("后"));
        norvak::testing::selectText(from, 1, int(r.dragged.size()));
        const auto out = norvak::testing::dragSelectionTo(from, line, QPoint(line->width() - 4, line->height() / 2),
                                                          Qt::MoveAction);
        EXPECT_EQ(line->text(), r.after);
        const int taken = int(r.after.size() - r.before.size());
        EXPECT_EQ(judgement->text(), QStringLiteral("前") + r.dragged.mid(taken) + QStringLiteral("后"));
        // While the drag hovers, the field already answers what the drop will do.
        EXPECT_EQ(out.moveAccepted, taken > 0);
        EXPECT_EQ(out.hoverAction,
                  taken == 0 ? Qt::IgnoreAction : taken < r.dragged.size() ? Qt::CopyAction : Qt::MoveAction);
    }
}

TEST(CaseTextField, ADragFromAnotherProgramHearsWhileItHoversWhatTheDropWillTake) {
    // Another program deletes what it dragged when the field answers a move while the drag hovers, and
    // hears nothing from the drop itself; here "KEEPME" comes from such a program.
    struct Row {
        const char* what;
        bool multiLine;
        int room;  // characters the field can still take
        Qt::DropActions offered;
        QString taken;  // what goes in
        Qt::DropAction hover;  // the answer while the drag hovers
    };
    const Qt::DropActions either = Qt::CopyAction | Qt::MoveAction;
    const Row rows[] = {
        {"a multi-line field with room for all", true, 6, either, QStringLiteral("KEEPME"), Qt::MoveAction},
        {"a multi-line field with room for one", true, 1, either, QStringLiteral("K"), Qt::CopyAction},
        {"a full multi-line field", true, 0, either, QString(), Qt::IgnoreAction},
        {"room for one, and a text that may only be moved", true, 1, Qt::MoveAction, QString(), Qt::IgnoreAction},
        {"a single-line field with room for all", false, 9, either, QStringLiteral("KEEPME"), Qt::MoveAction},
        {"a single-line field with room for two", false, 2, either, QStringLiteral("KE"), Qt::CopyAction},
        {"a full single-line field", false, 0, either, QString(), Qt::IgnoreAction},
    };
    ui::guardLineEditDrops();
    Env env;
    QWidget window;
    window.resize(400, 600);
    auto* field = new chartkit::CaseTextField(env.ctx, {QStringLiteral("所问之事"), 40, 1, 20}, &window);
    auto* line = new QLineEdit(&window);
    field->setGeometry(0, 0, 400, 300);
    line->setGeometry(0, 400, 400, 40);
    line->setMaxLength(12);
    window.show();
    QMimeData data;
    data.setText(QStringLiteral("KEEPME"));
    // The other program's text crosses the display at each reading, and on a busy machine a later reading
    // can go unanswered and come back empty: the field goes by the reading that came.
    struct AnsweredOnce : QMimeData {
        mutable int readings = 0;
        QStringList formats() const override { return {QStringLiteral("text/plain")}; }
        QVariant retrieveData(const QString& type, QMetaType) const override {
            if (type != QLatin1String("text/plain") || readings++ > 0) return {};
            return QStringLiteral("KEEPME");
        }
    };
    for (const bool answeredOnce : {false, true})
        for (const Row& r : rows) {
            SCOPED_TRACE(std::string(r.what) + (answeredOnce ? ", its text read only once" : ""));
            AnsweredOnce once;
            const QMimeData* dragged = answeredOnce ? static_cast<const QMimeData*>(&once) : &data;
            QString before;
            norvak::testing::DragOutcome out;
            if (r.multiLine) {
                before = distinct(40 - r.room, u'子');
                field->setText(before);
                out = norvak::testing::dragFromElsewhere(field->editor()->viewport(), QPoint(5, 5), dragged, r.offered);
                EXPECT_EQ(field->text(), r.taken + before);
            } else {
                before = QString(12 - r.room, QChar(u'子'));
                line->setText(before);
                out = norvak::testing::dragFromElsewhere(line, QPoint(line->width() - 4, line->height() / 2), dragged,
                                                         r.offered);
                EXPECT_EQ(line->text(), before + r.taken);
            }
            EXPECT_EQ(out.enterAccepted, !r.taken.isEmpty());
            EXPECT_EQ(out.hoverAction, r.hover);
            EXPECT_EQ(out.action, r.hover) << "the drop says what the hover said";
        }
    // A drag the window is told of, as the window system tells it, crossing the multi-line field to the
    // single-line one: the text read as it entered the window goes in at the drop, with no reading anew
    // at each field it enters.
    {
        field->setText(QString());
        line->setText(QString());
        AnsweredOnce once;
        QWindow* shown = window.windowHandle();
        const QPoint overField = field->editor()->viewport()->mapTo(&window, QPoint(5, 5));
        const QPoint overLine = line->mapTo(&window, QPoint(line->width() - 4, line->height() / 2));
        QDragEnterEvent enter(overField, either, &once, Qt::LeftButton, {});
        QApplication::sendEvent(shown, &enter);
        QDragMoveEvent onField(overField, either, &once, Qt::LeftButton, {});
        QApplication::sendEvent(shown, &onField);
        EXPECT_TRUE(onField.isAccepted());
        QDragMoveEvent onLine(overLine, either, &once, Qt::LeftButton, {});
        QApplication::sendEvent(shown, &onLine);
        EXPECT_TRUE(onLine.isAccepted());
        QDropEvent dropped(overLine, either, &once, Qt::LeftButton, {});
        QApplication::sendEvent(shown, &dropped);
        EXPECT_TRUE(dropped.isAccepted());
        EXPECT_EQ(line->text(), QStringLiteral("KEEPME"));
        EXPECT_EQ(field->text(), QString());
    }
    // A check that turns the text away answers so while the drag hovers, and one that keeps part of it
    // answers a copy.
    line->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,5}")), line));
    line->setMaxLength(5);
    line->setText(QStringLiteral("12"));
    for (const auto& [dragged, hover] : {std::pair{QStringLiteral("用神"), Qt::IgnoreAction},
                                         std::pair{QStringLiteral("345678"), Qt::CopyAction},
                                         std::pair{QStringLiteral("34"), Qt::MoveAction}}) {
        SCOPED_TRACE(dragged.toStdString());
        QMimeData digits;
        digits.setText(dragged);
        const auto out = norvak::testing::dragFromElsewhere(line, QPoint(line->width() - 4, line->height() / 2),
                                                            &digits, either, false);
        EXPECT_EQ(out.hoverAction, hover);
        EXPECT_EQ(line->text(), QStringLiteral("12")) << "a hover changes nothing";
    }
}

TEST(CaseTextField, ADragOfTheSelectionEndsWithItsButtonPress) {
    // A field of one line, "KEEPME" selected and dragged off it with the first move. The drag ends (here at
    // once, as nothing on this platform takes drops); the field goes on as though the button were still
    // down, and nothing may start another drag until the button is pressed again.
    struct Field : ui::CappedTextEdit {
        using CappedTextEdit::CappedTextEdit;
        mutable int drags = 0;  // the field hands its selection to a drag and to nothing else here
        QMimeData* createMimeDataFromSelection() const override {
            ++drags;
            return CappedTextEdit::createMimeDataFromSelection();
        }
    };
    QWidget window;
    window.resize(400, 600);
    auto* field = new Field(500, &window);
    field->setGeometry(0, 300, 400, 36);
    window.show();
    QWidget* viewport = field->viewport();
    auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QMouseEvent e(type, at, viewport->mapTo(&window, at), viewport->mapToGlobal(at), button, buttons, {});
        QApplication::sendEvent(viewport, &e);
    };
    field->setPlainText(QStringLiteral("KEEPME 用神旺相"));
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        norvak::testing::selectText(field, 0, 6);
        QTextCursor middle(field->document());
        middle.setPosition(3);
        const QPoint onSelection = field->cursorRect(middle).center();
        send(QEvent::MouseButtonPress, onSelection, Qt::LeftButton, Qt::LeftButton);
        send(QEvent::MouseMove, onSelection - QPoint(0, 200), Qt::NoButton, Qt::LeftButton);
        EXPECT_EQ(field->drags, round);
        // The field's own timer, which scrolls while the pointer is outside, has several turns.
        QTest::qWait(450);
        EXPECT_EQ(field->drags, round) << "a drag started again after the first had ended";
        send(QEvent::MouseMove, onSelection - QPoint(0, 150), Qt::NoButton, Qt::LeftButton);
        EXPECT_EQ(field->drags, round);
        EXPECT_EQ(field->toPlainText(), QStringLiteral("KEEPME 用神旺相"));
        EXPECT_EQ(field->textCursor().selectedText(), QStringLiteral("KEEPME")) << "the selection stays as it was";
    }
}

TEST(ChartPageFrame, WorkbenchInATab) {
    Env env;
    QWidget page;
    std::string question = "旧问", judgement;
    chartkit::ChartPageFrame::Options o;
    o.title = QStringLiteral("六壬排盘");
    o.band = {180, QStringLiteral("paramPanel"), true};
    o.question = {QStringLiteral("所问之事"), 5, 1, 20};
    o.judgement = {QStringLiteral("背景,断语,反馈"), 8, 1, 50};
    auto* frame = new chartkit::ChartPageFrame(env.ctx, &page, o);
    frame->bindNotes(&question, &judgement);
    int saves = 0, copies = 0;
    frame->resultRow()->addWidget(new QWidget(frame->result()), 6);
    frame->resultRow()->addWidget(frame->notesColumn(160, 16, [&] { ++saves; }, [&] { ++copies; }), 4);
    page.resize(1280, 768);
    page.show();
    QApplication::processEvents();

    EXPECT_EQ(frame->titleBar(), nullptr);
    ASSERT_NE(frame->band(), nullptr);
    EXPECT_EQ(frame->band()->objectName(), QStringLiteral("paramPanel"));
    EXPECT_EQ(frame->band()->height(), ui::px(env.ctx, 180));
    // The prompt until a chart is shown, then the result; and back.
    EXPECT_TRUE(frame->prompt()->isVisible());
    EXPECT_EQ(frame->prompt()->text(), QStringLiteral("请选择参数后，点击立即排盘"));
    EXPECT_FALSE(frame->result()->isVisible());
    frame->showResult(true);
    EXPECT_TRUE(frame->result()->isVisible());
    EXPECT_FALSE(frame->prompt()->isVisible());
    frame->showResult(false);
    EXPECT_FALSE(frame->result()->isVisible());
    frame->showResult(true);

    // The fields show the bound texts, write them as they are edited and take a paste as far as their caps.
    EXPECT_EQ(frame->question()->text(), QStringLiteral("旧问"));
    EXPECT_EQ(frame->question()->editor()->placeholderText(), QStringLiteral("所问之事"));
    EXPECT_EQ(frame->judgement()->editor()->placeholderText(), QStringLiteral("背景,断语,反馈"));
    frame->question()->editor()->setPlainText(QStringLiteral("一二"));
    frame->question()->editor()->moveCursor(QTextCursor::End);
    QApplication::clipboard()->setText(QStringLiteral("三四五六七"));
    QTest::keyClick(frame->question()->editor(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(question, "一二三四五");
    QApplication::clipboard()->setText(QStringLiteral("一二三四五六七八九"));
    QTest::keyClick(frame->judgement()->editor(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(judgement, "一二三四五六七八");
    question = "重开之问";
    frame->showNotes();
    EXPECT_EQ(frame->question()->text(), QStringLiteral("重开之问"));
    // A stored text past the cap (a case written elsewhere) shows whole, and the bound text, which a save
    // sends, stays whole.
    question = "重开之问比此处所容更长";
    frame->showNotes();
    EXPECT_EQ(frame->question()->text(), QStringLiteral("重开之问比此处所容更长"));
    EXPECT_EQ(question, "重开之问比此处所容更长");
    QApplication::clipboard()->clear();
    page.findChild<ui::AppButton*>(QStringLiteral("saveButton"))->click();
    page.findChild<ui::AppButton*>(QStringLiteral("copyButton"))->click();
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(copies, 1);
}

// A chart taller (and wider) than the room under the band is scrolled to, its first and last rows whole,
// instead of being squeezed into the room.
TEST(ChartPageFrame, AWorkbenchChartLargerThanItsRoomScrolls) {
    Env env;
    QWidget page;
    chartkit::ChartPageFrame::Options o;
    o.band = {180, QStringLiteral("paramPanel"), false};
    auto* frame = new chartkit::ChartPageFrame(env.ctx, &page, o);
    auto* chart = new QWidget(frame->result());
    auto* rows = new QVBoxLayout(chart);
    QWidget* row[3];
    for (int i = 0; i < 3; ++i) {
        row[i] = new QWidget(chart);
        row[i]->setFixedSize(1100, 300);
        rows->addWidget(row[i]);
    }
    frame->resultRow()->addWidget(chart, 6);
    frame->resultRow()->addWidget(frame->notesColumn(160, 16, {}, {}), 4);
    frame->showResult(true);
    page.resize(1280, 768);
    page.show();
    QApplication::processEvents();
    ASSERT_NE(frame->scroll(), nullptr);
    EXPECT_EQ(frame->scroll()->widget(), frame->result());
    for (QWidget* r : {row[2], row[0]}) EXPECT_TRUE(norvak::testing::wholeOnceScrolledTo(r, &page));
    // A chart that fits shows no scroll bar.
    for (QWidget* r : row) r->setFixedSize(400, 100);
    QTest::qWait(50);
    EXPECT_FALSE(frame->scroll()->verticalScrollBar()->isVisible());
    EXPECT_FALSE(frame->scroll()->horizontalScrollBar()->isVisible());
}

TEST(ChartPageFrame, OnItsRoute) {
    for (auto kind : {chartkit::ChartPageFrame::Kind::Workbench, chartkit::ChartPageFrame::Kind::Scrolling}) {
        const bool workbench = kind == chartkit::ChartPageFrame::Kind::Workbench;
        SCOPED_TRACE(workbench ? "workbench" : "scrolling");
        Env env;
        QWidget page;
        int menus = 0;
        chartkit::ChartPageFrame::Options o;
        o.kind = kind;
        o.navigated = true;
        o.title = QStringLiteral("Norvak排盘 梅花排盘");
        o.menu = [&] { ++menus; };
        o.band = {210, QStringLiteral("paramBand"), false};
        o.routedBandHeight = 60;
        o.promptCoversResult = true;
        auto* frame = new chartkit::ChartPageFrame(env.ctx, &page, o);
        page.resize(1280, 768);
        page.show();
        QApplication::processEvents();
        ASSERT_NE(frame->titleBar(), nullptr);
        EXPECT_EQ(frame->titleBar()->titleLabel()->text(), QStringLiteral("Norvak排盘 梅花排盘"));
        frame->titleBar()->findChild<ui::AppButton*>(QStringLiteral("menuButton"))->click();
        EXPECT_EQ(menus, 1);
        // No band on the route; the chart shows at once.
        EXPECT_EQ(frame->band(), nullptr);
        EXPECT_EQ(page.findChild<QWidget*>(QStringLiteral("paramBand")), nullptr);
        EXPECT_TRUE(frame->resultShown());
        EXPECT_TRUE(frame->result()->isVisible());
        if (workbench) {
            EXPECT_FALSE(frame->prompt()->isVisible());
            EXPECT_EQ(frame->resultRow()->contentsMargins().left(), ui::px(env.ctx, 60));
        } else {
            ASSERT_NE(frame->scroll(), nullptr);
            EXPECT_EQ(frame->scroll()->widget(), frame->result());
            EXPECT_EQ(frame->prompt(), nullptr);
        }
    }
}
