/*
 * Turns a chosen option id into a change of the view state, a call on the model or the exit
 * callback, and keeps the panel content in step. The content is rebuilt along two paths: when the
 * model reports a change, and when a choice altered the view state. Both end in refresh(), which
 * replaces the content before announcing it, so readers of the properties see the new values.
 */
#include "QuorHost/social/PrylSocialExchangeOverlayView.hpp"

#include <QPointer>
#include <QVariantMap>

namespace quorhost {

PrylSocialExchangeOverlayView::PrylSocialExchangeOverlayView(
    std::shared_ptr<Model> model, QString peerName, std::function<void()> onExit, QObject* parent)
    : QObject(parent)
    , m_model(std::move(model))
    , m_peerName(std::move(peerName))
    , m_onExit(std::move(onExit))
    , m_previousOnChange(m_model->onChange)
{
    m_model->onChange = [previous = m_previousOnChange, self = QPointer(this)] {
        if (previous)
            previous();
        if (self)
            self->refresh();
    };
    // Filled here directly, as nothing can be connected to changed() yet.
    m_content = PrylSocialExchangeMenu::content(*m_model, m_peerName, m_state);
}

PrylSocialExchangeOverlayView::~PrylSocialExchangeOverlayView()
{
    m_model->onChange = m_previousOnChange;
}

void PrylSocialExchangeOverlayView::refresh()
{
    m_content = PrylSocialExchangeMenu::content(*m_model, m_peerName, m_state);
    emit changed();
}

void PrylSocialExchangeOverlayView::choose(const QString& id)
{
    using Action = PrylSocialExchangeMenu::Action;
    const auto before = m_state;
    // The service-bound actions run on their own; the model reports their progress through its change
    // callback.
    switch (PrylSocialExchangeMenu::choose(*m_model, m_state, id)) {
    case Action::exit:
        if (m_onExit)
            m_onExit();
        // Exit skips the comparison below, so no member is read once the callback has run.
        return;
    case Action::send:
        m_model->send();
        break;
    case Action::accept:
        m_model->accept();
        break;
    case Action::cancel:
        m_model->cancel();
        break;
    case Action::retry:
        m_model->retry();
        break;
    case Action::none:
        break;
    }
    if (m_state != before)
        refresh();
}

} // namespace quorhost
