/*
 * Merges the touch, keyboard and gamepad keys into one set and hands it to the session, with at
 * most one current submission. Controller readings pass through a filter that withholds presses
 * claimed by a menu, then send compares the merged set with the last one submitted and starts a
 * coroutine if they differ. That coroutine calls send again when it finishes, so changes made
 * meanwhile are picked up. A generation counter makes an abandoned submission harmless, and an
 * acknowledgement counter decides whether to go on after a nuzlocke event.
 */
#include "QuorHost/player/input/PlayerInput.hpp"

#include "PrylRuntime/session/EmulatorError.hpp"
#include "PrylRuntime/session/InputReservationError.hpp"

#include <QPointer>

namespace quorhost {

PlayerInput::PlayerInput(const PlayerCore& core, Surroundings surroundings)
    : m_core(core)
    , m_surroundings(std::move(surroundings))
{
}

void PlayerInput::setTouchKeys(prylcore::GBAKeys keys)
{
    // A touch made while the game takes no input or the chat is open is stored as no keys, so it
    // does not surface later when the game plays on.
    m_touchKeys
        = m_surroundings.acceptsInput() && !m_surroundings.chatExpanded() ? keys : prylcore::GBAKeys();
    send();
}

void PlayerInput::keyboardKey(prylcore::GBAKeys key, bool pressed)
{
    // The key is tracked even while the game takes no input, so a release during that time is not
    // missed.
    if (pressed)
        m_keyboardKeys.insert(key);
    else
        m_keyboardKeys.remove(key);
    // The keyboard is a controller: the on-screen keys stay as they are, and nothing is read while the game
    // takes no input.
    if (m_surroundings.acceptsInput()) {
        readControllers();
        send();
    }
}

void PlayerInput::readControllers()
{
    const prylcore::GBAKeys gamepads(m_surroundings.gamepads ? m_surroundings.gamepads() : 0);
    // Example: A goes down while a menu shows, so it is new and joins m_menuHeldKeys. On the next
    // tick A is still down, hence not new, and the intersection below keeps it withheld even if
    // the menu has closed. Once A is released the intersection drops it, and the next press can
    // reach the game.
    const auto newlyPressed = gamepads.subtracting(m_gamepadKeys);
    m_gamepadKeys = gamepads;
    m_menuHeldKeys = prylcore::GBAKeys(m_menuHeldKeys.rawValue & gamepads.rawValue);
    if (m_surroundings.menuTakesGamepads() && !newlyPressed.isEmpty()) {
        m_menuHeldKeys.insert(newlyPressed);
        m_surroundings.menuKeysPressed(newlyPressed);
    }
    m_controllerKeys = gamepads.subtracting(m_menuHeldKeys) | m_keyboardKeys;
}

void PlayerInput::send()
{
    // Keys that change during a submission are not queued; the send at the end of submit reads the
    // latest state.
    if (!m_surroundings.acceptsInput() || m_inFlight)
        return;
    const prylcore::GBAKeys wanted
        = m_surroundings.chatExpanded() ? prylcore::GBAKeys() : m_touchKeys | m_controllerKeys;
    // An empty optional equals no key set, so after a reset even "no keys" is submitted.
    if (m_submittedKeys == wanted)
        return;
    // Must be worked out before m_submittedKeys is overwritten. Going from {A} to {A, B} is no new
    // press of A; going from {B} or from an unknown state to {A} is one.
    const bool aNewlyPressed = wanted.contains(prylcore::GBAKeys::a)
        && !(m_submittedKeys && m_submittedKeys->contains(prylcore::GBAKeys::a));
    m_submittedKeys = wanted;
    m_inFlight = true;
    submit(wanted, m_generation, m_nuzlockeAcknowledgement, aNewlyPressed);
}

QCoro::Task<> PlayerInput::submit(
    prylcore::GBAKeys wanted, std::uint64_t generation, std::uint64_t acknowledgement, bool aNewlyPressed)
{
    QPointer<PlayerInput> self(this);
    // Tests self first, so m_generation is not read once the object is gone.
    const auto current = [&] { return self && generation == m_generation; };
    std::optional<std::string> failure;
    bool silent = false;
    bool nuzlockeEventPending = false;
    try {
        if (aNewlyPressed) {
            bool consumed = co_await m_surroundings.interceptFerryA();
            if (!consumed && self)
                consumed = co_await m_surroundings.interceptFollowerA();
            if (consumed) {
                if (current())
                    m_inFlight = false;
                co_return;
            }
        }
        // A generation moved by closing the admission already reset the submission state.
        if (!current())
            co_return;
        // The interceptors may have suspended for a while, so admission is checked again before
        // the session is given keys. Resetting the record makes the next send submit afresh.
        if (!m_surroundings.acceptsInput()) {
            m_submittedKeys.reset();
            m_inFlight = false;
            co_return;
        }
        ++m_submissionCount;
        co_await m_core.session->setKeys(wanted);
    } catch (const prylruntime::EmulatorError& error) {
        nuzlockeEventPending = error.errorCase() == prylruntime::EmulatorError::Case::nuzlockeEventPending;
        // These two refusals put no message before the player, but still count as failures and
        // clear the submitted record below.
        silent = nuzlockeEventPending || error.errorCase() == prylruntime::EmulatorError::Case::pendingSave;
        failure = error.what();
    } catch (const prylruntime::InputReservationError& error) {
        silent = self && m_surroundings.autosavePlaysThrough()
            && error.errorCase() == prylruntime::InputReservationError::Case::alreadyReserved;
        failure = error.what();
    } catch (const std::exception& error) {
        failure = error.what();
    }
    if (!current())
        co_return;
    if (failure) {
        m_submittedKeys.reset();
        if (!silent)
            m_surroundings.showMessage(QStringLiteral("Input stopped. ") + QString::fromStdString(*failure));
    }
    // Cleared before the send below, which would otherwise return at once.
    m_inFlight = false;
    // A nuzlocke event holds the game until it is acknowledged.
    if (nuzlockeEventPending && acknowledgement == m_nuzlockeAcknowledgement)
        co_return;
    send();
}

void PlayerInput::releaseHeldKeys(Keyboard keyboard)
{
    // m_gamepadKeys stays, so a button still down is not mistaken for a new press at the next
    // reading.
    m_touchKeys = {};
    m_controllerKeys = {};
    if (keyboard == Keyboard::released)
        m_keyboardKeys = {};
}

void PlayerInput::takeFromGame(Keyboard keyboard)
{
    releaseHeldKeys(keyboard);
    // An empty set rather than an empty optional: the game is known to hold nothing, so a later
    // send without keys submits nothing.
    m_submittedKeys = prylcore::GBAKeys();
}

void PlayerInput::releaseKeyboard()
{
    m_keyboardKeys = {};
}

void PlayerInput::abandonSubmission()
{
    // The old coroutine now sees a different generation and leaves the state alone, while clearing
    // the flag lets a new submission start before the old one returns.
    ++m_generation;
    m_inFlight = false;
}

void PlayerInput::forgetSubmitted()
{
    m_submittedKeys.reset();
}

void PlayerInput::acknowledgeNuzlockeEvent()
{
    // A submission compares this with the value it started with. If the acknowledgement came while
    // it was in flight, the send made then was turned away, so the submission sends again itself.
    ++m_nuzlockeAcknowledgement;
}

} // namespace quorhost
