// Pastes into single-line fields follow the multi-line fields' rule: rich text alone brings the text it
// shows, by key and by the field's menu, and the field's cap and check take it as they take plain text.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QRegularExpressionValidator>
#include <QTest>

#include "shell/ui/TextCap.h"

using namespace norvak;

namespace {

enum class Way { Keys, Menu };

// A field as a page builds one: its text, the caret or a selection in it, its cap and its check.
struct FieldSetup {
    QString text;
    int selectFrom = -1, selectLength = 0;  // no selection: the caret at the end
    int maxLength = 32767;
    bool digitsOnly = false;
};

void setUp(QLineEdit* field, const FieldSetup& s) {
    field->setValidator(s.digitsOnly ? new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), field)
                                     : nullptr);
    field->setMaxLength(s.maxLength);
    field->setText(s.text);
    if (s.selectFrom >= 0) field->setSelection(s.selectFrom, s.selectLength);
    else field->end(false);
}

void offer(QMimeData* data) { QGuiApplication::clipboard()->setMimeData(data); }
QMimeData* plain(const QString& text) {
    auto* d = new QMimeData;
    d->setText(text);
    return d;
}
QMimeData* richAlone(const QString& html) {
    auto* d = new QMimeData;
    d->setHtml(html);
    return d;
}

QMenu* shownMenuOf(QWidget* w) {
    for (auto* m : w->findChildren<QMenu*>())
        if (m->isVisible()) return m;
    return nullptr;
}

// The field's own menu as a right click opens it, and its 粘贴 (after 撤销, 重做, a line, 剪切 and 复制).
QAction* openMenuPaste(QLineEdit* field, QMenu** menu) {
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(4, 4), field->mapToGlobal(QPoint(4, 4)));
    QApplication::sendEvent(field, &event);
    *menu = shownMenuOf(field);
    return *menu ? (*menu)->actions().value(5) : nullptr;
}

// Pastes what the clipboard holds into `field` the way named; says whether the menu offered 粘贴.
bool pasteBy(Way way, QLineEdit* field) {
    field->setFocus();
    if (way == Way::Keys) {
        QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
        return true;
    }
    QMenu* menu = nullptr;
    QAction* paste = openMenuPaste(field, &menu);
    EXPECT_TRUE(menu && paste);
    if (!menu || !paste) return false;
    const bool enabled = paste->isEnabled();
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(paste).center());
    if (menu->isVisible()) menu->close();
    return enabled;
}

class LinePaste : public ::testing::Test {
protected:
    void SetUp() override {
        ui::guardLineEditPastes();
        window.resize(400, 200);
        field = new QLineEdit(&window);
        field->setGeometry(10, 10, 300, 40);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    void TearDown() override { QGuiApplication::clipboard()->clear(); }
    QWidget window;
    QLineEdit* field = nullptr;
};

}  // namespace

// Rich text alone puts in what plain text of the text it shows would: at the caret, in the place of a
// selection, as much as the cap lets in, nothing that the check turns down. By ctrl+V and by the menu,
// whose 粘贴 is offered for it; undo takes the paste back.
TEST_F(LinePaste, RichTextAlonePastesAsThePlainTextItShows) {
    struct Row {
        const char* what;
        FieldSetup field;
        QString shown;  // the text the rich text shows
        QString html;
        QString after;
    };
    const Row rows[] = {
        {"at the caret", {QStringLiteral("问事")}, QStringLiteral("富文本"), QStringLiteral("<b>富文本</b>"),
         QStringLiteral("问事富文本")},
        {"in the place of a selection", {QStringLiteral("问X事"), 1, 1}, QStringLiteral("富文本"),
         QStringLiteral("<p><i>富</i>文本</p>"), QStringLiteral("问富文本事")},
        {"cut at the cap", {QStringLiteral("问事"), -1, 0, 4}, QStringLiteral("富文本"), QStringLiteral("<b>富文本</b>"),
         QStringLiteral("问事富文")},
        {"a full field", {QStringLiteral("问事"), -1, 0, 2}, QStringLiteral("富"), QStringLiteral("<b>富</b>"),
         QStringLiteral("问事")},
        {"digits the check lets in", {QStringLiteral("98"), -1, 0, 4, true}, QStringLiteral("12"),
         QStringLiteral("<b>12</b>"), QStringLiteral("9812")},
        {"letters the check turns down", {QStringLiteral("98"), -1, 0, 4, true}, QStringLiteral("ab"),
         QStringLiteral("<b>ab</b>"), QStringLiteral("98")},
        {"markup and entities", {QString()}, QStringLiteral("a<b>&c"), QStringLiteral("<span>a&lt;b&gt;&amp;c</span>"),
         QStringLiteral("a<b>&c")},
    };
    for (const Row& r : rows)
        for (Way way : {Way::Keys, Way::Menu}) {
            SCOPED_TRACE(std::string(r.what) + (way == Way::Keys ? ", ctrl+V" : ", menu"));
            // The plain text that the rich text shows, pasted the field's own way, is the measure.
            setUp(field, r.field);
            offer(plain(r.shown));
            EXPECT_TRUE(pasteBy(way, field));
            ASSERT_EQ(field->text(), r.after) << "plain text";
            const int caret = field->cursorPosition();

            setUp(field, r.field);
            offer(richAlone(r.html));
            EXPECT_TRUE(pasteBy(way, field)) << "粘贴 not offered for rich text";
            EXPECT_EQ(field->text(), r.after);
            EXPECT_EQ(field->cursorPosition(), caret);
            field->undo();
            EXPECT_EQ(field->text(), r.field.text);
        }
}

// Nothing to paste (a clipboard without a format, a picture, empty rich text) changes nothing: the
// selected text stays, and the menu does not offer 粘贴. A read-only field takes no paste at all.
TEST_F(LinePaste, NothingToPasteLeavesTheFieldAsItWas) {
    auto picture = [] {
        auto* d = new QMimeData;
        d->setImageData(QImage(4, 4, QImage::Format_RGB32));
        return d;
    };
    const struct {
        const char* what;
        std::function<QMimeData*()> data;
    } clipboards[] = {
        {"no format", [] { return new QMimeData; }},
        {"a picture", picture},
        {"rich text of a picture", [] { return richAlone(QStringLiteral("<img src=\"x.png\">")); }},
    };
    for (const auto& c : clipboards)
        for (Way way : {Way::Keys, Way::Menu}) {
            SCOPED_TRACE(std::string(c.what) + (way == Way::Keys ? ", ctrl+V" : ", menu"));
            setUp(field, {QStringLiteral("问事"), 0, 1});
            offer(c.data());
            const bool offered = pasteBy(way, field);
            if (way == Way::Menu) {
                EXPECT_FALSE(offered);
            }
            EXPECT_EQ(field->text(), QStringLiteral("问事"));
            EXPECT_EQ(field->selectedText(), QStringLiteral("问"));
        }

    setUp(field, {QStringLiteral("问事")});
    field->setReadOnly(true);
    offer(richAlone(QStringLiteral("<b>富</b>")));
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(field->text(), QStringLiteral("问事"));
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(4, 4), field->mapToGlobal(QPoint(4, 4)));
    QApplication::sendEvent(field, &event);
    QMenu* menu = shownMenuOf(field);
    ASSERT_TRUE(menu);
    for (QAction* a : menu->actions()) EXPECT_FALSE(a->text().startsWith(QLineEdit::tr("&Paste"))) << a->text().toStdString();
    menu->close();
}
