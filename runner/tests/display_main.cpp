// The display layer's program: the local case server with the test account, then every test of the
// parts linked beside it; started by a test with `--child`, one scenario of that test instead.
#include <cstring>

#include "DisplayFixture.h"

using namespace norvak;
using namespace norvak::display;

namespace norvak::display {
INSTANTIATE_TEST_SUITE_P(Looks, Display,
                         ::testing::Values(Look{{1280, 768}, false}, Look{{1280, 768}, true}, Look{{1600, 1000}, false},
                                           Look{{1600, 1000}, true}),
                         lookName);
}  // namespace norvak::display

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fprintf(stderr, "display tests: no X display (run them through ctest, which starts an X server for each part, or under xvfb-run)\n");
        return 77;
    }
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    if (argc > 1 && std::strcmp(argv[1], "--child") == 0) return runAsChild(QCoreApplication::arguments().mid(2));
    CaseServerProcess caseServer;
    server = &caseServer;
    {
        norvak::testing::ClientHarness h(caseServer.root());
        if (!caseServer.started() || !norvak::testing::signUpByEmail(h, caseServer, kEmail, kPassword)) {
            std::fprintf(stderr, "display tests: the local case server did not sign the test account up\n");
            return 1;
        }
    }
    const int rc = RUN_ALL_TESTS();
    server = nullptr;
    return rc;
}
