#pragma once
// Which texts of a window are drawn in less room than they need: a label narrower or lower than its text,
// a label whose text reaches beyond a widget it sits in, a radio row narrower than its label. Every
// picture a test takes of a screen is checked with it, as is every stop of the display walk.
#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QFontMetrics>
#include <QLabel>
#include <QStringList>
#include <QStyle>
#include <QTextDocument>

#include "shell/ui/UiKit.h"

namespace norvak::testing {

inline QString plainText(const QLabel* l) {
    QString text = l->text();
    if (Qt::mightBeRichText(text)) {
        QTextDocument doc;
        doc.setHtml(text);
        text = doc.toPlainText();
    }
    return text;
}

// The room a text in `font` needs. Across, the full advance of its widest line; up and down, whole lines
// above the last and the ink of the text (a CJK line box is taller than its glyphs, and a label may be as
// low as the ink). A text wrapped at `wrapWidth` (0: not wrapped) needs the height of its text broken there.
inline QSize neededRoom(const QFont& font, const QString& text, int wrapWidth = 0) {
    const QFontMetrics fm(font);
    const QStringList lines = text.split(QLatin1Char('\n'));
    const int ink = fm.tightBoundingRect(text).height();
    if (wrapWidth > 0) {
        const int h = fm.boundingRect(QRect(0, 0, wrapWidth, 100000), Qt::TextWordWrap, text).height();
        return {wrapWidth, std::max(ink, h - fm.lineSpacing() + ink)};
    }
    int width = 0;
    for (const QString& line : lines) width = std::max(width, fm.horizontalAdvance(line));
    return {width, int(lines.size() - 1) * fm.lineSpacing() + ink};
}

// The room the text of `l` needs inside its contents rectangle; a word-wrapped label breaks it at its own
// width.
inline QSize neededRoom(const QLabel* l, const QString& text) {
    return neededRoom(l->font(), text, l->wordWrap() ? l->contentsRect().width() : 0);
}

// The part of `w` (in its own coordinates) that its ancestors up to `root` leave visible. Content that
// a scroll area's viewport cuts is scrolled away, not clipped, and counts as visible.
inline QRect unclippedPart(const QWidget* w, const QWidget* root) {
    QRect visible = w->rect();
    for (const QWidget* p = w->parentWidget(); p; p = p->parentWidget()) {
        if (auto* area = qobject_cast<const QAbstractScrollArea*>(p->parentWidget()); area && area->viewport() == p) break;
        visible &= QRect(w->mapFrom(p, QPoint(0, 0)), p->size());
        if (p == root) break;
    }
    return visible;
}

// The texts of the labels and radio rows under `root` that are drawn in less room than they need, each
// followed by its room and its need.
inline QStringList cutTexts(QWidget* root) {
    QStringList cut;
    for (QLabel* l : root->findChildren<QLabel*>()) {
        if (!l->isVisibleTo(root) || l->text().isEmpty() || l->objectName() == QLatin1String("Toast")) continue;
        const QString text = plainText(l);
        if (text.trimmed().isEmpty()) continue;
        const QSize need = neededRoom(l, text);
        const QRect room = l->contentsRect();
        if (room.width() < need.width() || room.height() < need.height()) {
            cut << text + QStringLiteral("  ⟨%1×%2 for %3×%4⟩").arg(room.width()).arg(room.height()).arg(need.width()).arg(need.height());
            continue;
        }
        // Where the label's alignment puts its text, that place must lie inside what its ancestors show.
        const QRect placed = QStyle::alignedRect(l->layoutDirection(), QFlag(int(l->alignment())), need, room);
        const QRect shown = unclippedPart(l, root);
        if (!shown.contains(placed))
            cut << text + QStringLiteral("  ⟨at %1,%2 %3×%4, shown %5,%6 %7×%8⟩")
                              .arg(placed.x()).arg(placed.y()).arg(placed.width()).arg(placed.height())
                              .arg(shown.x()).arg(shown.y()).arg(shown.width()).arg(shown.height());
    }
    for (ui::RadioRow* r : root->findChildren<ui::RadioRow*>())
        if (r->isVisibleTo(root) && r->width() < r->sizeHint().width())
            cut << r->options().label;
    return cut;
}

// A picture of `w` (`name`) shows every text whole.
inline void expectWholeTexts(QWidget* w, const QString& name) {
    const QStringList cut = cutTexts(w);
    EXPECT_TRUE(cut.isEmpty()) << name.toStdString() << ": texts cut: " << cut.join(QStringLiteral(" | ")).toStdString();
}

}  // namespace norvak::testing
