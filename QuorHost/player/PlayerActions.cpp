/*
 * Forwards requests from the views to the player model's own operations, converting Qt values to
 * the model's types and back where needed. Keys pass the follower's talk before they reach the
 * game's input.
 */
#include "QuorHost/player/PlayerModel.hpp"
#include "QuorHost/player/follower/PlayerFollowerTalk.hpp"
#include "QuorHost/player/input/PlayerInput.hpp"

#include "QuorHost/display/DisplayClock.hpp"

#include "Platform/KeyboardMap.hpp"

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
    // A key without a handheld counterpart is left to the caller; true means the event was used.
    if (key.isEmpty())
        return false;
    // Only a press can dismiss the talk, and that press does not reach the game. Releases go on to
    // the input, so no key stays held.
    if (pressed && m_followerTalk->dismiss(key))
        return true;
    m_input->keyboardKey(key, pressed);
    return true;
}

void PlayerModel::windowActivityChanged(bool active)
{
    // Repeated reports of the same activity are dropped.
    if (active != m_core.sceneActive)
        setSceneActive(active);
}

QVariantList PlayerModel::currentChatBubbles() const
{
    QVariantList bubbles;
    // One clock reading serves the whole list, so the bubbles are placed for the same moment.
    for (const ChatBubble& bubble : chatBubbles(displayClockSeconds()))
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

} // namespace quorhost
