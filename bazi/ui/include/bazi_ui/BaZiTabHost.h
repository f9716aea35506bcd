#pragma once
// The 八字 and 紫微 module pages of the module list: both put the Ba Zi form and, after 排盘, the Ba Zi
// result in one place. In the regular service mode each 排盘 opens "/bazi/detail" with the request; in the
// comparison mode the result replaces the form in place and a 重新排盘 button brings the form back with
// its entries.
#include <functional>

#include "bazi_ui/BaZiInputForm.h"
#include "shell/ui/ModuleTabHost.h"

namespace norvak {
class AppContext;
}
namespace norvak::cases {
class BijiController;
}

namespace norvak::baziui {

class BaZiDetailPage;

class BaZiTabHost : public ui::ModuleTabHost {
    Q_OBJECT
public:
    BaZiTabHost(AppContext& ctx, cases::BijiController* cases, std::function<cal::DateTime()> now = chartkit::chinaNow,
                QWidget* parent = nullptr);
    bool resultShown() const { return showResult(); }
    BaZiInputForm* inputForm() const;
    BaZiDetailPage* chartPage() const;
};

// The second entry of the same form and result, opening the same route.
class ZiWeiTabHost : public BaZiTabHost {
    Q_OBJECT
public:
    using BaZiTabHost::BaZiTabHost;
};

}  // namespace norvak::baziui
