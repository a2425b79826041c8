/*
 * Takes what the views ask for and turns it into work on the player model. Screen changes,
 * quitting and view geometry are handed straight to another model method, with loose integers
 * packed into value types first. Key presses, window activity and trade requests are filtered
 * before anything is acted on. The const methods rebuild their strings and lists from chat, join
 * and service state on each call.
 */
#include "QuorHost/player/PlayerModel.hpp"
#include "QuorHost/player/chat/PlayerChat.hpp"
#include "QuorHost/player/follower/PlayerFollowerTalk.hpp"
#include "QuorHost/player/input/PlayerInput.hpp"
#include "QuorHost/player/menu/PlayerGameMenu.hpp"

#include "QuorHost/display/DisplayClock.hpp"
#include "QuorHost/player/ConnectionBadge.hpp"

#include "Platform/KeyboardMap.hpp"

// What the views call on the model: their actions, and the game stage's connection badge.
namespace quorhost {

void PlayerModel::showLibrary()
{
    returnToLibrary();
}

void PlayerModel::resumeGame()
{
    returnToGame();
}

void PlayerModel::presentMenu(bool presented)
{
    setMenuPresented(presented);
}

void PlayerModel::presentImporter(bool presented)
{
    setImporterPresented(presented);
}

bool PlayerModel::keyboardKey(int qtKey, bool pressed)
{
    const prylcore::GBAKeys key(platform::handheldKeyForKeyboard(qtKey));
    // A key without a handheld mapping returns false, which tells the caller it was not taken. A
    // mapped key returns true for press and release alike.
    if (key.isEmpty())
        return false;
    // The follower's talk gets first claim on a press, and a press that dismisses it does not
    // reach m_input. Releases skip this test and still go through.
    if (pressed && m_followerTalk->dismiss(key))
        return true;
    m_input->keyboardKey(key, pressed);
    return true;
}

void PlayerModel::windowActivityChanged(bool active)
{
    // Repeated reports of the same state stop here, so setSceneActive runs on a change.
    if (active != m_core.sceneActive)
        setSceneActive(active);
}

QVariantList PlayerModel::currentChatBubbles() const
{
    QVariantList bubbles;
    // The bubbles are chosen for the clock's current second, so the list is a snapshot to be
    // fetched again as time passes.
    for (const ChatBubble& bubble : m_chat->bubbles(displayClockSeconds()))
        bubbles.append(QVariantMap { { QStringLiteral("id"), QString::fromStdString(bubble.id) },
            { QStringLiteral("text"), QString::fromStdString(bubble.text) },
            { QStringLiteral("x"), bubble.x }, { QStringLiteral("y"), bubble.y } });
    return bubbles;
}

void PlayerModel::requestExtendedViewSides(int left, int right, int top, int bottom)
{
    requestExtendedView(prylcore::ExtendedViewSides(left, right, top, bottom));
}

void PlayerModel::requestQuit()
{
    prepareToQuit();
}

void PlayerModel::resumeFromMenuAction()
{
    resumeFromMenu();
}

void PlayerModel::startCrossRegionTradeWith(const QString& peerID)
{
    // The id is looked up among the peers the menu offers; one not found there starts nothing.
    if (const auto peer = m_menu->offeredPeer(peerID.toStdString()))
        startCrossRegionTrade(*peer);
}

QString PlayerModel::connectionState() const
{
    return ConnectionBadge::stateName(m_core.services->gameConnectionState(), joined());
}

QString PlayerModel::connectionBadgeText() const
{
    return ConnectionBadge::text(
        m_core.services->gameConnectionState(), m_core.services->newCampaignActive(), joined());
}

bool PlayerModel::worldSessionRefused() const
{
    // Needing a credential counts as a refusal once a character has joined, not before.
    return m_core.joined
        && m_core.services->account()->state() == prylservices::ServiceAccountState::needsCredential;
}

QString PlayerModel::worldSessionNotice() const
{
    // Disconnected by the player or refused by the service alike, Reconnect Server brings the player back.
    const auto& account = *m_core.services->account();
    if (worldSessionRefused())
        return QString::fromUtf8(ConnectionBadge::sessionEndedNotice);
    // The state alone is not enough: a disconnection the player did not ask for gives an empty
    // notice.
    if (m_core.joined && account.state() == prylservices::ServiceAccountState::disconnected
        && account.disconnectedByPlayer())
        return QString::fromUtf8(ConnectionBadge::disconnectedNotice);
    return {};
}

void PlayerModel::setExtendedViewPinInsetValues(int left, int right, int top, int bottom)
{
    setExtendedViewPinInsets(prylcore::ExtendedViewPinInsets(left, right, top, bottom));
}

} // namespace quorhost
