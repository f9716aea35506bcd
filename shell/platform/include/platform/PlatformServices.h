#pragma once
// The eight services through which the App library reaches the desktop. The runner owns the
// implementations and hands them to `appMain`; the App library only borrows them, so neither side frees
// what the other allocated. Every call is made on the UI thread.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QUrl>

namespace norvak {

// --- 1. device information -------------------------------------------------------------------------
struct DeviceInfo {
    QString computerName;  // plain, not encoded
    QString osName;        // e.g. "Debian GNU/Linux"
    QString osVersion;     // e.g. "12"
    // An identifier stable for this machine and this application. Implementations derive it from the
    // machine id through an application-specific hash, so the raw machine id never leaves the computer.
    std::optional<QString> deviceId;
};

class DeviceInfoService {
public:
    virtual ~DeviceInfoService() = default;
    // nullopt when the device information can't be read at all.
    virtual std::optional<DeviceInfo> deviceInfo() = 0;
};

// --- 2. file chooser -------------------------------------------------------------------------------
struct FileFilter {
    QString label;           // e.g. "图片"
    QStringList extensions;  // without dot: {"png", "jpg"}
};

class FileChooserService {
public:
    virtual ~FileChooserService() = default;
    // Never blocks: `done` runs later with the chosen absolute path, or nullopt when the user cancels.
    // The chooser opens in `startFolder`; in the user's home folder when that is empty or gone (never in
    // the program's working folder, which means nothing to the user).
    virtual void chooseFile(const QString& title, const std::vector<FileFilter>& filters, const QString& startFolder,
                            std::function<void(std::optional<QString>)> done) = 0;
};

// --- 3. version information ------------------------------------------------------------------------
struct VersionInfo {
    QString appName;      // "Norvak排盘"
    QString packageName;  // "norvak"
    QString version;      // the project version, "major.minor.patch"
    QString buildNumber;  // the build number of this build, as text
};

class VersionInfoService {
public:
    virtual ~VersionInfoService() = default;
    virtual VersionInfo versionInfo() = 0;
};

// --- 4. standard directories -----------------------------------------------------------------------
class StandardDirsService {
public:
    virtual ~StandardDirsService() = default;
    // The user's Downloads folder (absolute path), or nullopt when the platform names none.
    virtual std::optional<QString> downloadsDirectory() = 0;
    // Where pictures are looked for: the user's Pictures folder when it exists, else the home folder;
    // nullopt when neither does.
    virtual std::optional<QString> picturesDirectory() = 0;
};

// --- 5. screen geometry ----------------------------------------------------------------------------
struct DisplayInfo {
    QRect frame;         // the display's full area, in global logical coordinates
    QRect visibleFrame;  // without panels and docks; empty when the platform reports none
};

class ScreenGeometryService {
public:
    virtual ~ScreenGeometryService() = default;
    virtual std::vector<DisplayInfo> displays() = 0;
    virtual std::optional<DisplayInfo> primaryDisplay() = 0;
    virtual QPoint cursorPosition() = 0;
};

// --- 6. key-value preferences ----------------------------------------------------------------------
// The value kinds of the store. JSON values are kept as text entries holding their JSON encoding.
using PrefValue = std::variant<bool, std::int64_t, std::string, std::vector<std::string>>;
using PrefEntries = std::map<std::string, PrefValue, std::less<>>;

class PreferencesService {
public:
    virtual ~PreferencesService() = default;
    // Reads every stored entry. `done` runs once: with the entries (empty on a fresh installation or when
    // the stored data is unreadable), or nullopt when no store can be opened at all.
    virtual void load(std::function<void(std::optional<PrefEntries>)> done) = 0;
    // Persists one entry without blocking the caller; `done` (may be empty) runs later with true when the
    // entry reached the disk. Writes persist in call order.
    virtual void write(const std::string& key, const PrefValue& value, std::function<void(bool)> done) = 0;
    virtual void remove(const std::string& key, std::function<void(bool)> done) = 0;
    // Persists every entry still pending now, before the application ends; true when all reached the
    // disk. A store that writes at once has nothing to do.
    virtual bool flush() { return true; }
};

// --- 7. URL opening --------------------------------------------------------------------------------
class UrlOpenerService {
public:
    virtual ~UrlOpenerService() = default;
    // Opens the address in the user's browser; false when the platform refused.
    virtual bool openUrl(const QUrl& url) = 0;
};

// --- 8. window control -----------------------------------------------------------------------------
class WindowControlService {
public:
    virtual ~WindowControlService() = default;
    // Returns once the window-control service can take commands.
    virtual void ensureInitialized() = 0;
    // Runs `ready` (later, on the UI thread) once the window can be shown.
    virtual void waitUntilReadyToShow(std::function<void()> ready) = 0;
    virtual bool isFullScreen() = 0;
    virtual void leaveFullScreen() = 0;
    virtual bool isMaximized() = 0;
    virtual void unmaximize() = 0;
    virtual bool isMinimized() = 0;
    virtual void restore() = 0;
    virtual QSize size() = 0;
    virtual void setSize(QSize size) = 0;
    virtual void setMinimumSize(QSize size) = 0;
    // False where the platform forbids clients to place their windows (Wayland): placement is then the
    // window manager's.
    virtual bool canSetPosition() = 0;
    virtual void setPosition(QPoint topLeft) = 0;
    virtual void show() = 0;  // shown and activated
    virtual void focus() = 0;
};

// The bundle handed to `appMain`. All pointers are borrowed and outlive the App.
struct PlatformServices {
    DeviceInfoService* deviceInfo = nullptr;
    FileChooserService* fileChooser = nullptr;
    VersionInfoService* versionInfo = nullptr;
    StandardDirsService* standardDirs = nullptr;
    ScreenGeometryService* screenGeometry = nullptr;
    PreferencesService* preferences = nullptr;
    UrlOpenerService* urlOpener = nullptr;
    WindowControlService* windowControl = nullptr;
};

}  // namespace norvak
