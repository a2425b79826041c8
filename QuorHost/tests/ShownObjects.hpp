#pragma once

#include <QObject>
#include <QString>

#include <initializer_list>

namespace quorhost::testing {

// The first object named `name` under the roots (their children, child items and content items, sheets
// included) that is not a hidden item; null when there is none.
QObject* findShown(std::initializer_list<QObject*> roots, const QString& name);

} // namespace quorhost::testing
