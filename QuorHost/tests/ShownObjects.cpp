#include "ShownObjects.hpp"

#include <QQuickItem>

#include <deque>
#include <set>

namespace quorhost::testing {

QObject* findShown(std::initializer_list<QObject*> roots, const QString& name)
{
    std::deque<QObject*> pending(roots);
    std::set<QObject*> seen;
    while (!pending.empty()) {
        QObject* object = pending.front();
        pending.pop_front();
        if (!object || !seen.insert(object).second)
            continue;
        auto* item = qobject_cast<QQuickItem*>(object);
        if (object->objectName() == name && (!item || item->isVisible()))
            return object;
        for (QObject* child : object->children())
            pending.push_back(child);
        if (item)
            for (QQuickItem* child : item->childItems())
                pending.push_back(child);
        if (auto content = object->property("contentItem"); content.isValid())
            pending.push_back(content.value<QObject*>());
    }
    return nullptr;
}

} // namespace quorhost::testing
