#include "QtPlatform.h"

#include <QCursor>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMessageAuthenticationCode>
#include <QScreen>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTimer>

#ifndef NORVAK_VERSION
#define NORVAK_VERSION "0.0.0"
#endif
#ifndef NORVAK_BUILD_NUMBER
#define NORVAK_BUILD_NUMBER "0"
#endif

namespace norvak {

// --- device information ---

std::optional<QString> QtDeviceInfo::appSpecificId(const QByteArray& machineId) {
    if (machineId.isEmpty()) return std::nullopt;
    static const QByteArray key = QByteArrayLiteral("Norvak device identifier v1");
    return QString::fromLatin1(
        QMessageAuthenticationCode::hash(machineId, key, QCryptographicHash::Sha256).toHex().left(32));
}

std::optional<DeviceInfo> QtDeviceInfo::deviceInfo() {
    DeviceInfo info;
    info.computerName = QSysInfo::machineHostName();
    info.osName = QSysInfo::prettyProductName();
    info.osVersion = QSysInfo::productVersion();
    info.deviceId = appSpecificId(QSysInfo::machineUniqueId());
    if (info.computerName.isEmpty() && info.osName.isEmpty()) return std::nullopt;
    return info;
}

// --- file chooser ---

void QtFileChooser::chooseFile(const QString& title, const std::vector<FileFilter>& filters, const QString& startFolder,
                               std::function<void(std::optional<QString>)> done) {
    QStringList nameFilters;
    for (const FileFilter& f : filters) {
        QStringList patterns;
        for (const QString& ext : f.extensions) patterns << QStringLiteral("*.") + ext;
        nameFilters << QStringLiteral("%1 (%2)").arg(f.label, patterns.join(u' '));
    }
    // Without a folder of its own the dialog would open in the working folder the program was started in.
    const QString start = !startFolder.isEmpty() && QFileInfo(startFolder).isDir() ? startFolder : QDir::homePath();
    auto* dialog = new QFileDialog(parent_, title, start);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFile);
    if (!nameFilters.isEmpty()) dialog->setNameFilters(nameFilters);
    auto answered = std::make_shared<bool>(false);
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog, [done, answered](const QString& path) {
        *answered = true;
        if (done) done(path);
    });
    QObject::connect(dialog, &QDialog::finished, dialog, [done, answered](int) {
        if (!*answered && done) done(std::nullopt);
    });
    dialog->open();  // window-modal, does not block the caller
}

// --- version information ---

VersionInfo QtVersionInfo::versionInfo() {
    return {QStringLiteral("Norvak排盘"), QStringLiteral("norvak"), QStringLiteral(NORVAK_VERSION),
            QStringLiteral(NORVAK_BUILD_NUMBER)};
}

// --- standard directories ---

std::optional<QString> QtStandardDirs::downloadsDirectory() {
    QString dir = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (dir.isEmpty()) return std::nullopt;
    return dir;
}

std::optional<QString> QtStandardDirs::picturesDirectory() {
    // The Pictures folder is named even where it was never made (XDG names ~/Pictures by default).
    for (const QString& dir : {QStandardPaths::writableLocation(QStandardPaths::PicturesLocation), QDir::homePath()})
        if (!dir.isEmpty() && QFileInfo(dir).isDir()) return dir;
    return std::nullopt;
}

// --- screen geometry ---

namespace {
DisplayInfo toDisplay(const QScreen* s) { return {s->geometry(), s->availableGeometry()}; }
}  // namespace

std::vector<DisplayInfo> QtScreenGeometry::displays() {
    std::vector<DisplayInfo> out;
    for (const QScreen* s : QGuiApplication::screens()) out.push_back(toDisplay(s));
    return out;
}

std::optional<DisplayInfo> QtScreenGeometry::primaryDisplay() {
    if (const QScreen* s = QGuiApplication::primaryScreen()) return toDisplay(s);
    return std::nullopt;
}

QPoint QtScreenGeometry::cursorPosition() { return QCursor::pos(); }

// --- URL opening ---

bool QtUrlOpener::openUrl(const QUrl& url) { return url.isValid() && QDesktopServices::openUrl(url); }

// --- window control ---

void QtWindowControl::waitUntilReadyToShow(std::function<void()> ready) {
    if (!window_) return;
    QTimer::singleShot(0, window_, std::move(ready));
}

bool QtWindowControl::isFullScreen() { return window_ && window_->isFullScreen(); }
void QtWindowControl::leaveFullScreen() {
    if (window_) window_->setWindowState(window_->windowState() & ~Qt::WindowFullScreen);
}
bool QtWindowControl::isMaximized() { return window_ && window_->isMaximized(); }
void QtWindowControl::unmaximize() {
    if (window_) window_->setWindowState(window_->windowState() & ~Qt::WindowMaximized);
}
bool QtWindowControl::isMinimized() { return window_ && window_->isMinimized(); }
void QtWindowControl::restore() {
    if (window_) window_->setWindowState((window_->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
}
QSize QtWindowControl::size() { return window_ ? window_->size() : QSize(); }
void QtWindowControl::setSize(QSize s) {
    if (window_) window_->resize(s);
}
void QtWindowControl::setMinimumSize(QSize s) {
    if (window_) window_->setMinimumSize(s);
}
bool QtWindowControl::canSetPosition() {
    // Wayland does not let clients place their own windows.
    return !QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}
void QtWindowControl::setPosition(QPoint p) {
    if (window_) window_->move(p);
}
void QtWindowControl::show() {
    if (!window_) return;
    window_->show();
    window_->raise();
    window_->activateWindow();
}
void QtWindowControl::focus() {
    if (!window_) return;
    window_->activateWindow();
    window_->setFocus(Qt::ActiveWindowFocusReason);
}

// --- the bundle ---

QtPlatform::QtPlatform(QWidget* mainWindow, QString preferencesPath)
    : fileChooser_(mainWindow), preferences_(std::move(preferencesPath)), windowControl_(mainWindow) {}

PlatformServices QtPlatform::services() {
    return {&deviceInfo_, &fileChooser_, &versionInfo_, &standardDirs_,
            &screenGeometry_, &preferences_, &urlOpener_, &windowControl_};
}

}  // namespace norvak
