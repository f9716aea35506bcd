#include "settings/FunctionSettings.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include "settings/SettingsPageFrame.h"
#include "shell/AppContext.h"
#include "shell/AppPreferences.h"
#include "shell/AppRouter.h"
#include "shell/Log.h"
#include "shell/Routes.h"
#include "shell/Theme.h"
#include "shell/ui/ModuleTabHost.h"
#include "shell/ui/PopupPlacement.h"
#include "shell/ui/UiKit.h"

namespace norvak::settingsui {

namespace s = norvak::settings;
using ui::px;
using ui::uiFont;

namespace {
FunctionRow switchRow(const char* section, const char* label, settings::BoolKey key, std::string_view excludes = {}) {
    FunctionRow r{section, label, RowKind::Switch, key, {}, {}, std::nullopt, excludes};
    return r;
}
FunctionRow choiceRow(const char* section, const char* label, settings::IntKey key, std::vector<const char*> choices,
                      std::optional<settings::BoolKey> olderSwitch = std::nullopt) {
    return FunctionRow{section, label, RowKind::Choice, {}, key, std::move(choices), olderSwitch, {}};
}
}  // namespace

const std::vector<FunctionRow>& functionRows() {
    static const std::vector<const char*> shenSha{"不显示", "显示两行", "显示四行"};
    static const std::vector<const char*> monthGeneral{"节气换将", "中气换将", "日躔换将"};
    static const std::vector<FunctionRow> rows{
        switchRow("通用设置", "早晚子时区分", s::isZiShi),
        switchRow("通用设置", "日历周日显示", s::isSunday),
        switchRow("通用设置", "常规字体显示", s::ordinaryZiTi),
        FunctionRow{"通用设置", "应用服务模式", RowKind::ServiceMode, {}, s::isServiceModeVal, {}, std::nullopt, {}},
        switchRow("梅花设置", "爻辞在成卦页显示", s::isYcDirectView),
        switchRow("梅花设置", "乾坤互其变卦", s::isQkhqb),
        switchRow("梅花设置", "盘面显示颜色", s::isColor),
        switchRow("梅花设置", "盘面显示错综", s::isZhbcz, s::isCanGua.key),
        switchRow("梅花设置", "盘面显示参卦", s::isCanGua, s::isZhbcz.key),
        switchRow("梅花设置", "盘面显示宫位", s::isGwView),
        FunctionRow{"梅花设置", "卦体颜色设置", RowKind::ColourLink, {}, {}, {}, std::nullopt, {}},
        choiceRow("六爻设置", "常用神煞", s::liuYaoSimpleShenShaValue, shenSha, s::liuYaoSimpleShenSha),
        switchRow("六爻设置", "星宿纳音显示", s::liuYaoXingXiuNaYin),
        choiceRow("六壬设置", "常用神煞", s::liuRenSimpleShenShaValue, shenSha, s::liuRenSimpleShenSha),
        switchRow("六壬设置", "六壬遁干显示", s::isDunGan),
        switchRow("六壬设置", "六壬通道显示", s::isTongDao),
        choiceRow("六壬设置", "默认换将规则", s::isLiuRenhjValue, monthGeneral, s::isLiuRenhj),
        switchRow("奇门设置", "飞盘中门参与", s::isZhongMen),
        switchRow("奇门设置", "飞盘星门阳顺阴逆", s::isStarGateShun),
        switchRow("奇门设置", "盘面标记击刑门迫", s::isSetTipInfo),
        switchRow("奇门设置", "盘面显示星门旺废", s::isXinMenWangFei),
        switchRow("奇门设置", "盘面显示十二长生", s::isShiErZhangSheng),
        choiceRow("金口诀设置", "默认天后", s::isJkjthValue, {"亥", "子"}),
        choiceRow("金口诀设置", "默认换将规则", s::isJkjhjValue, monthGeneral, s::isJkjhj),
    };
    return rows;
}

int functionRowOf(std::string_view key) {
    const auto& rows = functionRows();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // A row without a key (the colour link) goes by its label.
        const std::string_view own = rows[i].key().empty() ? std::string_view(rows[i].label) : rows[i].key();
        if (!key.empty() && own == key) return int(i);
    }
    return -1;
}

QStringList functionSections() {
    QStringList out;
    for (const FunctionRow& r : functionRows())
        if (!out.contains(QString::fromUtf8(r.section))) out << QString::fromUtf8(r.section);
    return out;
}

QString serviceModeText(int mode) { return mode == 1 ? QStringLiteral("对比模式") : QStringLiteral("常规模式"); }

namespace {
QString textOfChoice(const FunctionRow& row, std::int64_t value) {
    if (value < 0 || value >= std::int64_t(row.choices.size())) return QString();
    return QString::fromUtf8(row.choices[std::size_t(value)]);
}
}  // namespace

// --- state ----------------------------------------------------------------------------------------

FunctionSettings::FunctionSettings(AppPreferences& prefs) : prefs_(prefs) {
    const auto& rows = functionRows();
    switches_.assign(rows.size(), false);
    choiceTexts_.assign(rows.size(), QString());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const FunctionRow& r = rows[i];
        if (r.kind == RowKind::Switch) switches_[i] = prefs_.get(r.switchKey);
        if (r.kind != RowKind::Choice) continue;
        std::int64_t value = prefs_.get(r.choiceKey);
        if (!prefs_.prefsGetInt(r.choiceKey.key) && r.olderSwitch && prefs_.contains(r.olderSwitch->key))
            value = prefs_.get(*r.olderSwitch) ? 1 : 0;
        choiceTexts_[i] = textOfChoice(r, value);
    }
}

QString FunctionSettings::serviceModeText() const { return settingsui::serviceModeText(ui::readServiceMode(prefs_)); }

void FunctionSettings::changeSwitch(int row, bool on) {
    const auto& rows = functionRows();
    if (row < 0 || row >= int(rows.size()) || rows[std::size_t(row)].kind != RowKind::Switch) return;
    const FunctionRow& r = rows[std::size_t(row)];
    if (on && !switches_[std::size_t(row)] && !r.excludes.empty()) {
        const int other = functionRowOf(r.excludes);
        switches_[std::size_t(other)] = false;
        prefs_.prefsSetBool(r.excludes, false);
    }
    switches_[std::size_t(row)] = on;
    prefs_.prefsSetBool(r.switchKey.key, on);
}

void FunctionSettings::pickChoice(int row, int value) {
    const auto& rows = functionRows();
    if (row < 0 || row >= int(rows.size()) || rows[std::size_t(row)].kind != RowKind::Choice) return;
    debugLog("PopupMenuButton--value:" + std::to_string(value));
    const FunctionRow& r = rows[std::size_t(row)];
    prefs_.prefsSetInt(r.choiceKey.key, value);
    choiceTexts_[std::size_t(row)] = textOfChoice(r, value);
}

// --- page -----------------------------------------------------------------------------------------

namespace {

// The small drop-down triangle of a choice button.
class DropArrow : public QWidget {
public:
    DropArrow(AppContext& ctx, QWidget* parent) : QWidget(parent), ctx_(ctx) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    QSize sizeHint() const override { return {px(ctx_, 20), px(ctx_, 20)}; }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(ui::themeTextColor(ctx_.theme()));
        const double w = width(), h = height();
        p.drawPolygon(QPolygonF({QPointF(w * 0.3, h * 0.42), QPointF(w * 0.7, h * 0.42), QPointF(w * 0.5, h * 0.62)}));
    }

private:
    AppContext& ctx_;
};

// The service mode and its arrow, read from the store whenever drawn: the service mode page changes it
// while this page stays open below.
class ServiceModeValue : public QWidget {
public:
    ServiceModeValue(AppContext& ctx, const FunctionSettings& state, QWidget* parent)
        : QWidget(parent), ctx_(ctx), state_(state) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    QSize sizeHint() const override { return {px(ctx_, 100), px(ctx_, 24)}; }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double arrow = px(ctx_, 16);
        const QRectF arrowBox(width() - arrow, (height() - arrow) / 2, arrow, arrow);
        p.setFont(uiFont(ctx_, 14));
        p.setPen(ui::themeTextColor(ctx_.theme()));
        p.drawText(QRectF(0, 0, arrowBox.left() - px(ctx_, 2), height()), Qt::AlignRight | Qt::AlignVCenter,
                   state_.serviceModeText());
        ui::paintForwardArrow(p, arrowBox, ctx_.theme().scheme.primary);
    }

private:
    AppContext& ctx_;
    const FunctionSettings& state_;
};

}  // namespace

FunctionSettingsPage::FunctionSettingsPage(AppContext& ctx, QWidget* parent)
    : QWidget(parent), ctx_(ctx), state_(ctx.preferences()) {
    setObjectName(QStringLiteral("FunctionSettingsPage"));
    setProperty("route", QString::fromUtf8(routes::settingsFunction));
    debugLog("FunctionSettingsController onInit");
    const auto& rows = functionRows();
    rows_.assign(rows.size(), nullptr);
    switches_.assign(rows.size(), nullptr);
    choiceButtons_.assign(rows.size(), nullptr);

    SettingsPageFrame frame(ctx, this, QStringLiteral("功能设置"));
    for (const QString& section : functionSections()) {
        std::vector<int> members;
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (QString::fromUtf8(rows[i].section) == section) members.push_back(int(i));
        QWidget* group = frame.addGroup(section);
        for (std::size_t k = 0; k < members.size(); ++k) {
            if (k > 0) group->layout()->addWidget(new ui::ListDivider(ctx, std::nullopt, group));
            group->layout()->addWidget(buildRow(members[k], group, k == 0, k + 1 == members.size()));
        }
    }
    frame.finish();
}

QWidget* FunctionSettingsPage::buildRow(int row, QWidget* parent, bool first, bool last) {
    const FunctionRow& r = functionRows()[std::size_t(row)];
    const QString label = QString::fromUtf8(r.label);
    const ui::BoxDecoration deco = groupRowDecoration(ctx_, first, last);
    QWidget* w = nullptr;
    switch (r.kind) {
    case RowKind::Switch: {
        auto* sw = new ui::ToggleSwitch(ctx_, state_.switchValue(row), [this, row](bool on) {
            state_.changeSwitch(row, on);
            for (std::size_t i = 0; i < switches_.size(); ++i)
                if (switches_[i]) switches_[i]->setOn(state_.switchValue(int(i)));
        });
        sw->setObjectName(QStringLiteral("switch_") + QString::fromUtf8(r.switchKey.key));
        switches_[std::size_t(row)] = sw;
        w = ui::buildListRow(ctx_, label, deco, sw, parent);
        break;
    }
    case RowKind::Choice: {
        auto* content = new QWidget;
        auto* h = new QHBoxLayout(content);
        h->setContentsMargins(px(ctx_, 8), 0, 0, 0);
        h->setSpacing(px(ctx_, 2));
        auto* text = new QLabel(state_.choiceText(row), content);
        text->setObjectName(QStringLiteral("choiceText"));
        text->setFont(uiFont(ctx_, 14));
        text->setStyleSheet(QStringLiteral("color: %1; background: transparent;")
                                .arg(ui::themeTextColor(ctx_.theme()).name()));
        h->addWidget(text);
        auto* arrow = new DropArrow(ctx_, content);
        arrow->setObjectName(QStringLiteral("choiceArrow"));
        h->addWidget(arrow);
        auto* button = new ui::AppButton(content, [this, row] { openChoiceMenu(row); });
        button->setObjectName(QStringLiteral("choice_") + QString::fromUtf8(r.choiceKey.key));
        button->setMinimumHeight(px(ctx_, 40));
        choiceButtons_[std::size_t(row)] = button;
        w = ui::buildListRow(ctx_, label, deco, button, parent);
        break;
    }
    case RowKind::ServiceMode: {
        auto* value = new ServiceModeValue(ctx_, state_, nullptr);
        value->setFixedWidth(px(ctx_, 100));
        serviceValue_ = value;
        w = new ui::SettingsOptionRow(ctx_, label, QString(), [this] {
            if (AppRouter* router = ctx_.router()) router->pushNamed(QString::fromUtf8(routes::settingsServiceMode));
        }, deco, value, QMargins(16, 0, 12, 0), parent);
        break;
    }
    case RowKind::ColourLink:
        w = new ui::SettingsLinkRow(ctx_, label, [this] {
            if (AppRouter* router = ctx_.router()) router->pushNamed(QString::fromUtf8(routes::settingsMeihuaColor));
        }, deco, parent);
        break;
    }
    w->setObjectName(QStringLiteral("row_") + (r.key().empty() ? label : QString::fromUtf8(r.key())));
    rows_[std::size_t(row)] = w;
    return w;
}

QMenu* FunctionSettingsPage::openChoiceMenu(int row) {
    const FunctionRow& r = functionRows()[std::size_t(row)];
    ui::AppButton* button = choiceButtons_[std::size_t(row)];
    if (!button) return nullptr;
    if (menu_) menu_->close();
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("choiceMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setFont(uiFont(ctx_, 14));
    for (std::size_t v = 0; v < r.choices.size(); ++v) {
        menu->addAction(QString::fromUtf8(r.choices[v]), this, [this, row, v] {
            state_.pickChoice(row, int(v));
            refreshRow(row);
        });
    }
    menu_ = menu;
    ui::popupMenuBelow(menu, button);
    return menu;
}

void FunctionSettingsPage::refreshRow(int row) {
    if (auto* b = choiceButtons_[std::size_t(row)])
        if (auto* text = b->child()->findChild<QLabel*>(QStringLiteral("choiceText"))) text->setText(state_.choiceText(row));
}

ui::ToggleSwitch* FunctionSettingsPage::switchOf(std::string_view key) const {
    const int row = functionRowOf(key);
    return row < 0 ? nullptr : switches_[std::size_t(row)];
}

ui::AppButton* FunctionSettingsPage::choiceButtonOf(std::string_view key) const {
    const int row = functionRowOf(key);
    return row < 0 ? nullptr : choiceButtons_[std::size_t(row)];
}

QString FunctionSettingsPage::choiceButtonText(std::string_view key) const {
    ui::AppButton* b = choiceButtonOf(key);
    auto* text = b ? b->child()->findChild<QLabel*>(QStringLiteral("choiceText")) : nullptr;
    return text ? text->text() : QString();
}

QString FunctionSettingsPage::serviceModeShown() const { return state_.serviceModeText(); }

QWidget* FunctionSettingsPage::rowOf(std::string_view key) const {
    const int row = functionRowOf(key);
    return row < 0 ? nullptr : rows_[std::size_t(row)];
}

}  // namespace norvak::settingsui
