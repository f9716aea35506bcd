#pragma once
// Qt implementations of the platform services, and the bundle of all eight that the runner registers.
#include <QPointer>
#include <QWidget>
#include <memory>

#include "JsonFilePreferences.h"
#include "platform/PlatformServices.h"

namespace norvak {

class QtDeviceInfo : public DeviceInfoService {
public:
    std::optional<DeviceInfo> deviceInfo() override;
    // The identifier reported for a raw machine id: a keyed hash that only this application produces,
    // so the machine id itself is never sent anywhere. nullopt for an empty machine id.
    static std::optional<QString> appSpecificId(const QByteArray& machineId);
};

class QtFileChooser : public FileChooserService {
public:
    explicit QtFileChooser(QWidget* parentWindow) : parent_(parentWindow) {}
    void chooseFile(const QString& title, const std::vector<FileFilter>& filters, const QString& startFolder,
                    std::function<void(std::optional<QString>)> done) override;

private:
    QPointer<QWidget> parent_;
};

class QtVersionInfo : public VersionInfoService {
public:
    VersionInfo versionInfo() override;
};

class QtStandardDirs : public StandardDirsService {
public:
    std::optional<QString> downloadsDirectory() override;
    std::optional<QString> picturesDirectory() override;
};

class QtScreenGeometry : public ScreenGeometryService {
public:
    std::vector<DisplayInfo> displays() override;
    std::optional<DisplayInfo> primaryDisplay() override;
    QPoint cursorPosition() override;
};

class QtUrlOpener : public UrlOpenerService {
public:
    bool openUrl(const QUrl& url) override;
};

class QtWindowControl : public WindowControlService {
public:
    explicit QtWindowControl(QWidget* window) : window_(window) {}
    void ensureInitialized() override {}
    void waitUntilReadyToShow(std::function<void()> ready) override;
    bool isFullScreen() override;
    void leaveFullScreen() override;
    bool isMaximized() override;
    void unmaximize() override;
    bool isMinimized() override;
    void restore() override;
    QSize size() override;
    void setSize(QSize size) override;
    void setMinimumSize(QSize size) override;
    bool canSetPosition() override;
    void setPosition(QPoint topLeft) override;
    void show() override;
    void focus() override;

private:
    QPointer<QWidget> window_;
};

// The eight services as the runner registers them, in this order: device information, file chooser,
// version information, standard directories, screen geometry, preferences, URL opening, window control.
class QtPlatform {
public:
    QtPlatform(QWidget* mainWindow, QString preferencesPath = JsonFilePreferences::defaultPath());
    PlatformServices services();
    JsonFilePreferences& preferences() { return preferences_; }

private:
    QtDeviceInfo deviceInfo_;
    QtFileChooser fileChooser_;
    QtVersionInfo versionInfo_;
    QtStandardDirs standardDirs_;
    QtScreenGeometry screenGeometry_;
    JsonFilePreferences preferences_;
    QtUrlOpener urlOpener_;
    QtWindowControl windowControl_;
};

}  // namespace norvak
