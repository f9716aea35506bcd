#include "liuren_ui/LiuRenTabHost.h"

#include <QComboBox>
#include <QDateTime>
#include <QDateTimeEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>
#include <iostream>

#include "calendar/ganzhi.h"
#include "liuren_ui/LiuRenDetailPage.h"
#include "shell/AppContext.h"
#include "shell/AppRouter.h"
#include "shell/Routes.h"
#include "shell/SettingsKeys.h"
#include "shell/Theme.h"
#include "shell/ui/UiKit.h"

namespace norvak::liurenui {

cal::DateTime chinaNow();

namespace {
QStringList names(const auto& list) {
    QStringList out;
    for (auto v : list) out << QString::fromUtf8(v.data(), qsizetype(v.size()));
    return out;
}
QComboBox* combo(AppContext& ctx, const QStringList& items, QWidget* parent) {
    auto* c = new QComboBox(parent);
    c->addItems(items);
    c->setFont(ui::uiFont(ctx, 15));
    return c;
}
}  // namespace

LiuRenInputPanel::LiuRenInputPanel(AppContext& ctx, Submit onSubmit, QWidget* parent)
    : QWidget(parent), ctx_(ctx), onSubmit_(std::move(onSubmit)) {
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(ui::px(ctx, 6) + ui::px(ctx, 24), ui::px(ctx, 20), ui::px(ctx, 30), ui::px(ctx, 20));
    tabs_ = new QTabBar(this);
    tabs_->addTab(QStringLiteral("时间"));
    tabs_->addTab(QStringLiteral("干支"));
    tabs_->addTab(QStringLiteral("报数"));
    tabs_->setFont(ui::uiFont(ctx, 16));
    col->addWidget(tabs_, 0, Qt::AlignLeft);
    auto* form = new QFormLayout;
    form->setLabelAlignment(Qt::AlignRight);
    form->setHorizontalSpacing(ui::px(ctx, 16));
    form->setVerticalSpacing(ui::px(ctx, 12));
    auto label = [&](const char* t) {
        auto* l = new QLabel(QString::fromUtf8(t), this);
        l->setFont(ui::uiFont(ctx, 16, QFont::Bold));
        return l;
    };
    date_ = new QDateTimeEdit(this);
    date_->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm"));
    date_->setFont(ui::uiFont(ctx, 15));
    form->addRow(label("时间"), date_);
    auto* pillarRow = new QHBoxLayout;
    const QStringList branches = names(cal::earthlyBranches());
    const QStringList stems = names(cal::heavenlyStems());
    for (int i = 0; i < 5; ++i) {
        pillars_[i] = combo(ctx, i == 2 ? stems : branches, this);
        pillarRow->addWidget(pillars_[i]);
    }
    form->addRow(label("干支"), pillarRow);
    number_ = new QLineEdit(this);
    number_->setPlaceholderText(QStringLiteral("数字"));
    number_->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,5}")), number_));
    number_->setFont(ui::uiFont(ctx, 15));
    form->addRow(label("报数"), number_);
    monthGeneral_ = combo(ctx, branches, this);
    form->addRow(label("月将"), monthGeneral_);
    shehai_ = combo(ctx, {QStringLiteral("涉害深度法"), QStringLiteral("直取孟仲季")}, this);
    form->addRow(label("涉害"), shehai_);
    helpmanType_ = combo(ctx, {QStringLiteral("甲戊庚牛羊"), QStringLiteral("甲羊戊庚牛")}, this);
    form->addRow(label("贵人"), helpmanType_);
    helpmanMode_ = combo(ctx, {QStringLiteral("自动选贵人"), QStringLiteral("昼贵"), QStringLiteral("夜贵")}, this);
    form->addRow(label("取法"), helpmanMode_);
    QStringList genders{QStringLiteral("性别"), QStringLiteral("男命"), QStringLiteral("女命")};
    QStringList benMing{QStringLiteral("本命")};
    for (const auto& b : branches) benMing << b + QStringLiteral("岁");
    auto* q1 = new QHBoxLayout;
    gender1_ = combo(ctx, genders, this);
    benMing1_ = combo(ctx, benMing, this);
    q1->addWidget(gender1_);
    q1->addWidget(benMing1_);
    form->addRow(label("年命一"), q1);
    auto* q2 = new QHBoxLayout;
    gender2_ = combo(ctx, genders, this);
    benMing2_ = combo(ctx, benMing, this);
    q2->addWidget(gender2_);
    q2->addWidget(benMing2_);
    form->addRow(label("年命二"), q2);
    col->addLayout(form);
    col->addSpacing(ui::px(ctx, 40));
    auto* buttons = new QHBoxLayout;
    const QColor primary = ctx.theme().primaryColor;
    auto button = [&](const QString& t, std::function<void()> run, const char* name) {
        auto* b = ui::AppButton::withText(t, ui::uiFont(ctx, 16), primary, std::move(run), this);
        b->setOutline(primary, 0.5, ui::px(ctx, 22));
        b->setFixedSize(ui::px(ctx, 160), ui::px(ctx, 44));
        b->setObjectName(QString::fromLatin1(name));
        return b;
    };
    buttons->addStretch(1);
    buttons->addWidget(button(QStringLiteral("重置"), [this] { reset(); }, "resetInput"));
    buttons->addSpacing(ui::px(ctx, 12));
    buttons->addWidget(button(QStringLiteral("排盘"), [this] { submit(); }, "submitInput"));
    buttons->addStretch(1);
    col->addLayout(buttons);
    col->addStretch(1);
    reset();
}

void LiuRenInputPanel::reset() {
    const auto now = chinaNow();
    date_->setDateTime(QDateTime(QDate(now.year, now.month, now.day), QTime(now.hour, now.minute)));
    number_->clear();
    for (auto* c : {gender1_, benMing1_, gender2_, benMing2_}) c->setCurrentIndex(0);
    const cal::DateTime moment = now;
    if (auto info = cal::buildChartDateInfo(moment, ctx_.preferences().readZiShiSetting())) {
        monthGeneral_->setCurrentIndex(cal::monthGeneralByQi((*info)[cal::kPrevQiName]));
        const int items[5] = {cal::kYearBranch, cal::kMonthBranch, cal::kDayStem, cal::kDayBranch, cal::kHourBranch};
        for (int i = 0; i < 5; ++i) {
            const auto& text = (*info)[std::size_t(items[i])];
            pillars_[i]->setCurrentIndex(i == 2 ? cal::stemIndex(text).value_or(0) : cal::branchIndex(text).value_or(0));
        }
    }
    shehai_->setCurrentIndex(int(ctx_.preferences().get(settings::shehaiType)) == 2 ? 1 : 0);
}

records::Json LiuRenInputPanel::buildRequest() const {
    const QDateTime dt = date_->dateTime();
    const std::string moment = dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:00")).toStdString();
    const int type = tabs_->currentIndex() + 1;
    int sc = 0;
    if (type == 3 && !number_->text().isEmpty()) {
        const int r = number_->text().toInt() % 12;
        sc = r == 0 ? 11 : r - 1;
    }
    auto querent = [](QComboBox* g, QComboBox* b) {
        records::Json list = records::Json::array();
        if (g->currentIndex() != 0 && b->currentIndex() != 0) list = {g->currentIndex(), b->currentIndex()};
        return list;
    };
    records::Json dry = records::Json::array();
    if (type == 2)
        for (auto* c : pillars_) dry.push_back(c->currentIndex());
    const int modes[3] = {3, 1, 2};
    records::Json canShu = {{"sc", sc},
                            {"dry", dry},
                            {"dateStr", moment},
                            {"monthWillIdx", monthGeneral_->currentIndex()},
                            {"helpmanMode", modes[helpmanMode_->currentIndex()]},
                            {"helpmanType", helpmanType_->currentIndex() + 1},
                            {"shehai", shehai_->currentIndex() + 1},
                            {"guazhu1", querent(gender1_, benMing1_)},
                            {"guazhu2", querent(gender2_, benMing2_)},
                            {"isSelectedNm1", gender1_->currentIndex() != 0 && benMing1_->currentIndex() != 0},
                            {"isSelectedNm2", gender2_->currentIndex() != 0 && benMing2_->currentIndex() != 0},
                            {"selectedYearDiZhiIndex", pillars_[0]->currentIndex()},
                            {"selectedMonthDiZhiIndex", pillars_[1]->currentIndex()},
                            {"selectedDayTianGanIndex", pillars_[2]->currentIndex()},
                            {"selectedDayDiZhiIndex", pillars_[3]->currentIndex()},
                            {"selectedTimeDiZhiIndex", pillars_[4]->currentIndex()}};
    return {{"dateTime", moment}, {"canShu", canShu}, {"flag", 1}, {"type", type}};
}

void LiuRenInputPanel::submit() {
    if (ctx_.storedToken().empty()) {
        ui::showLoginRequiredDialog(this, ctx_);
        return;
    }
    if (tabs_->currentIndex() == 2 && number_->text().isEmpty()) {
        ui::showToast(this, QStringLiteral("请输入活时"));
        return;
    }
    if (onSubmit_) onSubmit_(buildRequest());
}

namespace {
ui::ModuleTabHost::Setup liuRenSetup(AppContext& ctx, cases::BijiController* cases) {
    ui::ModuleTabHost::Setup setup;
    setup.chartRoute = QString::fromLatin1(routes::liurenDetail);
    setup.makeForm = [&ctx](ui::ModuleTabHost::SubmitCallback submit) {
        return new LiuRenInputPanel(ctx, [submit](const records::Json& r) { submit(r); });
    };
    // The chart page shows the request it is built with (the user's cast, not a chart of "now").
    setup.makeResult = [&ctx, cases](const ui::ModuleTabHost::Request& request) {
        LiuRenPageArgs args;
        args.castRequest = request;
        return new LiuRenDetailPage(ctx, args, cases, chinaNow);
    };
    return setup;
}
}  // namespace

LiuRenTabHost::LiuRenTabHost(AppContext& ctx, cases::BijiController* cases, QWidget* parent)
    : ui::ModuleTabHost(ctx, liuRenSetup(ctx, cases), parent) {}

LiuRenInputPanel* LiuRenTabHost::panel() const { return qobject_cast<LiuRenInputPanel*>(form()); }
LiuRenDetailPage* LiuRenTabHost::chartPage() const { return qobject_cast<LiuRenDetailPage*>(resultView()); }

}  // namespace norvak::liurenui
