#include "settings/ServiceModePage.h"

#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

#include "settings/SettingsPageFrame.h"
#include "shell/AppContext.h"
#include "shell/AppPreferences.h"
#include "shell/AppQuit.h"
#include "shell/Log.h"
#include "shell/Routes.h"
#include "shell/SettingsKeys.h"
#include "shell/Theme.h"
#include "shell/ui/ModuleTabHost.h"
#include "shell/ui/Overlays.h"
#include "shell/ui/UiKit.h"

namespace norvak::settingsui {

using ui::px;
using ui::uiFont;

ServiceModePage::ServiceModePage(AppContext& ctx, QWidget* parent) : QWidget(parent), ctx_(ctx) {
    setObjectName(QStringLiteral("ServiceModePage"));
    setProperty("route", QString::fromUtf8(routes::settingsServiceMode));
    debugLog("ServiceModeController onInit");
    // Only 1 is the comparison mode for the tab hosts; any other stored value is shown as what it does.
    selected_ = ui::readServiceMode(ctx.preferences()) == 1 ? 1 : 0;

    SettingsPageFrame frame(ctx, this, QStringLiteral("应用服务模式"));
    frame.column()->addSpacing(px(ctx, 16));
    QWidget* card = frame.addGroup(QString());
    struct Mode {
        int value;
        const char* title;
        const char* description;
    };
    const Mode modes[] = {
        {0, "常规模式", "常规模式下，模块排盘结果会使用一个新页面来呈现。"},
        {1, "对比模式", "对比模式下，模块排盘结果会在当前页面呈现，且可自由切换对比参考。"},
    };
    for (const Mode& m : modes) {
        if (m.value == 1) card->layout()->addWidget(new ui::ListDivider(ctx, std::nullopt, card));
        ui::RadioRow::Options o;
        o.height = 40;
        o.width = 28;
        o.value = m.value;
        o.groupValue = selected_;
        o.scale = 1.1;
        o.onChanged = [this](int v) {
            if (v == selected_) return;  // the radio already chosen changes nothing
            if (v == 1) switchToCompareMode();
            else switchToNormalMode();
        };
        auto* radio = new ui::RadioRow(ctx, o);
        radio->setObjectName(QStringLiteral("modeRadio%1").arg(m.value));
        (m.value == 0 ? normal_ : compare_) = radio;
        // Only the radio acts: the rest of the row does nothing when tapped.
        auto* row = new ui::SettingsOptionRow(ctx, QString::fromUtf8(m.title), QString::fromUtf8(m.description), {},
                                              groupRowDecoration(ctx, m.value == 0, m.value == 1), radio,
                                              QMargins(16, 14, 12, 14), card);
        row->setObjectName(QStringLiteral("modeRow%1").arg(m.value));
        row->setCursor(Qt::ArrowCursor);
        card->layout()->addWidget(row);
    }
    frame.finish();
}

void ServiceModePage::select(int mode) {
    selected_ = mode;
    normal_->setGroupValue(mode);
    compare_->setGroupValue(mode);
}

void ServiceModePage::saveServiceMode(int mode) { ctx_.preferences().set(settings::isServiceModeVal, mode); }

void ServiceModePage::switchToCompareMode() { switchTo(1); }
void ServiceModePage::switchToNormalMode() { switchTo(0); }

void ServiceModePage::switchTo(int mode) {
    select(mode);
    // Stored before the user answers: ending the application by other means keeps the new mode.
    saveServiceMode(mode);
    QPointer<ServiceModePage> self(this);
    const QString message = mode == 1 ? QStringLiteral("切换至“对比模式”，需要重启应用，确定继续切换？")
                                      : QStringLiteral("切换至“常规模式”，需要重启应用，确定继续切换？");
    auto onCancel = [self, mode] {
        if (!self) return;
        self->select(1 - mode);
        self->saveServiceMode(1 - mode);
    };
    // Neither the barrier nor the back key closes the question.
    dialog_ = askHint(this, ctx_, QStringLiteral("ServiceModeDialog"), message, QStringLiteral("继续切换"),
                      [self, mode](ui::ModalDialog&) {
        if (!self) return;
        self->saveServiceMode(mode);
        ui::showLoading(self);
        // The question stays on screen until the application ends.
        QTimer::singleShot(kQuitDelayMs, self, [self] {
            if (self) self->quitApp();
        });
    }, false, onCancel);
}

void ServiceModePage::quitApp() {
    ui::dismissLoading(this);
    quitApplication(ctx_, 0);
}

}  // namespace norvak::settingsui
