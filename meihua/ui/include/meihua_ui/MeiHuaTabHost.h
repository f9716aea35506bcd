#pragma once
// The Mei Hua module page of the module list: the input form and, after 排盘, the chart. In the regular
// service mode each 排盘 opens "/meihua/detail" with the request; in the comparison mode the chart
// replaces the form in place and a 重新排盘 button brings the form back with its entries.
#include <functional>

#include "calendar/calendar.h"
#include "chartkit/ChartTime.h"
#include "shell/ui/ModuleTabHost.h"

namespace norvak {
class AppContext;
}
namespace norvak::cases {
class BijiController;
}

namespace norvak::meihuaui {

class MeiHuaDetailPage;
class MeiHuaInputPanel;

// The shared module page pattern with the Mei Hua form and chart page.
class MeiHuaTabHost : public ui::ModuleTabHost {
    Q_OBJECT
public:
    MeiHuaTabHost(AppContext& ctx, cases::BijiController* cases, std::function<cal::DateTime()> now = chartkit::chinaNow,
                  QWidget* parent = nullptr);
    bool resultShown() const { return showResult(); }
    MeiHuaInputPanel* panel() const;
    MeiHuaDetailPage* chartPage() const;
};

}  // namespace norvak::meihuaui
