#include "shell/ui/HomePage.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "shell/AppContext.h"
#include "shell/Routes.h"
#include "shell/Theme.h"
#include "shell/ui/UiKit.h"

#ifndef NORVAK_SITE_ADDRESS
#define NORVAK_SITE_ADDRESS "www.norvak.invalid"
#endif
#ifndef NORVAK_SITE_URL
#define NORVAK_SITE_URL "https://www.norvak.invalid"
#endif

namespace norvak::ui {

namespace {
struct LoginCheckHolder {
    HomePage::LoginCheck check;
};

// A label that runs a callback when clicked.
class TapLabel : public QLabel {
public:
    TapLabel(const QString& text, std::function<void()> onTap, QWidget* parent)
        : QLabel(text, parent), onTap_(std::move(onTap)) {
        setCursor(Qt::PointingHandCursor);
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && onTap_) onTap_();
    }

private:
    std::function<void()> onTap_;
};

QString siteUrl() { return QStringLiteral(NORVAK_SITE_URL); }
}  // namespace

const std::array<QString, HomePage::kEntryCount>& HomePage::entryLabels() {
    static const std::array<QString, kEntryCount> labels{QStringLiteral("账号"), QStringLiteral("六爻"),
                                                         QStringLiteral("六壬"), QStringLiteral("奇门"),
                                                         QStringLiteral("案例"), QStringLiteral("日历"),
                                                         QStringLiteral("模块")};
    return labels;
}

void HomePage::setLoginCheck(AppContext& ctx, LoginCheck check) {
    ctx.findOrPut<LoginCheckHolder>().check = std::move(check);
}

HomePage::HomePage(AppContext& ctx, QWidget* parent) : QWidget(parent), ctx_(ctx) {
    setObjectName(QStringLiteral("HomePage"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    auto* column = new QWidget(this);
    column->setObjectName(QStringLiteral("homeNavColumn"));
    column->setAttribute(Qt::WA_StyledBackground);
    column->setStyleSheet(QStringLiteral("QWidget#homeNavColumn { background: #e5e8ed; }"));
    column->setFixedWidth(px(ctx, 220));
    auto* col = new QVBoxLayout(column);
    col->setContentsMargins(0, 0, 0, px(ctx, 16));
    col->setSpacing(0);
    col->addSpacing(px(ctx, 100));

    QFont entryFont = uiFont(ctx, 32, QFont::Bold);
    entryFont.setLetterSpacing(QFont::AbsoluteSpacing, px(ctx, 12));
    for (int i = 0; i < kEntryCount; ++i) {
        auto* entry = new TapLabel(entryLabels()[std::size_t(i)], [this, i] { onHomeNavTap(i); }, column);
        entry->setObjectName(QStringLiteral("homeEntry%1").arg(i));
        entry->setFont(entryFont);
        entry->setAlignment(Qt::AlignCenter);
        // Letter spacing also follows the last glyph; an equal indent keeps the label visually centred.
        entry->setIndent(0);
        entry->setContentsMargins(px(ctx, 12), px(ctx, 4), 0, px(ctx, 4));
        entries_[std::size_t(i)] = entry;
        col->addWidget(entry);
    }
    col->addStretch(1);

    const QString grey = QStringLiteral("color: #9e9e9e;");
    auto* links = new QHBoxLayout;
    links->setSpacing(px(ctx, 4));
    links->addStretch(1);
    auto makeLink = [&](const QString& text, const QString& url, const QString& name) {
        auto* l = new TapLabel(text, [this, url] { openExternalUrl(ctx_, url); }, column);
        l->setObjectName(name);
        l->setFont(uiFont(ctx, 12));
        l->setStyleSheet(grey);
        return l;
    };
    links->addWidget(makeLink(QStringLiteral("《使用说明》"), siteUrl() + QStringLiteral("/html/qelo_z_manual.html"),
                              QStringLiteral("manualLink")));
    links->addWidget(makeLink(QStringLiteral("《联系我们》"), siteUrl() + QStringLiteral("/html/kefu.html"),
                              QStringLiteral("contactLink")));
    links->addStretch(1);
    col->addLayout(links);
    col->addSpacing(px(ctx, 10));

    auto* footer = new QVBoxLayout;
    footer->setContentsMargins(px(ctx, 20), 0, px(ctx, 12), 0);
    footer->setSpacing(px(ctx, 2));
    auto* download = new QLabel(QStringLiteral("APP下载"), column);
    download->setFont(uiFont(ctx, 12));
    download->setStyleSheet(QStringLiteral("color: #f44336;"));
    footer->addWidget(download);
    auto* site = makeLink(QStringLiteral(NORVAK_SITE_ADDRESS), siteUrl(), QStringLiteral("siteLink"));
    site->setStyleSheet(QStringLiteral("color: #000000;"));
    footer->addWidget(site);
    footer->addSpacing(px(ctx, 10));
    for (const char* line : {"欢迎使用Norvak排盘", "其他排盘陆续开发中"}) {
        auto* l = new QLabel(QString::fromUtf8(line), column);
        l->setFont(uiFont(ctx, 12));
        l->setStyleSheet(grey);
        footer->addWidget(l);
    }
    col->addLayout(footer);
    row->addWidget(column);

    stack_ = new QStackedWidget(this);
    stack_->setObjectName(QStringLiteral("homePages"));
    row->addWidget(stack_, 1);

    showEntry(0);  // every start begins on the account page, without a sign-in check
}

QWidget* HomePage::navEntry(int index) const { return entries_[std::size_t(index)]; }

QWidget* HomePage::buildEntryPage(int index) {
    auto fromRoute = [this](const char* route) {
        return ctx_.routes().build(PageContext{ctx_, QString::fromUtf8(route), RouteArgs::object()});
    };
    auto fromHook = [this](const std::function<QWidget*(AppContext&)>& make, const char* title) -> QWidget* {
        if (make)
            if (QWidget* w = make(ctx_)) return w;
        auto* page = new QWidget;
        page->setObjectName(QStringLiteral("PlaceholderPage"));
        auto* l = new QVBoxLayout(page);
        auto* t = new QLabel(QString::fromUtf8(title), page);
        t->setObjectName(QStringLiteral("placeholderTitle"));
        t->setAlignment(Qt::AlignCenter);
        l->addWidget(t);
        return page;
    };
    switch (index) {
    case 0: return fromRoute(routes::accountAbout);
    case 1: return fromRoute(routes::liuyaoDetail);
    case 2: return fromRoute(routes::liurenDetail);
    case 3: return fromRoute(routes::qimenDetail);
    case 4: return fromHook(embeddedPages(ctx_).caseListPage, "案例");
    case 5: return fromHook(embeddedPages(ctx_).calendarPage, "日历");
    default: return fromHook(embeddedPages(ctx_).moduleLibraryPage, "模块");
    }
}

void HomePage::onHomeNavTap(int index) {
    if (index < 0 || index >= kEntryCount) return;
    ++loginChecks_;
    if (auto* holder = ctx_.find<LoginCheckHolder>(); holder && holder->check) holder->check(this);
    showEntry(index);
}

void HomePage::showEntry(int index) {
    QPointer<QWidget>& page = pages_[std::size_t(index)];
    if (!page) {
        page = buildEntryPage(index);
        if (page) stack_->addWidget(page);
    }
    if (page) stack_->setCurrentWidget(page);
    selectedIndex_ = index;
    refreshEntries();
}

void HomePage::refreshEntries() {
    const QColor selected = ctx_.theme().scheme.primary;
    for (int i = 0; i < kEntryCount; ++i) {
        const QColor c = i == selectedIndex_ ? selected : QColor::fromRgba(0xDD000000);
        entries_[std::size_t(i)]->setStyleSheet(QStringLiteral("color: %1;").arg(c.name(QColor::HexArgb)));
    }
}

}  // namespace norvak::ui
