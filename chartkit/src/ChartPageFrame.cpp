#include "chartkit/ChartPageFrame.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "chartkit/ChartMenu.h"
#include "chartkit/PageParts.h"
#include "shell/AppContext.h"
#include "shell/Theme.h"
#include "shell/ui/UiKit.h"

namespace norvak::chartkit {

namespace {

QScrollArea* verticalScroll(QWidget* parent) {
    auto* scroll = new QScrollArea(parent);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    return scroll;
}

// The result area of a workbench page fills the space under the band, and scrolls (either way) when the
// chart in it needs more than that: a window at its smallest, with every optional line of a chart shown,
// must not cut the chart's outer rows.
QScrollArea* resultScroll(QWidget* parent) {
    auto* scroll = verticalScroll(parent);
    scroll->setObjectName(QStringLiteral("resultScroll"));
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    return scroll;
}

}  // namespace

ChartPageFrame::ChartPageFrame(AppContext& ctx, QWidget* page, Options options)
    : QObject(page), ctx_(ctx), page_(page), o_(std::move(options)) {
    const AppTheme& t = ctx_.theme();
    ui::fillBackground(page_, ui::themePageColor(t));
    auto* col = column_ = new QVBoxLayout(page_);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    if (o_.navigated) {
        titleBar_ = chartTitleBar(ctx_, o_.title, page_);
        if (o_.menu) titleBar_->addTrailing(chartMenuButton(ctx_, t.appBarForeground, o_.menu, titleBar_));
        col->addWidget(titleBar_);
    }
    if (o_.kind == Kind::Workbench)
        buildWorkbench(col);
    else
        buildScrolling(col);

    // The line stands in a strip whose layout holds its margins: the style sheet that colours the label
    // drops the label's own contents margins (which put the reason at the window's edge), and the
    // window's scaling follows layouts.
    refusalStrip_ = new QWidget(page_);
    refusalStrip_->setObjectName(QStringLiteral("caseRefusalStrip"));
    const QColor ground = o_.kind == Kind::Workbench ? t.scheme.primaryContainer : ui::themePageColor(t);
    ui::fillBackground(refusalStrip_, ground);
    auto* strip = new QHBoxLayout(refusalStrip_);
    // In line with the texts under it: a workbench page on its route keeps free space on either side.
    const double side = 16 + (o_.kind == Kind::Workbench && o_.navigated ? 60 : 0);
    strip->setContentsMargins(ui::px(ctx_, side), ui::px(ctx_, 10), ui::px(ctx_, side), ui::px(ctx_, 10));
    refusalLine_ = new QLabel(refusalStrip_);
    refusalLine_->setObjectName(QStringLiteral("caseRefusalLine"));
    refusalLine_->setWordWrap(true);
    refusalLine_->setFont(ui::uiFont(ctx_, 16));
    refusalLine_->setStyleSheet(QStringLiteral("color:%1").arg(t.scheme.error.name()));
    ui::fillBackground(refusalLine_, ground);
    strip->addWidget(refusalLine_);
    refusalStrip_->hide();
    QWidget* under = o_.kind == Kind::Workbench ? body_ : static_cast<QWidget*>(scroll_);
    col->insertWidget(col->indexOf(under), refusalStrip_);

    const CaseTextField::Look look =
        o_.kind == Kind::Workbench ? CaseTextField::Look::Grey : CaseTextField::Look::Card;
    auto field = [&](const NotesFieldLimits& limits, const char* name) {
        auto* f = new CaseTextField(ctx_, {limits.label, limits.maxLength, limits.minLines, limits.maxLines, look}, result_);
        f->setObjectName(QString::fromLatin1(name));
        return f;
    };
    question_ = field(o_.question, "questionField");
    judgement_ = field(o_.judgement, "judgementField");
    connect(question_, &CaseTextField::textChanged, this, [this](const QString& text) {
        if (questionText_) *questionText_ = text.toStdString();
    });
    connect(judgement_, &CaseTextField::textChanged, this, [this](const QString& text) {
        if (judgementText_) *judgementText_ = text.toStdString();
    });
}

void ChartPageFrame::buildWorkbench(QVBoxLayout* col) {
    const AppTheme& t = ctx_.theme();
    if (o_.navigated) {
        if (o_.routedBandHeight > 0) {
            auto* blank = new QWidget(page_);
            ui::fillBackground(blank, t.scheme.primaryContainer);
            blank->setFixedHeight(ui::px(ctx_, o_.routedBandHeight));
            col->addWidget(blank);
        }
    } else if (o_.band.height > 0) {
        band_ = new QWidget(page_);
        band_->setObjectName(o_.band.objectName);
        band_->setFixedHeight(ui::px(ctx_, o_.band.height));
        col->addWidget(band_);
        if (o_.band.ruleBelow) {
            auto* line = new QWidget(page_);
            line->setFixedHeight(std::max(1, ui::px(ctx_, 1)));
            ui::fillBackground(line, ui::themeLineColor(t));
            col->addWidget(line);
        }
    }
    auto* body = body_ = new QWidget(page_);
    stack_ = new QStackedLayout(body);
    // Under an opaque prompt the result stays laid out: showing a hidden area lays out its whole tree again.
    stack_->setStackingMode(o_.promptCoversResult ? QStackedLayout::StackAll : QStackedLayout::StackOne);
    prompt_ = new QLabel(QStringLiteral("请选择参数后，点击立即排盘"), body);
    prompt_->setObjectName(QStringLiteral("hint"));
    prompt_->setAlignment(Qt::AlignCenter);
    prompt_->setFont(ui::uiFont(ctx_, 16));
    prompt_->setAutoFillBackground(true);
    QPalette pp = prompt_->palette();
    pp.setColor(QPalette::Window, ui::themePageColor(t));
    pp.setColor(QPalette::WindowText, ui::kGrey);
    prompt_->setPalette(pp);
    scroll_ = resultScroll(body);
    result_ = new QWidget;
    result_->setObjectName(QStringLiteral("resultArea"));
    ui::fillBackground(result_, t.scheme.primaryContainer);
    scroll_->setWidget(result_);
    resultRow_ = new QHBoxLayout(result_);
    // On its route the page has free space on either side of the chart.
    const int side = o_.navigated ? ui::px(ctx_, 60) : 0;
    resultRow_->setContentsMargins(side, 0, side, 0);
    resultRow_->setSpacing(0);
    stack_->addWidget(scroll_);
    stack_->addWidget(prompt_);
    col->addWidget(body, 1);
    showResult(o_.navigated);
    // The page itself holds the first focus, so that no field is focused before the user picks it.
    page_->setFocusPolicy(Qt::StrongFocus);
    page_->setFocus(Qt::OtherFocusReason);
}

void ChartPageFrame::buildScrolling(QVBoxLayout* col) {
    scroll_ = verticalScroll(page_);
    col->addWidget(scroll_, 1);
    result_ = new QWidget;
    result_->setObjectName(QStringLiteral("chartArea"));
    ui::fillBackground(result_, ui::themePageColor(ctx_.theme()));
    scroll_->setWidget(result_);
    resultShown_ = true;
}

void ChartPageFrame::showResult(bool shown) {
    resultShown_ = shown || o_.kind == Kind::Scrolling;
    if (!stack_) return;
    stack_->setCurrentWidget(resultShown_ ? static_cast<QWidget*>(scroll_) : static_cast<QWidget*>(prompt_));
    if (o_.promptCoversResult) prompt_->setVisible(!resultShown_);
}

void ChartPageFrame::bindNotes(std::string* question, std::string* judgement) {
    questionText_ = question;
    judgementText_ = judgement;
    showNotes();
}

void ChartPageFrame::showNotes(const std::string& question, const std::string& judgement) {
    if (questionText_) *questionText_ = question;
    if (judgementText_) *judgementText_ = judgement;
    showNotes();
}

void ChartPageFrame::showNotes() {
    // Only a changed text is put back, so the cursor of a field being edited stays where it is.
    if (questionText_) question_->setText(QString::fromStdString(*questionText_));
    if (judgementText_) judgement_->setText(QString::fromStdString(*judgementText_));
}

QWidget* ChartPageFrame::notesColumn(double buttonWidth, double leftMargin, std::function<void()> onSave,
                                     std::function<void()> onCopy) {
    const AppTheme& t = ctx_.theme();
    auto* column = new QWidget(result_);
    auto* col = new QVBoxLayout(column);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    auto* scroll = verticalScroll(column);
    auto* fields = new QWidget;
    ui::fillBackground(fields, t.scheme.primaryContainer);
    scroll->setWidget(fields);
    auto* fc = new QVBoxLayout(fields);
    fc->setContentsMargins(ui::px(ctx_, leftMargin), ui::px(ctx_, 16), ui::px(ctx_, 16), ui::px(ctx_, 16));
    fc->setSpacing(0);
    auto* askRow = new QHBoxLayout;
    auto* ask = new QLabel(QStringLiteral("占问"), fields);
    ask->setFont(ui::uiFont(ctx_, 16, QFont::Bold));
    ask->setStyleSheet(QStringLiteral("color:%1").arg(ui::themeTextColor(t).name()));
    askRow->addWidget(ask, 0, Qt::AlignTop);
    askRow->addSpacing(ui::px(ctx_, 10));
    askRow->addWidget(question_, 1, Qt::AlignTop);
    fc->addLayout(askRow);
    fc->addSpacing(ui::px(ctx_, 30));
    fc->addWidget(judgement_);
    fc->addStretch(1);
    col->addWidget(scroll, 1);

    auto* strip = new QHBoxLayout;
    strip->setContentsMargins(ui::px(ctx_, 10), ui::px(ctx_, 8), ui::px(ctx_, 10), ui::px(ctx_, 8));
    auto* save = pageButton(ctx_, QStringLiteral("保存"), true, std::move(onSave), column);
    save->setObjectName(QStringLiteral("saveButton"));
    auto* copy = pageButton(ctx_, QStringLiteral("复制"), true, std::move(onCopy), column);
    copy->setObjectName(QStringLiteral("copyButton"));
    copyButton_ = copy;
    for (auto* b : {save, copy}) b->setFixedWidth(ui::px(ctx_, buttonWidth));
    strip->addStretch(1);
    strip->addWidget(save);
    strip->addSpacing(ui::px(ctx_, 20));
    strip->addWidget(copy);
    strip->addStretch(1);
    col->addLayout(strip);
    notesStrip_ = strip;
    return column;
}

void ChartPageFrame::keepClearOf(QSize room) {
    if (notesStrip_) {
        // The buttons stand over the corner, not beside it: beside it they would need more width than the
        // column has in the smallest window.
        QMargins m = notesStrip_->contentsMargins();
        m.setBottom(std::max(m.bottom(), room.height()));
        notesStrip_->setContentsMargins(m);
    } else if (o_.kind == Kind::Scrolling && result_ && result_->layout()) {
        QMargins m = result_->layout()->contentsMargins();
        m.setBottom(m.bottom() + room.height());
        result_->layout()->setContentsMargins(m);
    }
}

void ChartPageFrame::setChartParts(std::vector<QWidget*> parts) {
    chartParts_.assign(parts.begin(), parts.end());
    if (refused_)
        for (QWidget* w : parts) w->hide();
}

void ChartPageFrame::showCaseRefusal(const CaseFields& fields) {
    const bool refused = fields.caseRefused();
    refusalLine_->setText(QString::fromStdString(fields.caseRefusal));
    refusalStrip_->setVisible(refused);
    // Shown again only after a refusal: otherwise each part keeps the visibility its page gave it.
    if (refused || refused_) {
        for (const auto& w : chartParts_)
            if (w) w->setVisible(!refused);
        if (copyButton_) copyButton_->setVisible(!refused);
    }
    refused_ = refused;
}

ui::BottomSheet* ChartPageFrame::openMenu(std::optional<ChartMenuSteps> steps, std::vector<ChartMenuEntry> entries) {
    if (refused_) {
        steps.reset();
        std::erase_if(entries, [](const ChartMenuEntry& e) { return e.needsChart; });
    }
    return openChartMenu(page_, ctx_, std::move(steps), entries);
}

}  // namespace norvak::chartkit
