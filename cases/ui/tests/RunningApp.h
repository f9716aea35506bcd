#pragma once
// The application as the runner starts it (every module announced so far registered), in a window of
// its smallest size, pointed at a case server; and the shared case server of the case-library tests.
#include <memory>

#include <QStringList>
#include <QWidget>

#include "FakePlatform.h"
#include "TestSupport.h"
#include "shell/AppContext.h"
#include "shell/AppRouter.h"
#include "shell/AppShell.h"

namespace norvak {
void registerModulesForTest(AppContext& context);
}

namespace norvak::testing {

struct RunningApp {
    fakes::FakePlatform platform;
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    AppShell* shell = nullptr;
    QStringList toasts;

    // `downloads`, when given, stands in for the fake standard directories; `stored`, when given, is what
    // an earlier run left in the preferences (a start after the program ended).
    explicit RunningApp(const QUrl& root, bool dark = false, StandardDirsService* downloads = nullptr,
                        const PrefEntries* stored = nullptr);
    ~RunningApp();
    AppContext& ctx() { return shell->context(); }
    AppRouter& router() { return *shell->router(); }
    client::ClientEnvironment& env();
    template <class P>
    P* top() {
        return qobject_cast<P*>(router().currentPage());
    }
    // Shows the home screen's 案例 entry; the page, or nullptr.
    QWidget* openCases();
    bool signUp(CaseServerProcess& server, const std::string& email) { return signUpByEmail(env(), server, email); }
};

// One case server for the whole test program, started at the first call.
CaseServerProcess& sharedCaseServer();

// Saves a case (or a note when `caseInfo` is null) directly through the server API; its new id.
std::int64_t saveCase(client::ClientEnvironment& env, int dataType, const std::string& wenShi,
                      const std::string& duanYu, const records::Json& caseInfo);

void shoot(QWidget* w, const QString& name);

}  // namespace norvak::testing
