#include "bazi_ui/BaZiInputForm.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "chartkit/FormWidgets.h"
#include "shell/AppContext.h"
#include "shell/Log.h"
#include "shell/Theme.h"
#include "shell/ui/UiKit.h"

namespace norvak::baziui {

BaZiInputForm::BaZiInputForm(AppContext& ctx, Submit onSubmit, std::function<cal::DateTime()> now, QWidget* parent)
    : QWidget(parent), ctx_(ctx), onSubmit_(std::move(onSubmit)), now_(std::move(now)) {
    // The clock moment of the form's start and its true-solar moment at the stored place, with the
    // equation of time of that moment's own date.
    time_ = new chartkit::CastTimeRows(ctx_, this, f_, now_());
    connect(time_, &chartkit::CastTimeRows::changed, this, [this] { refresh(); });

    auto* bodyCol =
        chartkit::castFormBody(ctx_, this, QMargins(ui::px(ctx_, 16), ui::px(ctx_, 28), ui::px(ctx_, 16), ui::px(ctx_, 20)));
    // The rows on a card of a readable width, centred on wide windows.
    QWidget* card = chartkit::castFormCard(ctx_, bodyCol, QStringLiteral("baziInputCard"));
    auto* col = new QVBoxLayout(card);
    col->setContentsMargins(ui::px(ctx_, 8), ui::px(ctx_, 8), ui::px(ctx_, 8), ui::px(ctx_, 24));
    col->setSpacing(0);

    auto* genders = new QWidget(card);
    auto* genderRow = new QHBoxLayout(genders);
    genderRow->setContentsMargins(0, 0, 0, 0);
    genderRow->setSpacing(ui::px(ctx_, 28));
    auto radio = [&](int value, const QString& label) {
        ui::RadioRow::Options o;
        o.value = value;
        o.groupValue = f_.gender;
        o.label = label;
        o.onChanged = [this](int v) { setBaZiGender(v); };
        auto* r = new ui::RadioRow(ctx_, o, genders);
        genderRow->addWidget(r);
        return r;
    };
    male_ = radio(1, QStringLiteral("男"));
    female_ = radio(2, QStringLiteral("女"));
    genderRow->addStretch(1);
    auto* genderFormRow = new chartkit::FormRow(ctx_, QStringLiteral("性别"), genders, nullptr, {}, card);
    genderFormRow->setTextSource([this] { return f_.gender == 1 ? QStringLiteral("男") : QStringLiteral("女"); });
    col->addWidget(genderFormRow);
    col->addWidget(new ui::ListDivider(ctx_, std::nullopt, card));
    time_->addRows(col, card);
    col->addSpacing(ui::px(ctx_, 40));
    col->addLayout(chartkit::castButtonRow(ctx_, card, [this] { resetBaZiInputForm(); }, [this] { submitBaZiInputForm(); }));

    bodyCol->addStretch(1);
    ui::dismissKeyboardOnTap(this);
    refresh();
}

void BaZiInputForm::setBaZiGender(int gender) {
    if (gender != 1 && gender != 2) return;
    f_.gender = gender;
    refresh();
}

BaZiCastRequest BaZiInputForm::buildBaZiCastRequest() const { return {f_.castDateTime, f_.gender}; }

void BaZiInputForm::submitBaZiInputForm() {
    if (!chartkit::signedInOrPrompt(this, ctx_)) return;
    time_->takeCastMoment();
    debugLog("----排盘----");
    if (onSubmit_) onSubmit_(baZiCastRequestJson(buildBaZiCastRequest()));
}

void BaZiInputForm::resetBaZiInputForm() {
    debugLog("----重置----");
    time_->resetTo(now_());
    refresh();
}

void BaZiInputForm::refresh() {
    male_->setGroupValue(f_.gender);
    female_->setGroupValue(f_.gender);
    time_->refresh();
}

QString BaZiInputForm::rowText(const QString& label) const { return chartkit::formRowText(this, label); }

}  // namespace norvak::baziui
