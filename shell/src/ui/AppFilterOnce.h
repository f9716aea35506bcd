#pragma once

#include <QCoreApplication>
#include <QString>

namespace norvak::ui {

// An application-wide watcher is asked for by start-up and again by the widgets that rely on it (every
// capped text field asks for the drop watcher): it is found again by its name, so no event is handled twice.
template <class Filter>
void installAppFilterOnce(const QString& name) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || app->findChild<QObject*>(name, Qt::FindDirectChildrenOnly)) return;
    auto* filter = new Filter(app);
    filter->setObjectName(name);
    app->installEventFilter(filter);
}

}  // namespace norvak::ui
