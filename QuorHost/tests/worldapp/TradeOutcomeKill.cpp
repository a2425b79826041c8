#include "QuorHost/tests/worldapp/TradeOutcomeKill.hpp"

#include "QuorHost/screens/PrylMenuSlot.hpp"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSet>
#include <QTimer>

#include <csignal>
#include <cstdio>

namespace quorhost::worldtestbuild {
namespace {

// The menu of a trade's outcome, as PrylMenuSlot names it.
const QString outcomeMenu = QStringLiteral("evolutionResult");

void collectMenus(QQuickItem* item, QList<PrylMenuSlot*>& menus)
{
    menus += item->findChildren<PrylMenuSlot*>(Qt::FindDirectChildrenOnly);
    for (QQuickItem* child : item->childItems())
        collectMenus(child, menus);
}

// Watches every menu of the app's windows as they come, each once: the signal is raised as one is given a
// trade's outcome.
class TradeOutcomeWatch : public QObject {
public:
    TradeOutcomeWatch(int signal, QObject* parent)
        : QObject(parent)
        , m_signal(signal)
    {
        // The windows and their menus come and go with the screens; looking for them takes no part in when
        // the signal is raised.
        connect(&m_looking, &QTimer::timeout, this, &TradeOutcomeWatch::watchNewMenus);
        m_looking.start(100);
    }

private:
    void watchNewMenus()
    {
        QList<PrylMenuSlot*> menus;
        for (QWindow* window : QGuiApplication::topLevelWindows())
            if (auto* quick = qobject_cast<QQuickWindow*>(window))
                collectMenus(quick->contentItem(), menus);
        for (PrylMenuSlot* menu : menus) {
            if (m_watched.contains(menu))
                continue;
            m_watched.insert(menu);
            connect(menu, &PrylMenuSlot::changed, this, [this, menu] { outcomeShown(*menu); });
            connect(menu, &QObject::destroyed, this, [this, menu] { m_watched.remove(menu); });
        }
    }

    void outcomeShown(const PrylMenuSlot& menu)
    {
        if (m_raised || menu.menu() != outcomeMenu)
            return;
        // A stalled app that is let go on does not stop again.
        m_raised = true;
        std::fprintf(stderr, "Journaling: %s\n", tradeOutcomeStep);
        std::raise(m_signal);
    }

    int m_signal;
    QTimer m_looking;
    QSet<const QObject*> m_watched;
    bool m_raised = false;
};

} // namespace

void armTradeOutcomeKill(int signal)
{
    new TradeOutcomeWatch(signal, QCoreApplication::instance());
}

} // namespace quorhost::worldtestbuild
