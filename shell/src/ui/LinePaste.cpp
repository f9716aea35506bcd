#include <QClipboard>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>

#include "shell/ui/TextCap.h"

namespace norvak::ui {

namespace {

// A single-line field reads only the plain text of what it pastes, so rich text alone brought nothing,
// and an empty clipboard took the selected text away. Its pastes come through here first and follow the
// multi-line fields' rule: what `insertableText` reads goes in, through the field's own insertion, so the
// cap and the check treat it as they treat typed or pasted plain text; nothing to paste changes nothing.
class LineEditPastes final : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* target, QEvent* event) override {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::MouseButtonRelease:
        case QEvent::ContextMenu:
            break;
        default:
            return false;
        }
        auto* field = qobject_cast<QLineEdit*>(target);
        if (!field || field->isReadOnly()) return false;
        if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            if (!key->matches(QKeySequence::Paste)) return false;
            // ctrl+shift+Insert pastes the selection where there is one, as the field itself would.
            const bool selection = key->key() == Qt::Key_Insert &&
                                   key->modifiers() == (Qt::ControlModifier | Qt::ShiftModifier) &&
                                   QGuiApplication::clipboard()->supportsSelection();
            key->accept();
            return paste(field, selection ? QClipboard::Selection : QClipboard::Clipboard, false);
        }
        if (event->type() == QEvent::MouseButtonRelease) {
            // The press has put the caret where the button went down; the release pastes the selection.
            auto* release = static_cast<QMouseEvent*>(event);
            if (release->button() != Qt::MiddleButton || !QGuiApplication::clipboard()->supportsSelection()) return false;
            return paste(field, QClipboard::Selection, true);
        }
        if (field->contextMenuPolicy() != Qt::DefaultContextMenu) return false;
        showMenu(field, static_cast<QContextMenuEvent*>(event));
        return true;
    }

private:
    // Pastes the text that `mode` holds into `field` where the field's own paste would not take it, and
    // says whether it did the paste's work: plain text is left to the field, which makes its paste a step
    // of its own for undo. A paste by key or menu takes the place of the selection, one `atPointer` (the
    // middle button) goes in where the button went down and leaves the selection as the field does.
    static bool paste(QLineEdit* field, QClipboard::Mode mode, bool atPointer) {
        const QMimeData* data = QGuiApplication::clipboard()->mimeData(mode);
        const QString text = insertableText(data);
        // The field's own paste by key or menu would put nothing in the place of the selection.
        if (text.isEmpty()) return !atPointer;
        if (data->hasText()) return false;
        if (atPointer) field->deselect();
        field->insert(text);
        return true;
    }

    // The field's own menu, whose 粘贴 is there whenever the clipboard holds text to paste and pastes it.
    static void showMenu(QLineEdit* field, QContextMenuEvent* event) {
        QMenu* menu = field->createStandardContextMenu();
        menu->setAttribute(Qt::WA_DeleteOnClose);
        for (QAction* action : menu->actions()) {
            // The entry is known by what it does, whatever the language of its text; the field has tied it
            // to its paste by name or, in other versions, by member.
            if (!disconnect(action, SIGNAL(triggered()), field, SLOT(paste())) &&
                !disconnect(action, &QAction::triggered, field, &QLineEdit::paste))
                continue;
            action->setEnabled(!insertableText(QGuiApplication::clipboard()->mimeData()).isEmpty());
            QPointer<QLineEdit> into(field);
            connect(action, &QAction::triggered, field, [into] {
                if (into && !into->isReadOnly() && !paste(into, QClipboard::Clipboard, false)) into->paste();
            });
        }
        menu->popup(event->globalPos());
        event->accept();
    }
};

}  // namespace

void guardLineEditPastes() {
    QCoreApplication* app = QCoreApplication::instance();
    const QString name = QStringLiteral("lineEditPastes");
    if (!app || app->findChild<QObject*>(name, Qt::FindDirectChildrenOnly)) return;
    auto* guard = new LineEditPastes(app);
    guard->setObjectName(name);
    app->installEventFilter(guard);
}

}  // namespace norvak::ui
