#pragma once
// In-memory stand-ins for the platform services, for tests. Nothing here blocks, touches the disk or
// opens a window; each fake records what the App asked of it.
#include <deque>
#include <memory>

#include "platform/PlatformServices.h"

namespace norvak::fakes {

class FakeDeviceInfo : public DeviceInfoService {
public:
    std::optional<DeviceInfo> info = DeviceInfo{"test-pc", "Debian GNU/Linux", "12", QStringLiteral("0123abcd")};
    std::optional<DeviceInfo> deviceInfo() override { return info; }
};

class FakeFileChooser : public FileChooserService {
public:
    // The answer given to the next request; nullopt plays a cancelled dialog.
    std::optional<QString> answer;
    int requests = 0;
    QString startFolder;  // of the last request
    void chooseFile(const QString&, const std::vector<FileFilter>&, const QString& start,
                    std::function<void(std::optional<QString>)> done) override {
        ++requests;
        startFolder = start;
        if (done) done(answer);
    }
};

class FakeVersionInfo : public VersionInfoService {
public:
    VersionInfo info{QStringLiteral("Norvak排盘"), "norvak", "0.1.0", "1"};
    VersionInfo versionInfo() override { return info; }
};

class FakeStandardDirs : public StandardDirsService {
public:
    std::optional<QString> downloads = QStringLiteral("/tmp");
    std::optional<QString> pictures = QStringLiteral("/tmp");
    std::optional<QString> downloadsDirectory() override { return downloads; }
    std::optional<QString> picturesDirectory() override { return pictures; }
};

class FakeScreenGeometry : public ScreenGeometryService {
public:
    std::vector<DisplayInfo> all{{QRect(0, 0, 1920, 1080), QRect(0, 0, 1920, 1040)}};
    int primaryIndex = 0;
    QPoint cursor{100, 100};
    std::vector<DisplayInfo> displays() override { return all; }
    std::optional<DisplayInfo> primaryDisplay() override {
        if (primaryIndex < 0 || primaryIndex >= int(all.size())) return std::nullopt;
        return all[primaryIndex];
    }
    QPoint cursorPosition() override { return cursor; }
};

// Keeps the entries in memory. With `deferWrites` the completions wait for `completeWrites()`, which
// shows that callers never wait for them.
class FakePreferences : public PreferencesService {
public:
    PrefEntries stored;
    bool loadFails = false;
    bool writesFail = false;
    bool deferWrites = false;
    int writeCount = 0;
    void load(std::function<void(std::optional<PrefEntries>)> done) override;
    void write(const std::string& key, const PrefValue& value, std::function<void(bool)> done) override;
    void remove(const std::string& key, std::function<void(bool)> done) override;
    void completeWrites();
    // Completes the deferred writes, as a store that persists its pending entries.
    int flushCount = 0;
    bool flush() override {
        ++flushCount;
        completeWrites();
        return !writesFail;
    }

private:
    std::deque<std::function<void()>> pending_;
    void finish(std::function<void(bool)> done);
};

class FakeUrlOpener : public UrlOpenerService {
public:
    std::vector<QUrl> opened;
    bool openUrl(const QUrl& url) override {
        opened.push_back(url);
        return true;
    }
};

class FakeWindowControl : public WindowControlService {
public:
    bool fullScreen = false, maximized = false, minimized = false, shown = false, focused = false;
    bool placementAllowed = true;
    QSize currentSize{800, 600};
    QSize minimumSize;
    std::optional<QPoint> position;
    std::vector<std::string> calls;  // the order of the commands received
    std::function<void()> readyCallback;  // held until `becomeReady()`
    bool autoReady = true;

    void ensureInitialized() override { calls.push_back("init"); }
    void waitUntilReadyToShow(std::function<void()> ready) override;
    void becomeReady();
    bool isFullScreen() override { return fullScreen; }
    void leaveFullScreen() override { calls.push_back("leaveFullScreen"); fullScreen = false; }
    bool isMaximized() override { return maximized; }
    void unmaximize() override { calls.push_back("unmaximize"); maximized = false; }
    bool isMinimized() override { return minimized; }
    void restore() override { calls.push_back("restore"); minimized = false; }
    QSize size() override { return currentSize; }
    void setSize(QSize s) override { calls.push_back("setSize"); currentSize = s; }
    void setMinimumSize(QSize s) override { calls.push_back("setMinimumSize"); minimumSize = s; }
    bool canSetPosition() override { return placementAllowed; }
    void setPosition(QPoint p) override { calls.push_back("setPosition"); position = p; }
    void show() override { calls.push_back("show"); shown = true; }
    void focus() override { calls.push_back("focus"); focused = true; }
};

// All eight fakes together, with the bundle that `appMain` and `AppContext` take.
struct FakePlatform {
    FakeDeviceInfo deviceInfo;
    FakeFileChooser fileChooser;
    FakeVersionInfo versionInfo;
    FakeStandardDirs standardDirs;
    FakeScreenGeometry screenGeometry;
    FakePreferences preferences;
    FakeUrlOpener urlOpener;
    FakeWindowControl windowControl;

    PlatformServices services() {
        return {&deviceInfo, &fileChooser, &versionInfo, &standardDirs,
                &screenGeometry, &preferences, &urlOpener, &windowControl};
    }
};

}  // namespace norvak::fakes
