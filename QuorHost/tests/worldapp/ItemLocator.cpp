#include "QuorHost/tests/worldapp/ItemLocator.hpp"

#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>

#include <cstdio>
#include <unistd.h>

namespace quorhost::worldtestbuild {

namespace {

QQuickItem* visibleItem(QQuickItem* item, const QString& name)
{
    if (!item->isVisible())
        return nullptr;
    if (item->objectName() == name)
        return item;
    for (auto* child : item->childItems())
        if (auto* found = visibleItem(child, name))
            return found;
    return nullptr;
}

QByteArray answer(const QString& name)
{
    for (auto* window : QGuiApplication::topLevelWindows()) {
        auto* quick = qobject_cast<QQuickWindow*>(window);
        if (!quick || !quick->isVisible())
            continue;
        if (auto* item = visibleItem(quick->contentItem(), name)) {
            const auto box = item->mapRectToScene(QRectF(0, 0, item->width(), item->height())).toRect();
            return QStringLiteral("%1 %2 %3 %4 %5 %6")
                .arg(name)
                .arg(box.x())
                .arg(box.y())
                .arg(box.width())
                .arg(box.height())
                .arg(item->isEnabled() ? 1 : 0)
                .toUtf8();
        }
    }
    return name.toUtf8() + " none";
}

} // namespace

ItemLocator::ItemLocator(QObject* parent)
    : QObject(parent)
    , m_input(STDIN_FILENO, QSocketNotifier::Read)
{
    connect(&m_input, &QSocketNotifier::activated, this, &ItemLocator::readCommands);
}

void ItemLocator::readCommands()
{
    char buffer[512];
    const auto count = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (count <= 0) {
        // The test closed its end: nothing more will come.
        m_input.setEnabled(false);
        return;
    }
    m_pending.append(buffer, count);
    for (auto end = m_pending.indexOf('\n'); end >= 0; end = m_pending.indexOf('\n')) {
        const auto name = QString::fromUtf8(m_pending.left(end)).trimmed();
        m_pending.remove(0, end + 1);
        const auto line = answer(name) + '\n';
        std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), stdout);
        std::fflush(stdout);
    }
}

} // namespace quorhost::worldtestbuild
