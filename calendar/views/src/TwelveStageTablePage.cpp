/*
 * Shows which branch falls on each of the twelve stages for a chosen stem or element, under one of
 * two earth rules. The constructor builds the result labels, fifteen keys and two rule buttons
 * once. pressKey() and pressRule() then change the selection and call refresh(), which looks up
 * the branches and ends in restyle(), where texts and highlights are written. The rule is stored
 * in the preferences and read back by the next page; the key comes from the caller's start stem.
 */
#include "calendarviews/TwelveStageTablePage.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include "calendar/calendar.h"
#include "calendarviews/ChartHeader.h"
#include "shell/AppContext.h"
#include "shell/Theme.h"
#include "shell/ui/UiKit.h"

namespace norvak::calview {

namespace {

const QColor kStageRed{0xF4, 0x43, 0x36};

QString qs(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

// The result panel's short stage labels, in stage order.
const std::array<const char*, 12> kStageLabels = {"长-", "沐-", "冠-", "临-", "帝-", "衰-",
                                                 "病-", "死-", "墓-", "绝-", "胎-", "养-"};

bool isRedStage(int stage) { return stage == 0 || stage == 4 || stage == 8; }  // 长生 帝旺 墓

}  // namespace

TwelveStageTablePage::TwelveStageTablePage(AppContext& ctx, const QString& startStem, QWidget* parent)
    : QWidget(parent), ctx_(ctx) {
    const auto stem = cal::stemIndex(startStem.toStdString());
    // The first ten keys are the stems, so a stem index serves directly as a key. A text that is
    // not a stem selects key 0.
    selectedKey_ = stem ? *stem : 0;
    const auto stored = ctx.preferences().prefsGetInt("isWaterSoil");
    earthRule_ = (stored && *stored == 1) ? 1 : 0;  // any other stored value reads as the default

    const AppTheme& theme = ctx.theme();
    ui::fillBackground(this, theme.scaffoldBackground);

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);
    auto* body = new QWidget;
    ui::fillBackground(body, theme.scaffoldBackground);
    scroll->setWidget(body);
    auto* column = new QVBoxLayout(body);
    const int gap = 8;
    column->setContentsMargins(gap, gap, gap, 50);
    column->setSpacing(gap);

    const QColor container = theme.scheme.primaryContainer;
    const QColor textColour = ui::themeTextColor(theme);

    // Result panel: two rows of six.
    auto* result = new RoundedPanel(container, 10, body);
    auto* grid = new QGridLayout(result);
    grid->setContentsMargins(ui::px(ctx, 12), ui::px(ctx, 10), ui::px(ctx, 12), ui::px(ctx, 10));
    grid->setVerticalSpacing(ui::px(ctx, 8));
    for (int i = 0; i < 12; ++i) {
        auto* l = new QLabel(result);
        l->setFont(ui::uiFont(ctx, 16));
        l->setTextFormat(Qt::RichText);
        l->setAlignment(Qt::AlignCenter);
        results_[size_t(i)] = l;
        // Fills row by row: stage 7 lands in row 1, column 1.
        grid->addWidget(l, i / 6, i % 6);
    }
    column->addWidget(result);
    Q_UNUSED(textColour);

    // Key panel: five columns of a stem pair over its element.
    auto* keys = new RoundedPanel(container, 10, body);
    auto* keyRow = new QHBoxLayout(keys);
    keyRow->setContentsMargins(ui::px(ctx, 8), ui::px(ctx, 10), ui::px(ctx, 8), ui::px(ctx, 10));
    keyRow->setSpacing(5);
    const QFont buttonFont = ui::uiFont(ctx, 12, QFont::Light);
    const int stemPad = int(8 * ctx.screen().textFactor() + 0.5);
    for (int col = 0; col < 5; ++col) {
        auto* c = new QWidget(keys);
        auto* v = new QVBoxLayout(c);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(10);
        auto* pair = new QHBoxLayout;
        pair->setSpacing(5);
        pair->addStretch(1);
        // Each column takes two neighbouring stems: column 3 holds keys 6 and 7.
        for (int k = 2 * col; k < 2 * col + 2; ++k) {
            // The handler copies k, because the loop variable no longer exists when the button is
            // pressed.
            auto* b = ui::AppButton::withText(qs(cal::twelveStageKeys()[size_t(k)]), buttonFont, kButtonGrey,
                                              [this, k] { pressKey(k); }, c);
            b->setFixedHeight(ui::px(ctx, 20));
            if (auto* l = b->label()) l->setContentsMargins(stemPad, 0, stemPad, 0);
            keyButtons_[size_t(k)] = b;
            pair->addWidget(b);
        }
        pair->addStretch(1);
        v->addLayout(pair);
        // The elements follow the ten stems in the key list, so column 3 shows key 13 below stems
        // 6 and 7.
        const int element = 10 + col;
        auto* e = ui::AppButton::withText(qs(cal::twelveStageKeys()[size_t(element)]), buttonFont, kButtonGrey,
                                          [this, element] { pressKey(element); }, c);
        e->setFixedHeight(ui::px(ctx, 24));
        keyButtons_[size_t(element)] = e;
        v->addWidget(e);
        keyRow->addWidget(c, 1);
    }
    column->addWidget(keys);

    // Rule panel.
    auto* rules = new RoundedPanel(container, 10, body);
    auto* ruleRow = new QHBoxLayout(rules);
    ruleRow->setContentsMargins(ui::px(ctx, 8), ui::px(ctx, 10), ui::px(ctx, 8), ui::px(ctx, 10));
    // Spaced by the width factor, unlike the text-scaled sizes around it.
    auto ruleSpacing = [ruleRow, &ctx] { ruleRow->setSpacing(int(ctx.screen().w(20) + 0.5)); };
    // Sets the gap once for the first layout; the registration below repeats it when the screen
    // factors change.
    ruleSpacing();
    ui::onScreenFactorsChanged(rules, ctx, ruleSpacing);
    const char* ruleNames[2] = {"火土同行", "水土同行"};
    for (int r = 0; r < 2; ++r) {
        auto* b = ui::AppButton::withText(QString::fromUtf8(ruleNames[r]), buttonFont, kButtonGrey,
                                          [this, r] { pressRule(r); }, rules);
        b->setFixedHeight(ui::px(ctx, 26));
        if (auto* l = b->label()) l->setContentsMargins(6, 0, 6, 0);
        ruleButtons_[size_t(r)] = b;
        ruleRow->addWidget(b, 1);
    }
    column->addWidget(rules);
    column->addStretch(1);

    // Has to come last: restyle() goes through the result labels and all the buttons, so every
    // pointer must be set by now.
    refresh();
}

void TwelveStageTablePage::pressKey(int key) {
    // Keys run from 0 to 14. Anything else is ignored and leaves the selection and the shown
    // result unchanged.
    if (key < 0 || key >= 15) return;
    selectedKey_ = key;
    refresh();
}

void TwelveStageTablePage::pressRule(int rule) {
    if (rule != 0 && rule != 1) return;
    earthRule_ = rule;
    // Saved under the key the constructor reads, as 0 or 1, so the choice lasts beyond this page.
    ctx_.preferences().prefsSetInt("isWaterSoil", rule);
    refresh();
}

void TwelveStageTablePage::refresh() {
    // The lookup may give no result. The branch texts are then emptied, and the page shows the
    // stage labels alone instead of an earlier answer. Otherwise each entry is an index into the
    // list of branches.
    const auto branches = cal::twelveStageBranches(selectedKey_, earthRule_);
    for (int i = 0; i < 12; ++i)
        stageBranches_[size_t(i)] = branches ? qs(cal::earthlyBranches()[size_t((*branches)[size_t(i)])]) : QString();
    restyle();
}

bool TwelveStageTablePage::isKeyHighlighted(int key) const { return key == selectedKey_; }
bool TwelveStageTablePage::isRuleHighlighted(int rule) const { return rule == earthRule_; }

// The same texts as on the labels, but without the colour markup.
QStringList TwelveStageTablePage::resultTexts() const {
    QStringList out;
    for (int i = 0; i < 12; ++i) out << QString::fromUtf8(kStageLabels[size_t(i)]) + stageBranches_[size_t(i)];
    return out;
}

// Redraws everything from the current selection, so the button that was highlighted before loses
// its colour without being remembered.
void TwelveStageTablePage::restyle() {
    const AppTheme& theme = ctx_.theme();
    const QString text = ui::themeTextColor(theme).name();
    // The theme's own green, lightened on the dark theme's panels just enough to be read.
    const QColor primary = fixedColourOn(theme, theme.primaryColor, theme.scheme.primaryContainer);
    for (int i = 0; i < 12; ++i) {
        // Stages 0, 4 and 8 are red in either theme; the others take the adjusted green.
        const QString branchColour = isRedStage(i) ? kStageRed.name() : primary.name();
        results_[size_t(i)]->setText(QStringLiteral("<span style=\"color:%1\">%2</span><span style=\"color:%3\">%4</span>")
                                         .arg(text, QString::fromUtf8(kStageLabels[size_t(i)]), branchColour,
                                              stageBranches_[size_t(i)]));
        results_[size_t(i)]->setProperty("branchColour", branchColour);
    }
    auto style = [&](ui::AppButton* b, bool on) {
        const QColor c = on ? primary : kButtonGrey;
        b->setOutline(c, 0.3, 12);
        if (auto* l = b->label()) {
            QPalette p = l->palette();
            p.setColor(QPalette::WindowText, c);
            l->setPalette(p);
            // The style sheet repeats the colour set in the palette, and its transparent
            // background lets the button's fill show through.
            l->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(c.name()));
        }
        b->setProperty("highlighted", on);
    };
    // Keys and rules are styled apart, so one of each is highlighted at the same time.
    for (int k = 0; k < 15; ++k) style(keyButtons_[size_t(k)], isKeyHighlighted(k));
    for (int r = 0; r < 2; ++r) style(ruleButtons_[size_t(r)], isRuleHighlighted(r));
}

}  // namespace norvak::calview
