/*
 * Turns the model's state and the view's own m_state into panel content, and a chosen option id
 * into a model action. Model changes lead to refresh, which rebuilds the content and signals QML
 * only when it differs; choose calls it too.
 */
#include "QuorHost/trading/QuorTradeOverlayView.hpp"

#include <QVariantMap>

namespace quorhost {

// m_content is built from m_state, so m_state must stay declared before it in the class.
QuorTradeOverlayView::QuorTradeOverlayView(
    QuorTradeModel* model, std::function<void()> onExit, QObject* parent)
    : QObject(parent)
    , m_model(model)
    , m_onExit(std::move(onExit))
    , m_content(QuorTradeMenu::content(*model, m_state))
{
    connect(model, &QuorTradeModel::changed, this, &QuorTradeOverlayView::refresh);
}

void QuorTradeOverlayView::refresh()
{
    if (!m_model)
        return;
    auto next = QuorTradeMenu::content(*m_model, m_state);
    // One action makes the model signal many times, four in begin alone; equal content is dropped
    // here. A new panel field must join this comparison, or a change in it alone will not reach
    // QML.
    if (next.title == m_content.title && next.info == m_content.info && next.options == m_content.options
        && next.compactActions == m_content.compactActions && next.contentID == m_content.contentID
        && next.pinnedActionIDs == m_content.pinnedActionIDs)
        return;
    m_content = std::move(next);
    emit changed();
}

void QuorTradeOverlayView::choose(const QString& id)
{
    if (!m_model)
        return;
    using Action = QuorTradeMenu::Action;
    QuorTradeModel& model = *m_model;
    // The actions report their progress through the model's change signal.
    switch (QuorTradeMenu::choose(model, m_state, id)) {
    case Action::exit:
        if (m_onExit)
            m_onExit();
        // Leaves without the refresh below, so this view is not touched after the callback.
        return;
    case Action::review:
        // The task is not awaited: it runs to its first suspension and continues after choose
        // returns.
        model.requestSelectedTrade();
        break;
    case Action::send:
        model.sendRequest();
        break;
    case Action::accept:
        model.acceptRequest();
        break;
    case Action::decline:
        model.declineRequest();
        break;
    case Action::cancel:
        model.cancelRequest();
        break;
    case Action::prepare:
        model.prepare();
        break;
    case Action::refresh:
        model.refresh();
        break;
    case Action::retry:
        model.retry();
        break;
    case Action::none:
        break;
    }
    // A choice that altered only m_state sends no model signal.
    refresh();
}

QVariantList QuorTradeOverlayView::options() const
{
    QVariantList list;
    for (const auto& option : m_content.options) {
        QVariantMap map { { QStringLiteral("id"), option.id }, { QStringLiteral("title"), option.title },
            { QStringLiteral("enabled"), option.enabled } };
        // An absent or empty detail leaves the key out.
        if (option.detail && !option.detail->isEmpty())
            map.insert(QStringLiteral("detail"), *option.detail);
        list.append(map);
    }
    return list;
}

QStringList QuorTradeOverlayView::pinnedActionIDs() const
{
    return { m_content.pinnedActionIDs.begin(), m_content.pinnedActionIDs.end() };
}

} // namespace quorhost
