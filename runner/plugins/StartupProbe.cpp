#include "StartupProbe.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <chrono>
#include <cstdio>

namespace norvak {
namespace {

long residentKb() {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

class FirstFrameWatcher : public QObject {
public:
    FirstFrameWatcher(QWidget* window, qint64 t0, QString screenshot)
        : QObject(window), window_(window), t0_(t0), screenshot_(std::move(screenshot)) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!fired_ && event->type() == QEvent::Expose && window_ && window_->windowHandle() &&
            window_->windowHandle()->isExposed()) {
            fired_ = true;
            // The window handles the expose here and now, painting and flushing its first frame; the
            // time is taken right after, so that neither the frame's own painting is left out nor work
            // the program queued behind the frame (building its pages) is counted.
            watched->event(event);
            frameAt_ = now();
            frameRssKb_ = residentKb();
            QTimer::singleShot(0, this, [this] { report(); });
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    static qint64 now() {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    }

    void report() {
        if (t0_ > 0) {
            std::printf("first-frame-ms %.1f\nrss-kb %ld\n", (frameAt_ - t0_) / 1e6, frameRssKb_);
            std::fflush(stdout);
        }
        if (!screenshot_.isEmpty()) {
            QTimer::singleShot(500, this, [this] {
                if (window_) window_->grab().save(screenshot_);
                quitForSure();
            });
        } else if (t0_ > 0) {
            quitForSure();
        }
    }

    // The first frame may be painted inside a nested event loop that runs before the main loop starts
    // (a module waiting for a service at start-up); a quit there would be lost, so keep asking.
    void quitForSure() {
        auto* again = new QTimer(this);
        QObject::connect(again, &QTimer::timeout, [] { QCoreApplication::quit(); });
        again->start(20);
        QCoreApplication::quit();
    }

    QPointer<QWidget> window_;
    qint64 t0_;
    QString screenshot_;
    qint64 frameAt_ = 0;
    long frameRssKb_ = -1;
    bool fired_ = false;
};

}  // namespace

void installStartupProbe(QWidget* window) {
    const qint64 t0 = qEnvironmentVariable("NORVAK_PROBE_T0").toLongLong();
    const QString screenshot = qEnvironmentVariable("NORVAK_SCREENSHOT");
    if (t0 <= 0 && screenshot.isEmpty()) return;
    window->winId();  // create the native window so that its expose events can be watched
    auto* watcher = new FirstFrameWatcher(window, t0, screenshot);
    window->windowHandle()->installEventFilter(watcher);
}

}  // namespace norvak
