#pragma once

#include <QObject>

#include <utility>

namespace quorhost {

// Keeps `held` until `object`'s QObject base is destroyed, after its QPointers went null. Called from a
// destructor for a member whose release may resume work that checks such a QPointer: among the members it
// would still find the object, half destroyed.
template <typename Held> void holdUntilDestroyed(QObject& object, Held held)
{
    QObject::connect(&object, &QObject::destroyed, [held = std::move(held)] {});
}

} // namespace quorhost
