#pragma once

// A player model playing the world cartridge as a player does: where the game stands the player, the keys
// it has seen, a key pressed until the game saw it, and A pressed until the met player's menu opens.

#include "QuorHost/player/PlayerModel.hpp"

#include "PrylWorld/meeting/PrylInteractionGate.hpp"
#include "tests/support/RunTask.hpp"

#include "VeskCore/tests/cartridge/WorldCartridge.hpp"

#include <array>
#include <chrono>
#include <functional>
#include <optional>
#include <utility>

namespace quorhost::testing {

// The tile the game keeps the player on in the latest frame; none until the game runs, as its save block
// is not yet the place it starts from.
inline std::optional<std::pair<std::int64_t, std::int64_t>> worldTile(const PlayerModel& model)
{
    namespace game = veskcore::worldcartridge;
    const auto& frame = model.frame();
    if (!frame || frame->memory().read32(game::magicAddress) != game::magic)
        return std::nullopt;
    return std::pair<std::int64_t, std::int64_t> { frame->memory().read16(game::saveBlock1),
        frame->memory().read16(game::saveBlock1 + 2) };
}

// The keys the game saw in the latest frame.
inline std::uint32_t worldKeysSeen(const PlayerModel& model)
{
    return model.frame() ? model.frame()->memory().read32(veskcore::worldcartridge::keysAddress) : 0;
}

// Whether the overlay of the frame on screen covers the middle of the avatar standing `dx`, `dy` tiles
// from the player, whom the camera keeps in the middle of the picture.
inline bool worldOverlayCovers(PlayerModel& model, std::int64_t dx, std::int64_t dy)
{
    const auto& packet = model.displayFrames().presentationPacket();
    if (!packet || !packet->overlayRGBA() || packet->frame().extendedView())
        return false;
    const auto x = 120 + 16 * dx;
    const auto y = 104 + 16 * dy;
    return packet->overlayRGBA()->at(static_cast<std::size_t>((y * 240 + x) * 4 + 3)) != 0;
}

// Lets the model run until the condition holds; whether it did in time.
using WorldWait = std::function<bool(const std::function<bool()>&)>;

// Presses and releases `key` on the player's keyboard, each held until the game has seen it while `wait`
// lets the model run.
inline bool pressWorldKey(PlayerModel& model, Qt::Key key, prylcore::GBAKeys pad, const WorldWait& wait)
{
    model.keyboardKey(key, true);
    const bool held = wait([&] { return worldKeysSeen(model) == pad.rawValue; });
    model.keyboardKey(key, false);
    return held && wait([&] { return worldKeysSeen(model) == 0; });
}

// Holds A, B, Select and Start together, the game's soft reset, Start last as the field's other keys do
// nothing on the start tile, each until the game has seen it; then lets go of them until the game has
// seen them let go. The game begins a new game over its save, whose introduction only a newly pressed key
// ends: the game reads the keys once a frame, so a key pressed again before a frame saw it let go is
// still held to the game and ends nothing.
inline bool softResetWorld(PlayerModel& model, const WorldWait& wait)
{
    namespace game = veskcore::worldcartridge;
    const std::array<std::pair<Qt::Key, std::uint32_t>, 4> keys { { { Qt::Key_Backspace, game::keySelect },
        { Qt::Key_Z, game::keyB }, { Qt::Key_X, game::keyA }, { Qt::Key_Return, game::keyStart } } };
    std::uint32_t held = 0;
    for (const auto& [key, bit] : keys) {
        held |= bit;
        model.keyboardKey(key, true);
        if (!wait([&] { return worldKeysSeen(model) == held; }))
            return false;
    }
    for (const auto& [key, bit] : keys)
        model.keyboardKey(key, false);
    return wait([&] { return worldKeysSeen(model) == 0; });
}

// Saves the game through its start menu as a player does, each key once the game shows what it answers (a
// key pressed while the game builds its menu or prints a message is lost): Start, Down until SAVE, then A
// on it and on both questions; whether the game went through its dialog and closed the menu.
inline bool saveWorldInGame(PlayerModel& model, const WorldWait& wait)
{
    namespace game = veskcore::worldcartridge;
    const auto shows = [&](std::uint32_t address, std::uint32_t value) {
        return wait([&] { return model.frame() && model.frame()->memory().read32(address) == value; });
    };
    const auto press
        = [&](Qt::Key key, prylcore::GBAKeys pad) { return pressWorldKey(model, key, pad, wait); };
    if (!press(Qt::Key_Return, prylcore::GBAKeys::start)
        || !shows(game::startMenuCallback, game::function::menuInput))
        return false;
    for (int moves = 0; model.frame()->memory().read8(game::startMenuCursor) != game::menuSave; ++moves)
        if (moves == game::menuItems || !press(Qt::Key_Down, prylcore::GBAKeys::down))
            return false;
    return press(Qt::Key_X, prylcore::GBAKeys::a)
        && shows(game::saveDialogStep, game::function::askSaveAnswer)
        && press(Qt::Key_X, prylcore::GBAKeys::a)
        && shows(game::saveDialogStep, game::function::overwriteAnswer)
        && press(Qt::Key_X, prylcore::GBAKeys::a)
        && wait([&] { return model.frame()->memory().read8(game::startMenuWindow) == 0xFF; });
}

// The same for a model its own display clock ticks.
inline bool pressWorldKey(
    PlayerModel& model, Qt::Key key, prylcore::GBAKeys pad, std::chrono::seconds deadline)
{
    return pressWorldKey(model, key, pad,
        [&](const std::function<bool()>& holds) { return testsupport::waitUntil(holds, deadline); });
}

// The player faces another: once the game stood calm for a while, A is pressed until the meeting menu
// opens. A press the meeting detector could not confirm against the screen in time (its observation fell
// behind on a loaded machine, which makes it settle again) opens nothing, and the player presses again, as
// a player would, until the deadline. The menu takes the game's input as it opens, so the key is let go
// once it is open. Whether the menu is ready.
inline bool pressAToMeet(PlayerModel& model, std::chrono::seconds deadline)
{
    const auto giveUp = std::chrono::steady_clock::now() + deadline;
    const auto framesPast = [&](std::uint64_t frames) {
        const auto from = model.frame()->sequence();
        return testsupport::waitUntil([&] { return model.frame()->sequence() > from + frames; }, deadline);
    };
    while (!model.prylInteractionOpen() && std::chrono::steady_clock::now() < giveUp) {
        if (!framesPast(3 * prylworld::PrylInteractionGate::settleObservations))
            return false;
        model.keyboardKey(Qt::Key_X, true);
        const auto pressed = model.frame()->sequence();
        testsupport::waitUntil(
            [&] { return model.prylInteractionOpen() || model.frame()->sequence() > pressed + 60; },
            deadline);
        model.keyboardKey(Qt::Key_X, false);
    }
    return testsupport::waitUntil([&] { return model.prylInteractionReady(); }, deadline);
}

} // namespace quorhost::testing
