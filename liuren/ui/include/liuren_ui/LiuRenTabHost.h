#pragma once
// The Da Liu Ren module page of the module list: the input form and, after 排盘, the chart. In the
// regular service mode each 排盘 opens "/liuren/detail" with the request; in the comparison mode the
// chart replaces the form in place and a 重新排盘 button brings the form back with its entries.
#include <functional>
#include <QPointer>
#include <QWidget>
#include "records/json_read.h"
#include "shell/ui/ModuleTabHost.h"

class QComboBox;
class QDateTimeEdit;
class QLineEdit;
class QStackedWidget;
class QTabBar;

namespace norvak {
class AppContext;
}
namespace norvak::cases {
class BijiController;
}
namespace norvak::ui {
class AppButton;
}

namespace norvak::liurenui {

class LiuRenDetailPage;

// The input form: tabs 时间 / 干支 / 报数, the month general, 涉害, noble table and mode, and two querents.
class LiuRenInputPanel : public QWidget {
    Q_OBJECT
public:
    using Submit = std::function<void(const records::Json& request)>;
    LiuRenInputPanel(AppContext& ctx, Submit onSubmit, QWidget* parent = nullptr);
    // 排盘: the sign-in prompt when no one is signed in, else the request to the callback.
    void submit();
    void reset();
    records::Json buildRequest() const;
    QTabBar* tabs() const { return tabs_; }
    QDateTimeEdit* dateEdit() const { return date_; }
    QLineEdit* numberField() const { return number_; }
    QComboBox* pillarCombo(int i) const { return pillars_[i]; }  // year br, month br, day stem, day br, hour br

private:
    AppContext& ctx_;
    Submit onSubmit_;
    QTabBar* tabs_;
    QDateTimeEdit* date_;
    QComboBox* pillars_[5];
    QLineEdit* number_;
    QComboBox *monthGeneral_, *shehai_, *helpmanType_, *helpmanMode_;
    QComboBox *gender1_, *benMing1_, *gender2_, *benMing2_;
};

// The shared module page pattern with the Da Liu Ren form and chart page.
class LiuRenTabHost : public ui::ModuleTabHost {
    Q_OBJECT
public:
    LiuRenTabHost(AppContext& ctx, cases::BijiController* cases, QWidget* parent = nullptr);
    bool resultShown() const { return showResult(); }
    LiuRenInputPanel* panel() const;
    LiuRenDetailPage* chartPage() const;
};

}  // namespace norvak::liurenui
