#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <initializer_list>

namespace quorhost::testing {

enum class ViewVisit { descend, skipBelow, stop };

// Visits every object under the roots once, breadth first: their children, child items and content items,
// sheets included. `visit` decides whether to look below an object, or to stop.
void visitViewObjects(std::initializer_list<QObject*> roots, const std::function<ViewVisit(QObject*)>& visit);

// The first object named `name` under the roots that is not a hidden item; null when there is none.
QObject* findShown(std::initializer_list<QObject*> roots, const QString& name);

} // namespace quorhost::testing
