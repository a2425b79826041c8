/*
 * Walks the object tree of a view breadth first from a queue, and finds a named object by running
 * that walk with a callback that stops it at the first match.
 */
#include "ShownObjects.hpp"

#include <QQuickItem>

#include <deque>
#include <set>

namespace quorhost::testing {

void visitViewObjects(std::initializer_list<QObject*> roots, const std::function<ViewVisit(QObject*)>& visit)
{
    std::deque<QObject*> pending(roots);
    std::set<QObject*> seen;
    while (!pending.empty()) {
        QObject* object = pending.front();
        pending.pop_front();
        // An item is often reached twice, as a child and as a child item, so the set keeps it to
        // one visit. Null roots and content items that are no QObject end here too.
        if (!object || !seen.insert(object).second)
            continue;
        const ViewVisit next = visit(object);
        if (next == ViewVisit::stop)
            return;
        if (next == ViewVisit::skipBelow)
            continue;
        for (QObject* child : object->children())
            pending.push_back(child);
        if (auto* item = qobject_cast<QQuickItem*>(object))
            for (QQuickItem* child : item->childItems())
                pending.push_back(child);
        if (auto content = object->property("contentItem"); content.isValid())
            pending.push_back(content.value<QObject*>());
    }
}

QObject* findShown(std::initializer_list<QObject*> roots, const QString& name)
{
    QObject* found = nullptr;
    visitViewObjects(roots, [&](QObject* object) {
        auto* item = qobject_cast<QQuickItem*>(object);
        // A hidden item doesn't match but is still descended into; objects that aren't items match
        // by name alone.
        if (object->objectName() != name || (item && !item->isVisible()))
            return ViewVisit::descend;
        found = object;
        return ViewVisit::stop;
    });
    return found;
}

} // namespace quorhost::testing
