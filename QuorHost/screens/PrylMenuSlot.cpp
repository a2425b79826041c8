/*
 * Keeps one current menu in step with the player model and routes the player's choice back to it.
 * The model's signals and those of the trade or exchange view all lead to reevaluate, which lets
 * followPage replace the view if the page changed, rebuilds the menu name, content and readiness
 * from nothing, and then emits changed. choose and highlight go by the menu name left by the last
 * such pass, so the model has to signal whenever its state moves on. A choice may change the page
 * while a view's own method is still running, which m_choosing tells followPage.
 */
#include "QuorHost/screens/PrylMenuSlot.hpp"

#include "QuorHost/player/PlayerModel.hpp"

namespace quorhost {

PlayerModel* PrylMenuSlot::player() const
{
    return m_player;
}

void PrylMenuSlot::setPlayer(PlayerModel* player)
{
    if (m_player == player)
        return;
    // Drops every connection from the old player to this slot; otherwise its signals would go on
    // causing passes for a player no longer shown.
    if (m_player)
        disconnect(m_player, nullptr, this, nullptr);
    m_player = player;
    if (m_player)
        for (auto signal : { &PlayerModel::prylInteractionChanged, &PlayerModel::joinedProfileChanged,
                 &PlayerModel::followerTalkChanged, &PlayerModel::ferryTicketChanged })
            connect(m_player, signal, this, &PrylMenuSlot::reevaluate);
    // Runs before playerChanged, so whoever handles that signal already reads the new player's
    // menu.
    reevaluate();
    emit playerChanged();
}

void PrylMenuSlot::followPage()
{
    std::optional<std::pair<QUuid, PrylInteractionPage>> page;
    // The meeting's id is part of the key, so a new meeting that opens on the same page still gets
    // a view of its own.
    if (m_player && m_player->prylInteraction())
        page.emplace(m_player->prylInteraction()->id, m_player->prylInteractionPage());
    if (page == m_viewedPage)
        return;
    // Stored before any view is touched, so a pass that starts during the rest of this method
    // finds the page unchanged and returns early.
    m_viewedPage = page;
    // A view whose choice closed its page goes once that choice has returned; any other at once, so that
    // the exchange's next view chains itself to the model after this one let go.
    for (QObject* view : { static_cast<QObject*>(m_tradeView), static_cast<QObject*>(m_exchangeView) })
        if (view) {
            // A view handed to deleteLater lives on for a while, and its changed signal must no
            // longer reach this slot.
            disconnect(view, nullptr, this, nullptr);
            if (m_choosing)
                view->deleteLater();
            else
                delete view;
        }
    // After deleteLater the pointers would still be set, and reevaluate would show the content of
    // the view being dropped.
    m_tradeView = nullptr;
    m_exchangeView = nullptr;
    if (!page)
        return;
    // The callbacks hold a guarded pointer, so they do nothing if the player is destroyed before
    // the view.
    QPointer<PlayerModel> player = m_player;
    const auto close = [player] {
        if (player)
            player->closePrylInteraction();
    };
    // Both trade pages use the same kind of view, but going from one to the other counts as a page
    // change and builds a new one.
    if (page->second == PrylInteractionPage::preparingTrade || page->second == PrylInteractionPage::trade) {
        if (auto* model = m_player->meetingTradeModel()) {
            m_tradeView = new PrylTradeOverlayView(
                model, m_player->prylInteractionName(),
                [player](const QString& text) {
                    if (player)
                        player->announcePrylOption(text);
                },
                close, this);
            connect(m_tradeView, &PrylTradeOverlayView::changed, this, &PrylMenuSlot::reevaluate);
        }
    } else if (page->second == PrylInteractionPage::social) {
        if (auto* model = m_player->meetingExchangeModel()) {
            // shared_from_this needs a model that a shared pointer already owns. The slot is the
            // view's parent, so the view is destroyed with it at the latest.
            m_exchangeView = new PrylSocialExchangeOverlayView(
                model->shared_from_this(), m_player->prylInteractionName(), close, this);
            connect(m_exchangeView, &PrylSocialExchangeOverlayView::changed, this, &PrylMenuSlot::reevaluate);
        }
    }
}

void PrylMenuSlot::reevaluate()
{
    // Comes first because the branches below test the view pointers, and because it also drops the
    // views once the meeting has closed.
    followPage();
    m_menu.clear();
    m_content = {};
    m_takesChoices = false;
    // An open meeting takes this branch even if none of the inner cases fits; the menu then stays
    // empty and neither the follower's talk nor the ferry ticket is considered.
    if (m_player && m_player->prylInteraction()) {
        if (const auto& prompt = m_player->evolutionMovePrompt()) {
            m_menu = QStringLiteral("evolutionMove");
            m_content = PrylMeetingMenus::evolutionMove(*prompt);
            m_takesChoices = true;
        } else if (const auto& message = m_player->evolutionResultMessage()) {
            m_menu = QStringLiteral("evolutionResult");
            m_content = PrylMeetingMenus::tradeResult(*message);
            m_takesChoices = true;
        } else if (m_player->prylInteractionPage() == PrylInteractionPage::actions) {
            m_menu = QStringLiteral("interaction");
            m_content = PrylMeetingMenus::interaction(m_player->prylInteractionName(),
                m_player->prylInteractionInfo(), m_player->prylInteractionAllowsTrade());
            // The meeting, trade and exchange menus wait for this readiness, while the evolution,
            // follower and ferry menus take choices at once.
            m_takesChoices = m_player->prylInteractionReady();
        } else if (m_tradeView) {
            m_menu = QStringLiteral("trade");
            m_content = m_tradeView->content();
            m_takesChoices = m_player->prylInteractionReady();
        } else if (m_exchangeView) {
            m_menu = QStringLiteral("exchange");
            m_content = m_exchangeView->content();
            m_takesChoices = m_player->prylInteractionReady();
        }
    } else if (m_player && m_player->followerTalking()) {
        m_menu = QStringLiteral("followerTalk");
        m_content
            = PrylMeetingMenus::followerTalk(m_player->followerTalkName(), m_player->followerTalkLines());
        m_takesChoices = true;
    } else if (const auto request = m_player ? m_player->ferryTicketRequest() : std::nullopt;
               const auto menu = request ? prylfeatures::ticketMenu(*request) : std::nullopt) {
        // Reached only with a request for which ticketMenu returned a menu; without a player the
        // request is empty and so is the menu.
        m_menu = QStringLiteral("ferryTicket");
        m_content = PrylMeetingMenus::ferryTicket(*menu, m_player->ferryTicketPickingDestination());
        m_takesChoices = true;
    }
    emit changed();
}

void PrylMenuSlot::highlight(const QString& text)
{
    // The view alone is not proof that it is on show: an evolution prompt or result covers it
    // while the trade page stays open, so the menu name is tested too.
    if (m_tradeView && m_menu == QLatin1String("trade"))
        m_tradeView->highlight(text);
    else if (m_player)
        m_player->announcePrylOption(text);
}

void PrylMenuSlot::choose(const QString& id)
{
    if (!m_player || !m_takesChoices)
        return;
    // Noted before the id is looked at, so a choice the menu then ignores still counts.
    m_player->notePrylMenuChoice();
    if (m_menu == QLatin1String("interaction")) {
        m_player->choosePrylOption(id);
    } else if (m_menu == QLatin1String("evolutionMove")) {
        // Copied so that the id passed on below stays valid even if the player drops its prompt
        // while acting. The dereference relies on the prompt still being there, as it was when
        // reevaluate set this menu name.
        const auto prompt = *m_player->evolutionMovePrompt();
        const auto choice = PrylMeetingMenus::chooseEvolutionMove(prompt, id);
        if (choice && choice->cancelled)
            m_player->cancelEvolutionMove();
        else if (choice)
            m_player->chooseEvolutionMove(prompt.id, choice->slot);
    } else if (m_menu == QLatin1String("evolutionResult")) {
        m_player->closePrylInteraction();
    } else if (m_menu == QLatin1String("trade") || m_menu == QLatin1String("exchange")) {
        // While this is set, a page change caused by the choice defers the view's deletion, since
        // the view's method is still on the stack. Restoring the earlier value keeps nested
        // choices right: the outer call saves false, an inner one saves true and puts true back,
        // and only the outer call clears the flag.
        const bool nested = std::exchange(m_choosing, true);
        // At most one of the two views exists, because followPage clears both before it makes one.
        if (m_tradeView)
            m_tradeView->select(id);
        else if (m_exchangeView)
            m_exchangeView->choose(id);
        m_choosing = nested;
    } else if (m_menu == QLatin1String("followerTalk")) {
        m_player->closeFollowerTalk();
    } else if (m_menu == QLatin1String("ferryTicket")) {
        const auto choice = PrylMeetingMenus::chooseFerryTicket(id);
        if (choice.action == FerryTicketChoice::Action::exit)
            m_player->closeFerryTicket();
        else if (choice.action == FerryTicketChoice::Action::transport)
            m_player->chooseFerryTransport();
        else
            m_player->chooseFerryDestination(choice.destination.toStdString());
    }
}

} // namespace quorhost
