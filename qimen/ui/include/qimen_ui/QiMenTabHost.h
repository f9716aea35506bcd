#pragma once
// The Qi Men module page of the module list: the casting form and, after 排盘, the chart. In the regular
// service mode each 排盘 opens "/qimen/detail" with the request; in the comparison mode the chart replaces
// the form in place and a 重新排盘 button brings the form back with its entries.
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

namespace norvak::qimenui {

class QiMenDetailPage;
class QiMenInputPanel;

class QiMenTabHost : public ui::ModuleTabHost {
    Q_OBJECT
public:
    QiMenTabHost(AppContext& ctx, cases::BijiController* cases, std::function<cal::DateTime()> now = chartkit::chinaNow,
                 QWidget* parent = nullptr);
    bool resultShown() const { return showResult(); }
    QiMenInputPanel* panel() const;
    QiMenDetailPage* chartPage() const;
};

}  // namespace norvak::qimenui
