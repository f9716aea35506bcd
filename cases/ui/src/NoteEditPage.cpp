/*
 * Edits one note as two text fields that grow with their text, under a bar with a save button. The
 * page sends nothing itself: it gives chartkit::CaseSaveFlow callbacks that read, write and check
 * the fields and take the id of a new note, and the save button just starts the flow. fields_
 * tells the flow which case is edited and where it stands in the list, so it is filled before the
 * flow is built. A page opened with an id has the flow reopen that note; one without an id starts
 * empty and goes on as an edit of the note it created.
 */
#include "cases_ui/NoteEditPage.h"

#include <algorithm>
#include <cmath>

#include <QDateTime>
#include <QEvent>
#include <QLabel>
#include <QScrollArea>
#include <QTextDocument>
#include <QVBoxLayout>

#include "cases/BijiController.h"
#include "shell/AppContext.h"
#include "shell/Theme.h"
#include "shell/ui/CaretInView.h"
#include "shell/ui/FormHelpers.h"
#include "shell/ui/Overlays.h"
#include "shell/ui/TextCap.h"
#include "shell/ui/UiKit.h"

namespace norvak::cases {

// The record note_ starts from. applyLoaded() replaces it whole, while noteCreated() writes the
// id, texts and creation time over it and keeps the rest.
records::CaseRecord placeholderNoteRecord() {
    records::CaseRecord r;
    r.pageNo = 1;
    r.pageSize = 10;
    r.dataType = records::kNoteCode;
    r.isFlag = 2;
    return r;
}

// --- NoteField ---------------------------------------------------------------------------------------

NoteField::NoteField(AppContext& ctx, const QString& caption, int minLines, int maxLines, int maxLength,
                     QWidget* parent)
    : QWidget(parent), ctx_(ctx), minLines_(minLines), maxLines_(maxLines) {
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(ui::px(ctx, 6));
    caption_ = new QLabel(caption, this);
    caption_->setFont(ui::uiFont(ctx, 14));
    editor_ = new ui::CappedTextEdit(maxLength, this);
    editor_->setObjectName(caption);
    editor_->setFont(ui::uiFont(ctx, 16));
    // Tab moves to the next field instead of typing a tab character into the text.
    editor_->setTabChangesFocus(true);
    editor_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The editor's focus and resize events reach eventFilter() this way; without it the outline
    // and caption would not follow the focus.
    editor_->installEventFilter(this);
    ui::keepCaretInView(editor_);
    // Given as a function because the sheet depends on the theme, the scale and the focus at the
    // moment it is built.
    ui::setScaledStyleSheet(editor_, ctx, [this] { return editorSheet(); });
    col->addWidget(caption_);
    col->addWidget(editor_);
    // Also fires when the page sets the text itself, so a loaded note gets its height without a
    // further call.
    connect(editor_, &QPlainTextEdit::textChanged, this, [this] { fit(); });
    ui::onScreenFactorsChanged(this, ctx_, [this] { fit(); });
    paintCaption();
    fit();
}

// Only watches: the base class's result is returned, so the editor still handles these events
// itself.
bool NoteField::eventFilter(QObject* watched, QEvent* event) {
    if (watched == editor_) {
        if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
            paintCaption();
            editor_->setStyleSheet(editorSheet());
        } else if (event->type() == QEvent::Resize) {
            // A new width wraps the text differently. The height set by fit() comes back here as
            // another resize, which ends at the comparison in fit().
            fit();
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Outlined in the subtle colour, in the primary colour (and thicker) while the field has the keyboard.
QString NoteField::editorSheet() const {
    const AppTheme& t = ctx_.theme();
    const bool focus = editor_->hasFocus();
    // The first arg() call fills %1 and %2 together and each later one fills the lowest marker
    // left, so the calls must keep this order: border width, border colour, radius, then vertical
    // and horizontal padding.
    return QStringLiteral("QPlainTextEdit{background:%1;color:%2;border:%3px solid %4;border-radius:%5px;"
                          "padding:%6px %7px;}")
        .arg(t.scheme.primaryContainer.name(), ui::themeTextColor(t).name())
        .arg(focus ? 2 : 1)
        .arg((focus ? t.scheme.primary : ui::themeSubtleTextColor(t)).name())
        .arg(ui::px(ctx_, 4))
        .arg(ui::px(ctx_, 8))
        .arg(ui::px(ctx_, 10));
}

// Uses the same focus test as editorSheet(), so caption and outline change colour together.
void NoteField::paintCaption() {
    const AppTheme& t = ctx_.theme();
    caption_->setStyleSheet(QStringLiteral("color:%1;").arg(
        (editor_->hasFocus() ? t.scheme.primary : ui::themeSubtleTextColor(t)).name()));
}

// The field is as tall as its wrapped text, within its line bounds.
void NoteField::fit() {
    const QFontMetrics fm(editor_->font());
    const double margin = editor_->document()->documentMargin();
    // The document margin lies inside the viewport on both sides, so it comes off twice. The floor
    // of 1 keeps the width usable while the editor is still narrower than its margins.
    const int width = std::max(1, editor_->viewport()->width() - int(2 * margin));
    const QString text = editor_->toPlainText();
    int lines = 1;
    if (!text.isEmpty()) {
        // The rectangle is 1048576 high so that height never limits the measuring; the width alone
        // decides where lines break.
        const QRect r = fm.boundingRect(QRect(0, 0, width, 1 << 20), Qt::TextWrapAnywhere, text);
        // Rounded up so that a partly filled line counts: a height of 58 at a line spacing of 20
        // gives 2.9, so 3 lines.
        lines = std::max(1, int(std::ceil(double(r.height()) / fm.lineSpacing())));
        // A final newline puts the caret on an empty line below the text, and that line needs room
        // too.
        if (text.endsWith(QLatin1Char('\n'))) ++lines;
    }
    // Past maxLines_ the field stops growing and scrolls: 30 lines in the content field show as
    // 25. std::clamp needs minLines_ to be no larger than maxLines_.
    shownLines_ = std::clamp(lines, minLines_, maxLines_);
    const QMargins frame = editor_->contentsMargins();
    // For 3 lines of 20, a document margin of 4, a frame of 1 above and below and a scaled
    // allowance of 4, this is 60 + 8 + 2 + 4 = 74.
    const int h = shownLines_ * fm.lineSpacing() + int(2 * margin) + frame.top() + frame.bottom() + ui::px(ctx_, 4);
    // Setting the height only when it differs ends the round of resize event and refit.
    if (editor_->height() != h) editor_->setFixedHeight(h);
}

// --- NoteEditPage -------------------------------------------------------------------------------------

NoteEditPage::NoteEditPage(AppContext& ctx, const RouteArgs& args, BijiController* cases, QWidget* parent)
    : QWidget(parent), ctx_(ctx), cases_(cases), note_(placeholderNoteRecord()) {
    setObjectName(QStringLiteral("NoteEditPage"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    // ctx is captured by reference, so the context has to outlive the page.
    auto* bar = new ui::TitleBar(ctx, QString(), [&ctx] { ui::popCurrentRoute(ctx); }, this);
    auto* save = ui::AppButton::withText(QStringLiteral("保存"), ui::uiFont(ctx, 16), ctx.theme().scheme.primary,
                                         [this] { saveNote(); }, bar);
    save->setObjectName(QStringLiteral("saveButton"));
    save->setMinimumSize(ui::px(ctx, 64), ui::px(ctx, 40));
    bar->addTrailing(save);
    col->addWidget(bar);

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    // Lets the area take the viewport's width, so the fields wrap to it; with the horizontal bar
    // off, wider content could not be reached.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Made without a parent because scroll->setWidget() below takes ownership of it.
    auto* area = new QWidget;
    area->setObjectName(QStringLiteral("noteArea"));
    auto* fields = new QVBoxLayout(area);
    fields->setContentsMargins(ui::px(ctx, 24), ui::px(ctx, 16), ui::px(ctx, 24), ui::px(ctx, 24));
    fields->setSpacing(ui::px(ctx, 20));
    title_ = new NoteField(ctx, QStringLiteral("标题"), 1, 3, kTitleMaxLength, area);
    content_ = new NoteField(ctx, QStringLiteral("内容"), 1, 25, kContentMaxLength, area);
    fields->addWidget(title_);
    fields->addWidget(content_);
    // Takes up the spare height, so short fields stay at the top.
    fields->addStretch(1);
    scroll->setWidget(area);
    col->addWidget(scroll, 1);
    ui::dismissKeyboardOnTap(this);

    const auto a = DetailPageArgs::fromJson(args);
    fields_.caseId = a.id;
    fields_.caseListIndex = a.index;
    // A note with an id was opened from the case list: its entry there is the one an update replaces.
    fields_.isNavigated = a.id != 0;
    chartkit::CaseSaveFlow::Method method;
    method.dataType = records::kNoteCode;
    // What the flow calls question and judgement are a note's title and content, stored in the
    // record as wenShi and duanYu.
    method.question = [this] { return title_->text().toStdString(); };
    method.judgement = [this] { return content_->text().toStdString(); };
    method.created = [this](std::int64_t id) { noteCreated(id); };
    method.showTexts = [this](const std::string& title, const std::string& content) {
        // Only a changed text is put back, so the caret of a field being edited stays where it is.
        if (title_->text().toStdString() != title) title_->editor()->setPlainText(QString::fromStdString(title));
        if (content_->text().toStdString() != content) content_->editor()->setPlainText(QString::fromStdString(content));
    };
    // Only the empty text counts as empty: a title of spaces is a title.
    method.canSend = [this] {
        // The title is tested first, so with both fields empty just the title's message is shown.
        const QString empty = title_->text().isEmpty()     ? QStringLiteral("标题不能为空")
                              : content_->text().isEmpty() ? QStringLiteral("内容不能为空")
                                                           : QString();
        if (!empty.isEmpty()) ui::showToast(this, empty, kToastMs);
        return empty.isEmpty();
    };
    method.questionName = QStringLiteral("标题");
    method.judgementName = QStringLiteral("内容");
    method.toastMs = kToastMs;
    // Built after title_ and content_ exist, since the callbacks use them; method is moved from
    // and must not be used afterwards.
    flow_ = new chartkit::CaseSaveFlow(this, ctx, fields_, cases, std::move(method));
    // A note has no chart to recast: it is always taken whole.
    if (fields_.caseId != 0)
        flow_->reopen(
            [this](const records::CaseRecord& r) {
                applyLoaded(r);
                return std::optional<std::string>();
            },
            {});
}

// Overwrites whatever the fields hold with the loaded texts, and each field refits itself through
// textChanged.
void NoteEditPage::applyLoaded(const records::CaseRecord& record) {
    note_ = record;
    title_->editor()->setPlainText(QString::fromStdString(record.wenShi));
    content_->editor()->setPlainText(QString::fromStdString(record.duanYu));
}

void NoteEditPage::saveNote() { flow_->save(); }

void NoteEditPage::noteCreated(std::int64_t caseId) {
    note_.caseId = caseId;
    note_.wenShi = title_->text().toStdString();
    note_.duanYu = content_->text().toStdString();
    // Taken from this device's clock, since the callback brings nothing but the id.
    note_.createdTm = QDateTime::currentMSecsSinceEpoch();
    // The save flow has listed it at the top (also when this page closes before the answer); from now on
    // the page edits the note it created.
    fields_.isNavigated = true;
    fields_.caseListIndex = 0;
    // Copied last, once note_ holds the new id, texts and time.
    fields_.openedCase = note_;
}

}  // namespace norvak::cases
