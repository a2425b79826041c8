#pragma once

#include "QuorHost/player/PlayerCore.hpp"

#include "PrylCore/GBAKeys.hpp"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

namespace quorhost {

// The player's keys on their way to the game: the on-screen (touch) keys, the keyboard, the gamepads and
// the presses a menu over the game took from them, and their submission to the session, one at a time. A
// QObject only so that a submission in flight can tell whether the input still exists.
class PlayerInput : public QObject {
public:
    // What the input needs of the rest of the model.
    struct Surroundings {
        // The keys held on game controllers, read once per tick; empty: none.
        std::function<std::uint16_t()> gamepads;
        // The game takes the player's input now.
        std::function<bool()> acceptsInput;
        // The chat panel is open: nothing is held in the game.
        std::function<bool()> chatExpanded;
        // A menu over the game (a meeting, the follower's message) takes the gamepads' presses.
        std::function<bool()> menuTakesGamepads;
        // Gamepad keys newly pressed while such a menu shows.
        std::function<void(prylcore::GBAKeys newlyPressed)> menuKeysPressed;
        // A newly pressed A offered first to the harbour's ticket, then to the follower's speech box; true:
        // it took the press.
        std::function<QCoro::Task<bool>()> interceptFerryA;
        std::function<QCoro::Task<bool>()> interceptFollowerA;
        // An automatic save that lets the game play on holds the input until it releases it.
        std::function<bool()> autosavePlaysThrough;
        // Tells the player why input stopped.
        std::function<void(const QString& message)> showMessage;
    };
    enum class Keyboard { kept, released };

    PlayerInput(const PlayerCore& core, Surroundings surroundings);

    std::optional<prylcore::GBAKeys> submittedKeys() const { return m_submittedKeys; }
    // Key sets handed to the session so far.
    std::uint64_t submissionCount() const { return m_submissionCount; }
    bool submissionInFlight() const { return m_inFlight; }

    void setTouchKeys(prylcore::GBAKeys keys);
    // A mapped key of the keyboard went down or up.
    void keyboardKey(prylcore::GBAKeys key, bool pressed);
    // Reads the gamepads: a menu over the game takes their new presses, and the game never sees them, not
    // even when the press closed the menu and is still held.
    void readControllers();
    // Submits the held keys when they changed and the game takes input.
    void send();

    // Lets go of the touch and gamepad keys, and of the keyboard's unless `keyboard` keeps them.
    void releaseHeldKeys(Keyboard keyboard);
    // The game is held: the keys are let go and the game counts as holding none.
    void takeFromGame(Keyboard keyboard);
    // The menu over the game takes the keyboard: a key still held is not the game's when it plays on.
    void releaseKeyboard();
    // A submission in flight no longer changes anything once it returns.
    void abandonSubmission();
    // What the game holds is unknown: the next send submits the held keys again.
    void forgetSubmitted();
    // The nuzlocke event that held the game was acknowledged; the acknowledgement sends the keys again.
    void acknowledgeNuzlockeEvent();

private:
    QCoro::Task<> submit(prylcore::GBAKeys wanted, std::uint64_t generation, std::uint64_t acknowledgement,
        bool aNewlyPressed);

    const PlayerCore& m_core;
    Surroundings m_surroundings;
    prylcore::GBAKeys m_touchKeys;
    prylcore::GBAKeys m_keyboardKeys;
    // The gamepads' keys the game may see, with the keyboard's.
    prylcore::GBAKeys m_controllerKeys;
    // The keys the gamepads held at the last tick, and those of them a menu over the game took.
    prylcore::GBAKeys m_gamepadKeys;
    prylcore::GBAKeys m_menuHeldKeys;
    std::optional<prylcore::GBAKeys> m_submittedKeys = prylcore::GBAKeys();
    bool m_inFlight = false;
    std::uint64_t m_generation = 0;
    std::uint64_t m_nuzlockeAcknowledgement = 0;
    std::uint64_t m_submissionCount = 0;
};

} // namespace quorhost
