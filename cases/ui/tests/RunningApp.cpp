/*
 * Runs the whole application inside a test, on fake platform services and against a given server,
 * with helpers to open the case page, save cases through the API and take screenshots. The
 * constructor sets the server address, preferences and services before the shell starts, because
 * the start reads them, then waits for the router. One case server process serves all tests and is
 * started on first use.
 */
#include "RunningApp.h"

#include "TextFit.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>

#include "cases/BijiController.h"
#include "client/ClientModule.h"
#include "shell/Theme.h"
#include "shell/ui/HomePage.h"
#include "shell/ui/Overlays.h"

namespace norvak::testing {

RunningApp::RunningApp(const QUrl& root, bool dark, StandardDirsService* downloads, const PrefEntries* stored) {
    qputenv("NORVAK_API_ROOT_URL", root.toString().toUtf8());
    // Replaces the whole store, so it comes before the single entries below, which then win over
    // stored ones of the same name.
    if (stored) platform.preferences.stored = *stored;
    platform.preferences.stored["isAgree"] = true;  // agreed once: the start goes straight on
    if (dark) platform.preferences.stored["theme"] = std::int64_t(0);
    window->resize(1280, 768);
    PlatformServices services = platform.services();
    if (downloads) services.standardDirs = downloads;
    shell = new AppShell(services, window.get());
    registerModulesForTest(shell->context());
    ui::setToastObserver([this](const QString& t) { toasts << t; });
    shell->start();
    window->show();
    waitFor([this] { return shell->router() != nullptr; });  // after the keyring's answer
    // The wait may end without a router, so it is tested again before use.
    if (shell->router()) shell->router()->setTransitionsEnabled(false);
    setClientTimeouts(env());
}

// The observer captures this object, so it must be gone before the object is.
RunningApp::~RunningApp() { ui::setToastObserver({}); }

client::ClientEnvironment& RunningApp::env() { return *client::ensureServerServices(ctx()).environment; }

QWidget* RunningApp::openCases() {
    router().offAllNamed(QStringLiteral("/home"));
    auto* home = top<ui::HomePage>();
    if (!home) return nullptr;
    home->onHomeNavTap(4);
    QApplication::processEvents();
    return home->entryPage(4);
}

namespace {
// Stops the shared server once every test has run, while the application object still lives.
class CaseServerEnvironment : public ::testing::Environment {
public:
    CaseServerProcess& server() {
        // Started on demand, so a run whose tests never ask for the server starts no process.
        if (!server_) server_ = std::make_unique<CaseServerProcess>();
        return *server_;
    }
    void TearDown() override { server_.reset(); }

private:
    std::unique_ptr<CaseServerProcess> server_;
};
// Registered during static initialisation, before the tests run. GoogleTest owns the object, so
// this pointer must not be deleted.
CaseServerEnvironment* const caseServerEnvironment =
    static_cast<CaseServerEnvironment*>(::testing::AddGlobalTestEnvironment(new CaseServerEnvironment));
}  // namespace

CaseServerProcess& sharedCaseServer() { return caseServerEnvironment->server(); }

std::int64_t saveCase(client::ClientEnvironment& env, int dataType, const std::string& wenShi,
                      const std::string& duanYu, const records::Json& caseInfo) {
    cases::BijiController writer(env);
    std::int64_t id = 0;
    const auto body = caseInfo.is_null() ? cases::BijiController::noteSaveBody(wenShi, duanYu)
                                         : cases::BijiController::caseSaveBody(dataType, wenShi, duanYu, caseInfo);
    // Zero means no answer yet and -1 an answer without an id, so a failed save also ends the wait
    // below. writer and id must stay alive until then.
    writer.insertCase(body, [&](const cases::CaseWriteResult& w) { id = w.data.value_or(-1); });
    waitFor([&] { return id != 0; });
    return id;
}

void shoot(QWidget* w, const QString& name) {
    QDir().mkpath(QStringLiteral(CASES_UI_SHOT_DIR));
    // Lets pending layout and style changes happen before the picture is taken.
    QApplication::processEvents();
    w->grab().save(QStringLiteral(CASES_UI_SHOT_DIR) + QLatin1Char('/') + name);
    expectWholeTexts(w, name);
}

}  // namespace norvak::testing
