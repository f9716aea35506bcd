#pragma once
// The Ba Zi casting form of the 八字 and 紫微 module pages: 性别 (男 / 女), the 时间 and 真时 rows of the
// shared casting rows (the clock moment, or its true-solar moment at the stored place), "重置" and "排盘".
// "排盘" hands a `BaZiCastRequest` ({"dateTime", "xb"}) to the tab host.
#include <functional>

#include <QWidget>

#include "bazi_ui/BaZiPageState.h"
#include "chartkit/CastFormRows.h"
#include "chartkit/ChartTime.h"

namespace norvak {
class AppContext;
}
namespace norvak::ui {
class RadioRow;
}

namespace norvak::baziui {

struct BaZiFormFields : chartkit::CastTimeFields {
    int gender = 1;  // 1 男, 2 女
};

class BaZiInputForm : public QWidget {
    Q_OBJECT
public:
    using Submit = std::function<void(const records::Json& request)>;
    BaZiInputForm(AppContext& ctx, Submit onSubmit, std::function<cal::DateTime()> now = chartkit::chinaNow,
                  QWidget* parent = nullptr);

    const BaZiFormFields& fields() const { return f_; }
    chartkit::CastTimeRows& timeRows() const { return *time_; }

    void setBaZiGender(int gender);
    // "排盘": the sign-in prompt when no one is signed in, else the request to the callback.
    void submitBaZiInputForm();
    // "重置": both moments from the present; the gender, the time source and the place stay.
    void resetBaZiInputForm();
    BaZiCastRequest buildBaZiCastRequest() const;

    // The content of the row `label` ("性别", "时间", "真时"), as the user reads it.
    QString rowText(const QString& label) const;

private:
    void refresh();

    AppContext& ctx_;
    Submit onSubmit_;
    std::function<cal::DateTime()> now_;
    BaZiFormFields f_;
    chartkit::CastTimeRows* time_ = nullptr;
    ui::RadioRow* male_ = nullptr;
    ui::RadioRow* female_ = nullptr;
};

}  // namespace norvak::baziui
