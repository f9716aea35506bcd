#include "meihua_ui/HexagramTextViews.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

#include "calendarviews/ChartHeader.h"
#include "shell/AppContext.h"
#include "shell/Theme.h"
#include "shell/ui/FormHelpers.h"
#include "shell/ui/Overlays.h"
#include "shell/ui/ScreenScaling.h"
#include "shell/ui/UiKit.h"

namespace norvak::meihuaui {

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

constexpr double kTextPoints = 16;

QLabel* paragraph(AppContext& ctx, const QString& text, const QColor& colour, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setWordWrap(true);
    l->setFont(ui::uiFont(ctx, kTextPoints));
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, colour);
    l->setPalette(p);
    return l;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Cards

HexagramTextCards::HexagramTextCards(AppContext& ctx, const std::string& code, const Lines& movingFlags,
                                     bool titleBar, QWidget* parent)
    : QWidget(parent), texts_(hexagramTextsOf(code, movingFlags)) {
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    col->addSpacing(ui::px(ctx, 8));
    if (!texts_) {
        HexagramTextCard message{{unknownHexagramMessage(code)}, false};
        addCard(ctx, col, message, QStringLiteral("textCard"), false);
        col->addStretch(1);
        return;
    }
    addCard(ctx, col, texts_->judgement, QStringLiteral("judgementCard"), titleBar);
    col->addSpacing(ui::px(ctx, 8));
    for (std::size_t k = 0; k < 6; ++k) {
        if (k > 0) col->addSpacing(ui::px(ctx, 4));
        addCard(ctx, col, texts_->lines[k], QStringLiteral("lineCard%1").arg(k), false);
    }
    col->addSpacing(ui::px(ctx, 4));
    if (texts_->yong) addCard(ctx, col, *texts_->yong, QStringLiteral("yongCard"), false);
    col->addSpacing(ui::px(ctx, 50));
}

QWidget* HexagramTextCards::addCard(AppContext& ctx, QVBoxLayout* column, const HexagramTextCard& card,
                                    const QString& name, bool withTitle) {
    const AppTheme& t = ctx.theme();
    const QColor colour = card.highlighted ? t.scheme.primary : ui::themeTextColor(t);
    // Painted boxes rather than style sheets: a page builds a dozen of them at every redraw.
    auto* box = new calview::RoundedPanel(t.scheme.primaryContainer, ui::px(ctx, 10), this);
    box->setObjectName(name);
    auto* inner = new QVBoxLayout(box);
    const int m = ui::px(ctx, 12);
    inner->setContentsMargins(m, withTitle ? 0 : m, m, m);
    inner->setSpacing(ui::px(ctx, 12));
    if (withTitle) {
        // The name in a bar 45 high across the top of the card.
        title_ = new QLabel(q(texts_->name), box);
        title_->setObjectName(QStringLiteral("hexagramTitle"));
        title_->setFont(ui::uiFont(ctx, 18, QFont::Medium));
        title_->setFixedHeight(ui::px(ctx, 45));
        QPalette p = title_->palette();
        p.setColor(QPalette::WindowText, ui::themeTextColor(t));
        title_->setPalette(p);
        inner->addWidget(title_);
    }
    QStringList texts;
    for (const auto& p : card.paragraphs) {
        inner->addWidget(paragraph(ctx, q(p), colour, box));
        texts << q(p);
    }
    column->addWidget(box);
    cardTexts_ << texts.join(QLatin1Char('\n'));
    cardColours_.push_back(colour);
    highlighted_.push_back(card.highlighted);
    return box;
}

QString HexagramTextCards::name() const { return texts_ ? q(texts_->name) : QString(); }
QString HexagramTextCards::titleText() const { return title_ ? title_->text() : QString(); }
bool HexagramTextCards::cardHighlighted(int i) const {
    return i >= 0 && std::size_t(i) < highlighted_.size() && highlighted_[std::size_t(i)];
}
QColor HexagramTextCards::cardTextColour(int i) const {
    return i >= 0 && std::size_t(i) < cardColours_.size() ? cardColours_[std::size_t(i)] : QColor();
}

// ---------------------------------------------------------------------------------------------------------
// Inline panel

HexagramInfoPanel::HexagramInfoPanel(AppContext& ctx, const std::string& code, const Lines& movingFlags,
                                     QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("hexagramInfoPanel"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    cards_ = new HexagramTextCards(ctx, code, movingFlags, true, this);
    col->addWidget(cards_);
}

// ---------------------------------------------------------------------------------------------------------
// Text page

HexagramTextPage::HexagramTextPage(AppContext& ctx, const std::string& code, std::optional<Lines> movingFlags,
                                   std::function<void()> onClose, QWidget* parent)
    : QWidget(parent), ctx_(ctx), code_(q(code)), onClose_(std::move(onClose)) {
    setObjectName(QStringLiteral("hexagramTextPage"));
    // Without flags (the route) nothing is highlighted.
    cards_ = new HexagramTextCards(ctx_, code, movingFlags.value_or(Lines{}), false);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    bar_ = new ui::TitleBar(ctx_, cards_->known() ? cards_->name() : QStringLiteral("卦辞"), [this] { close(); }, this);
    bar_->setBackground(Qt::transparent);
    auto* closeIcon = ui::AppButton::withText(QStringLiteral("✕"), ui::uiFont(ctx_, 20), ui::kGrey, [this] { close(); });
    closeIcon->setObjectName(QStringLiteral("closeButton"));
    closeIcon->setFixedSize(ui::px(ctx_, 40), ui::px(ctx_, 40));
    bar_->addTrailing(closeIcon);
    col->addWidget(bar_);

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto* body = new QWidget;
    body->setAutoFillBackground(false);
    auto* bodyCol = new QVBoxLayout(body);
    const int side = ui::px(ctx_, 8);
    bodyCol->setContentsMargins(side, 0, side, 0);
    bodyCol->addWidget(cards_);
    bodyCol->addStretch(1);
    scroll->setWidget(body);
    col->addWidget(scroll, 1);
}

void HexagramTextPage::close() {
    if (onClose_) onClose_();
}

void HexagramTextPage::paintEvent(QPaintEvent*) {
    // A frame with rounded top corners on the page colour.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(ui::themePageColor(ctx_.theme()));
    const double r = ui::px(ctx_, 10);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(0, 0, 0, r), r, r);
    p.drawPath(path);
}

HexagramTextPage* hexagramTextPageForRoute(AppContext& ctx, const RouteArgs& args) {
    std::string code;
    if (args.is_object()) {
        auto it = args.find("idx");
        if (it != args.end() && it->is_string()) code = it->get<std::string>();
    }
    return new HexagramTextPage(ctx, code, std::nullopt, [&ctx] { ui::popCurrentRoute(ctx); });
}

ui::BottomSheet* showHexagramTextSheet(QWidget* page, AppContext& ctx, const std::string& code,
                                       const Lines& movingFlags, std::function<void()> closed) {
    auto* content = new HexagramTextPage(ctx, code, movingFlags, {});
    ui::BottomSheet::Options o;
    o.topRadius = ui::px(ctx, 10);
    o.height = ui::px(ctx, 700);
    auto* sheet = new ui::BottomSheet(page, content, o);
    // Both icons of the app bar close the sheet.
    content->setOnClose([guard = QPointer<ui::BottomSheet>(sheet)] {
        if (guard) guard->closeSheet();
    });
    if (closed) QObject::connect(sheet, &ui::Overlay::closed, page, [closed] { closed(); });
    return sheet;
}

}  // namespace norvak::meihuaui
