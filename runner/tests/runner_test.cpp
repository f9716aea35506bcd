/*
 * Tests the parts that join the application to the desktop: the preference file on disk, the
 * device id, the file chooser, the main window and the whole start-up. The file tests write
 * through AppPreferences into a JsonFilePreferences over a temporary folder, then read the bytes
 * back directly or through a second store. Writes are gathered until the event loop turns, flush()
 * is called or the store is destroyed, so each test picks one of these before it looks at the
 * disk. Process-wide state such as the environment, the working folder, the size limit and the
 * window icon is put back for the tests that follow.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QIcon>
#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "JsonFilePreferences.h"
#include "MainWindow.h"
#include "QtPlatform.h"
#include "TestFiles.h"
#include "shell/AppPreferences.h"
#include "shell/AppRouter.h"
#include "shell/AppShell.h"
#include "shell/SettingsKeys.h"
#include "EventWait.h"

using namespace norvak;

namespace {

using test::readFile;
using test::writeFile;

// Load has to call its completion before it returns, since no event loop turns here. A failed
// ASSERT leaves only this helper, not the test that called it.
void loadInto(AppPreferences& prefs, JsonFilePreferences& store) {
    bool done = false;
    prefs.load(store, [&] { done = true; });
    ASSERT_TRUE(done);
}

}  // namespace

// Three setters with completions are answered together, in one turn of the loop; the removal after
// them is left for the destructor, so both ways of reaching the disk are covered.
TEST(JsonFilePreferences, WritesReachTheFileAndReadBackWithTheirKinds) {
    QTemporaryDir dir;
    const QString path = dir.filePath("config/norvak/preferences.json");  // folder does not exist yet
    {
        JsonFilePreferences store(path);
        AppPreferences prefs;
        loadInto(prefs, store);
        std::vector<bool> done;
        prefs.prefsSetBool("isZiShi", true, [&](bool ok) { done.push_back(ok); });
        prefs.prefsSetInt("groupRandomNumber", 1719117172731, [&](bool ok) { done.push_back(ok); });
        prefs.prefsSetString("token", "密文", [&](bool ok) { done.push_back(ok); });
        // Without a completion the write is still gathered with the others, so `done` ends with
        // three answers for five setters.
        prefs.prefsSetStringList("cityName", {"北京市", "北京市", "东城区", "116.41", "39.91"});
        prefs.prefsSetJson("historyTimeList", {{"k", {1, 2}}});
        EXPECT_TRUE(done.empty()) << "a setter must not wait for the disk";
        EXPECT_FALSE(QFile::exists(path));
        QCoreApplication::processEvents();  // the gathered writes go out on the next turn of the loop
        EXPECT_EQ(done, (std::vector<bool>{true, true, true}));
        EXPECT_TRUE(QFile::exists(path));
        prefs.prefsRemove("token");
    }  // destruction writes what is still pending
    // A single name in the folder also shows that no temporary file is left beside the
    // preferences.
    EXPECT_EQ(QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files), QStringList{"preferences.json"});

    JsonFilePreferences again(path);
    AppPreferences prefs;
    loadInto(prefs, again);
    EXPECT_TRUE(prefs.readZiShiSetting());
    // The number is above 2^31 - 1, so it would not survive a pass through a 32-bit int.
    EXPECT_EQ(prefs.prefsGetInt("groupRandomNumber"), 1719117172731);
    EXPECT_FALSE(prefs.contains("token"));
    EXPECT_EQ(prefs.prefStringList("cityName")->at(2), "东城区");
    // The initializer {{"k", {1, 2}}} makes an object whose "k" is the array [1, 2]; element 1 is
    // therefore 2.
    EXPECT_EQ(prefs.getJsonObject("historyTimeList")["k"][1], 2);
}

TEST(JsonFilePreferences, ACorruptFileGivesDefaultsAndIsSetAside) {
    // None of these is a complete JSON object. The array and the bare string are valid JSON, yet
    // count as damage too, because the store needs named entries at the top.
    const QByteArray cases[] = {"{\"isZiShi\": true,", "", "[1,2,3]", "\"text\"", "\xff\xfe{}"};
    for (const QByteArray& bytes : cases) {
        SCOPED_TRACE(bytes.toStdString());
        QTemporaryDir dir;
        const QString path = dir.filePath("preferences.json");
        writeFile(path, bytes);
        JsonFilePreferences store(path);
        AppPreferences prefs;
        loadInto(prefs, store);
        EXPECT_FALSE(prefs.readZiShiSetting());
        EXPECT_TRUE(prefs.get(settings::isDunGan));
        EXPECT_EQ(readFile(path + ".corrupt"), bytes);
        prefs.prefsSetBool("isAgree", true);
        ASSERT_TRUE(store.flush());
        // Exactly one entry: the defaults read above are never written to the file, only what was
        // set.
        EXPECT_EQ(JsonFilePreferences::parse(readFile(path))->size(), 1u);
    }
}

// One bad entry costs only itself: the file as a whole is a valid object, so it is neither refused
// nor set aside, and each mistyped key falls back to its default.
TEST(JsonFilePreferences, EntriesOfTheWrongKindReadAsAbsent) {
    QTemporaryDir dir;
    const QString path = dir.filePath("preferences.json");
    // The values are near misses: a bool as text, a bool as number, a fraction for an int, null,
    // an object, 2^64 - 1 which no signed 64-bit integer holds, and a list with one number among
    // its strings.
    writeFile(path, R"({
        "isZiShi": "true", "isDunGan": 0, "attachType": 2.5, "wayType": null, "theme": {"v": 0},
        "patternType": 18446744073709551615, "cityName": ["北京", 1], "isServiceModeVal": 1,
        "historyTimeList": {"a": 1}
    })");
    JsonFilePreferences store(path);
    AppPreferences prefs;
    loadInto(prefs, store);
    EXPECT_FALSE(prefs.readZiShiSetting());
    EXPECT_TRUE(prefs.get(settings::isDunGan));
    // The default is 1, so this also rules out rounding: 2.5 cut to an integer would read as 2.
    EXPECT_EQ(prefs.get(settings::attachType), 1);
    EXPECT_EQ(prefs.get(settings::wayType), 0);
    EXPECT_EQ(prefs.get(settings::theme), 1);
    EXPECT_EQ(prefs.get(settings::patternType), 0);
    // One element of the wrong kind makes the whole list absent; the good "北京" is not returned
    // alone.
    EXPECT_FALSE(prefs.prefStringList("cityName"));
    EXPECT_EQ(prefs.get(settings::isServiceModeVal), 1);  // the well-typed neighbour survives
    // JSON values are stored as text; an object in the file is not one of the store's kinds.
    EXPECT_TRUE(prefs.getJsonObject("historyTimeList").empty());
    EXPECT_FALSE(QFile::exists(path + ".corrupt"));
}

TEST(JsonFilePreferences, AFailedWriteIsReportedToTheCompletionOnly) {
    QTemporaryDir dir;
    // A regular file takes the place of the parent folder, so the folder cannot be made. Unlike a
    // mode bit, this stops root as well.
    writeFile(dir.filePath("blocker"), "a file where a folder should be");
    JsonFilePreferences store(dir.filePath("blocker/preferences.json"));
    AppPreferences prefs;
    loadInto(prefs, store);
    std::optional<bool> stored;
    // The setter answers true because the value is taken into memory; only the completion tells
    // how the disk write went. The new value stays readable for this run.
    EXPECT_TRUE(prefs.prefsSetInt("wayType", 3, [&](bool ok) { stored = ok; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(stored, false);
    EXPECT_EQ(prefs.get(settings::wayType), 3);
}

namespace {

// Makes every write of this process beyond `bytes` into a file fail, as a full disk would, without
// special mounts or privileges (the limit binds root too).
class FileSizeLimit {
public:
    // SIGXFSZ is ignored before the limit is lowered: its default action ends the process, while
    // with the signal ignored the write merely fails with an error.
    explicit FileSizeLimit(rlim_t bytes) {
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &old_);
        rlimit tight = old_;
        // Only the soft limit is lowered. The hard limit stays as it was, so an unprivileged
        // process may raise the soft one again in the destructor.
        tight.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &tight);
    }
    // Undone in reverse order, so that the signal is still ignored for as long as the tight limit
    // holds.
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, oldHandler_);
    }

private:
    rlimit old_{};
    void (*oldHandler_)(int) = nullptr;
};

// Gives the permission bits alone, or 0 when the file cannot be examined, which matches none of
// the modes expected below.
unsigned modeOf(const QString& path) {
    struct stat st{};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 0777) : 0;
}

}  // namespace

TEST(JsonFilePreferences, AWriteThatFailsKeepsTheOldFileAndSaysSo) {
    // Small enough to sit in a write buffer until the file is committed, and larger than any buffer.
    for (std::size_t size : {std::size_t{3000}, std::size_t{100000}}) {
        SCOPED_TRACE(size);
        QTemporaryDir dir;
        const QString path = dir.filePath("preferences.json");
        writeFile(path, R"({"theme": 0, "isZiShi": true, "wayType": 2, "attachType": 2, "isDunGan": false, "token": "t"})");
        const QByteArray before = readFile(path);
        JsonFilePreferences store(path);
        AppPreferences prefs;
        loadInto(prefs, store);
        std::optional<bool> stored;
        prefs.prefsSetString("historyTimeList", std::string(size, 'x'), [&](bool ok) { stored = ok; });
        {
            // The gathered write runs inside this block, and 1000 bytes are too few for either
            // size. The limit binds the whole process, so it is lifted before anything else is
            // written.
            FileSizeLimit full(1000);
            QCoreApplication::processEvents();
        }
        EXPECT_EQ(stored, false);
        EXPECT_EQ(readFile(path), before);
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"preferences.json"});  // no leftovers
        // Room again: the next write carries everything, the failed entry included.
        prefs.prefsSetBool("isAgree", true);
        ASSERT_TRUE(store.flush());
        auto entries = JsonFilePreferences::parse(readFile(path));
        ASSERT_TRUE(entries);
        // Six entries from the first file, plus historyTimeList whose write failed, plus isAgree:
        // 6 + 2 = 8.
        EXPECT_EQ(entries->size(), 8u);
    }
}

TEST(JsonFilePreferences, ADeepValueIsSetAsideLikeAnyDamage) {
    QTemporaryDir dir;
    const QString path = dir.filePath("preferences.json");
    // Well-formed JSON, but nested 300000 arrays deep, which could exhaust the stack of a parser
    // that recurses. The isZiShi entry after it would read as true if the file were accepted, so
    // the false below shows that all of it was refused.
    const QByteArray bytes = "{\"historyTimeList\": " + QByteArray(300000, '[') + QByteArray(300000, ']') +
                             ", \"isZiShi\": true, \"theme\": 0}";
    writeFile(path, bytes);
    JsonFilePreferences store(path);
    AppPreferences prefs;
    loadInto(prefs, store);
    EXPECT_FALSE(prefs.readZiShiSetting());
    EXPECT_EQ(readFile(path + ".corrupt"), bytes);
    // The damaged file was moved, not copied, and nothing was set since, so no new file has taken
    // its place.
    EXPECT_FALSE(QFile::exists(path));
}

TEST(JsonFilePreferences, AFileThatCanNotBeReadIsNeverWrittenOver) {
    QTemporaryDir dir;
    const QString path = dir.filePath("preferences.json");
    const QByteArray bytes = R"({"theme": 0, "isZiShi": true})";
    writeFile(path, bytes);
    ::chmod(QFile::encodeName(path).constData(), 0200);
    // Mode 0200 still lets the owner write, so it is the store that must hold back after a failed
    // read; the file system would not stop it.
    JsonFilePreferences store(path);
    AppPreferences prefs;
    if (::geteuid() == 0) {
        // Root reads whatever the mode says: read as an ordinary user instead.
        ::chmod(QFile::encodeName(dir.path()).constData(), 0711);
        if (::seteuid(65534) != 0) GTEST_SKIP() << "cannot act as an ordinary user here";
        loadInto(prefs, store);
        // Only the effective id was changed, so the process can become root again. A failed
        // assertion inside loadInto returns here, so the id is restored in that case too.
        ASSERT_EQ(::seteuid(0), 0);
    } else {
        loadInto(prefs, store);
    }
    EXPECT_FALSE(prefs.readZiShiSetting());  // the defaults, for this run
    std::optional<bool> stored;
    prefs.prefsSetBool("isAgree", true, [&](bool ok) { stored = ok; });
    // Under root this write runs with full rights again, so the false answer comes from the store
    // remembering that its read failed.
    QCoreApplication::processEvents();
    EXPECT_EQ(stored, false);
    prefs.prefsSetInt("wayType", 1);
    EXPECT_FALSE(store.flush());
    EXPECT_EQ(readFile(path), bytes);
    EXPECT_FALSE(QFile::exists(path + ".corrupt"));
}

TEST(JsonFilePreferences, TheFileAndItsFolderAreTheOwnersOnly) {
    QTemporaryDir dir;
    const QString folder = dir.filePath("config/norvak");
    const QString path = folder + "/preferences.json";
    {
        // This store is destroyed at the end of the block, so no late write of its own can touch
        // the mode after the chmod below.
        JsonFilePreferences store(path);
        AppPreferences prefs;
        loadInto(prefs, store);
        prefs.prefsSetString("token", "secret");
        ASSERT_TRUE(store.flush());
    }
    EXPECT_EQ(modeOf(path), 0600u);
    EXPECT_EQ(modeOf(folder), 0700u);

    // A file left readable by an earlier version is narrowed on its next write.
    ::chmod(QFile::encodeName(path).constData(), 0644);
    JsonFilePreferences store(path);
    AppPreferences prefs;
    loadInto(prefs, store);
    prefs.prefsSetBool("isAgree", true);
    ASSERT_TRUE(store.flush());
    EXPECT_EQ(modeOf(path), 0600u);
}

TEST(QtDeviceInfo, TheMachineIdIsNeverReportedRaw) {
    const QByteArray machineId = "4c4c4544003957108052b4c04f384d32";
    auto id = QtDeviceInfo::appSpecificId(machineId);
    ASSERT_TRUE(id);
    // The raw id has 32 characters as well, so the length alone proves little; the checks after it
    // require a result that hides the input, repeats for the same machine and differs for another.
    EXPECT_EQ(id->size(), 32);
    EXPECT_FALSE(id->contains(QString::fromLatin1(machineId)));
    EXPECT_EQ(id, QtDeviceInfo::appSpecificId(machineId));
    EXPECT_NE(id, QtDeviceInfo::appSpecificId("another machine"));
    EXPECT_FALSE(QtDeviceInfo::appSpecificId(""));
    auto info = QtDeviceInfo().deviceInfo();
    ASSERT_TRUE(info);
    // The device id is optional; a machine that offers none passes without the comparison.
    if (info->deviceId) {
        EXPECT_NE(info->deviceId->toLatin1(), QSysInfo::machineUniqueId());
    }
}

// The avatar's chooser opens where the user keeps pictures: the Pictures folder the desktop names when it
// exists, else home; never the working folder the program was started from.
TEST(QtFileChooser, OpensInThePicturesFolderOrHomeNeverTheWorkingFolder) {
    QTemporaryDir home, elsewhere;
    const QByteArray oldHome = qgetenv("HOME"), oldConfig = qgetenv("XDG_CONFIG_HOME");
    const QString oldCurrent = QDir::currentPath();
    const QString pictures = home.filePath(QStringLiteral("图片"));
    ASSERT_TRUE(QDir().mkpath(home.filePath(QStringLiteral("config"))));
    // Qt looks up the Pictures folder in user-dirs.dirs under XDG_CONFIG_HOME, so the test names
    // its own folder there without touching the user's settings.
    writeFile(home.filePath(QStringLiteral("config/user-dirs.dirs")), "XDG_PICTURES_DIR=\"" + pictures.toUtf8() + "\"\n");
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toUtf8());
    // The working folder differs from both expected folders, so a dialog that fell back to it
    // would be noticed.
    QDir::setCurrent(elsewhere.path());

    QWidget parent;
    QtFileChooser chooser(&parent);
    // The folder the dialog shows for a start folder; the dialog is cancelled, which answers nullopt.
    auto openedIn = [&](const QString& start) {
        // The outer optional tells whether the callback ran at all, the inner one holds the chosen
        // path; a cancelled dialog must give a set outer and an empty inner.
        std::optional<std::optional<QString>> answer;
        chooser.chooseFile(QStringLiteral("选择头像"), {{QStringLiteral("图片"), {"png"}}}, start,
                           [&](std::optional<QString> path) { answer = path; });
        auto* dialog = parent.findChild<QFileDialog*>();
        if (!dialog) return QStringLiteral("no dialog");
        const QString shown = dialog->directory().absolutePath();
        dialog->reject();
        // A dialog scheduled with deleteLater goes away now. Otherwise the next call's findChild
        // could return this old dialog instead of the new one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(answer && !*answer);
        return shown;
    };
    const struct {
        bool picturesExist;
        QString start;  // "" asks the standard directories
        QString expected;
    } cases[] = {
        {true, "", pictures},
        {false, "", home.path()},                       // named by the desktop but never made
        {true, home.filePath("gone"), home.path()},     // a start folder that is no more
    };
    // The cases depend on their order only through the disk: each one first makes or removes the
    // Pictures folder, so a folder left by the case before does no harm.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected.toStdString());
        if (c.picturesExist) ASSERT_TRUE(QDir().mkpath(pictures));
        else ASSERT_TRUE(QDir(pictures).removeRecursively());
        QString start = c.start;
        if (start.isEmpty()) {
            const std::optional<QString> named = QtStandardDirs().picturesDirectory();
            ASSERT_TRUE(named);
            EXPECT_EQ(*named, c.expected);
            start = *named;
        }
        EXPECT_EQ(openedIn(start), c.expected);
    }

    QDir::setCurrent(oldCurrent);
    qputenv("HOME", oldHome);
    if (oldConfig.isEmpty()) qunsetenv("XDG_CONFIG_HOME");
    else qputenv("XDG_CONFIG_HOME", oldConfig);
}

TEST(QtVersionInfo, ProjectVersionAndBuildNumber) {
    VersionInfo v = QtVersionInfo().versionInfo();
    EXPECT_EQ(v.version, QStringLiteral(NORVAK_TEST_VERSION));
    EXPECT_EQ(v.buildNumber, QStringLiteral(NORVAK_TEST_BUILD_NUMBER));
    EXPECT_EQ(v.appName, QStringLiteral("Norvak排盘"));
}

TEST(Runner, TheWindowIconComesAfterTheFirstFrame) {
    // The icon belongs to the whole application; it is cleared first so that the null check below
    // says something about this window.
    QApplication::setWindowIcon(QIcon());
    MainWindow window;
    QPixmap red(16, 16);
    red.fill(Qt::red);
    window.setIconAfterFirstFrame([red] { return QIcon(red); });
    EXPECT_TRUE(QApplication::windowIcon().isNull());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // The maker handed over above is called only once the window has been drawn, so the icon is
    // waited for, not read at once.
    EXPECT_TRUE(QTest::qWaitFor([] { return !QApplication::windowIcon().isNull(); }, 60000));
    QApplication::setWindowIcon(QIcon());
}

TEST(Runner, ClosingTheMainWindowQuitsTheApplication) {
    ASSERT_TRUE(QApplication::quitOnLastWindowClosed());
    auto* window = new MainWindow;
    // The window is on the heap because closing deletes it; the test must not touch it after
    // exec().
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
    bool timedOut = false;
    QTimer::singleShot(0, window, [window] { window->close(); });
    // Should closing fail to quit, the guard ends the loop after five seconds with code 99, so the
    // test fails instead of hanging.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [&] {
        timedOut = true;
        QCoreApplication::exit(99);
    });
    guard.start(5000);
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_FALSE(timedOut);
}

// The whole start-up with the real services: window prepared, preferences from disk, first route.
class StartUp : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString prefsPath() const { return dir.filePath("norvak/preferences.json"); }

    // Members are destroyed in reverse order, so the platform goes before the window it was given.
    // The shell is a plain pointer that this struct does not delete.
    struct Running {
        std::unique_ptr<MainWindow> window;
        std::unique_ptr<QtPlatform> platform;
        AppShell* shell = nullptr;
    };
    Running start() {
        Running r;
        r.window = std::make_unique<MainWindow>();
        r.platform = std::make_unique<QtPlatform>(r.window.get(), prefsPath());
        r.shell = new AppShell(r.platform->services(), r.window->hostView());
        r.shell->start();
        // The window becoming visible is the sign that start-up got through. If the time runs out,
        // start() returns all the same and the caller's checks report the failure.
        QDeadlineTimer deadline(norvak::testing::kEventWaitMs);
        while (!r.window->isVisible() && !deadline.hasExpired()) QTest::qWait(10);
        QCoreApplication::processEvents();
        return r;
    }
};

TEST_F(StartUp, WindowAndFirstRouteWithoutToken) {
    writeFile(prefsPath(), R"({"isAgree": true})");
    Running r = start();
    EXPECT_EQ(r.window->size(), QSize(1280, 768));
    EXPECT_EQ(r.window->minimumSize(), QSize(1280, 768));
    ASSERT_TRUE(r.shell->router());
    EXPECT_EQ(r.shell->router()->routeStack(), QStringList{"/login/login"});
    EXPECT_FALSE(r.shell->context().isDarkTheme());
    // The width factor is the window's width over 620, here 1280 / 620, about 2.06.
    EXPECT_DOUBLE_EQ(r.shell->context().screen().widthFactor(), 1280.0 / 620.0);
    if (QString out = qEnvironmentVariable("NORVAK_SCREENSHOT_DIR"); !out.isEmpty())
        r.window->grab().save(out + "/startup-login-light.png");
}

TEST_F(StartUp, StoredTokenOpensHomeAndThemeZeroIsDark) {
    // Any stored token is enough for the home route here; "x" is not checked before the first page
    // is chosen.
    writeFile(prefsPath(), R"({"token": "x", "theme": 0, "isAgree": true})");
    Running r = start();
    EXPECT_EQ(r.shell->router()->routeStack(), QStringList{"/home"});
    EXPECT_TRUE(r.shell->context().isDarkTheme());
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), QColor(0x11, 0x11, 0x11));
    if (QString out = qEnvironmentVariable("NORVAK_SCREENSHOT_DIR"); !out.isEmpty())
        r.window->grab().save(out + "/startup-home-dark.png");
}

// The QApplication has to exist before any test makes a widget. No loop runs here; the tests turn
// it themselves through processEvents, qWait or exec.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
