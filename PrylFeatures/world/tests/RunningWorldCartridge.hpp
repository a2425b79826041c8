#pragma once

// The world cartridge running in an emulator session that delivers its latest frame, driven with keys as a
// player presses them.

#include "PrylCore/GBAKeys.hpp"
#include "PrylRuntime/session/EmulatorSession.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace worldcartridgetest {

class RunningWorldCartridge {
public:
    // Loads the cartridge (the world cartridge unless another image of it is given) with an erased flash and
    // runs it until the player stands in the overworld. With `nuzlockeSeed` the cartridge is loaded with that
    // randomizer seed and plays under the run rules, with no Pokémon dead.
    RunningWorldCartridge();
    explicit RunningWorldCartridge(
        std::vector<std::uint8_t> rom, std::optional<prylruntime::Bytes> nuzlockeSeed = std::nullopt);
    // Loads the cartridge again with `battery` as its flash and runs it until its first frame in the
    // overworld: a new game's introduction is left with `leaveIntroduction`, by default B, which keeps the
    // partners' fixed personalities the tests name.
    void restart(
        const prylruntime::Bytes& battery, prylcore::GBAKeys leaveIntroduction = prylcore::GBAKeys::b);

    // Waits for a frame published after this call whose memory satisfies `condition`.
    std::optional<prylcore::FrameSnapshot> frameWhere(
        const std::function<bool(const prylcore::FrameSnapshot&)>& condition);
    // Holds `keys` until a frame shows them, releases them and returns the first frame that shows none.
    std::optional<prylcore::FrameSnapshot> press(prylcore::GBAKeys keys);
    // Saves through the start menu, answering yes to saving and to overwriting, and gives the flash the game
    // wrote; the session is paused afterwards. None when a step of the menu or the save did not come.
    std::optional<prylruntime::Bytes> saveThroughTheMenu();

    prylruntime::EmulatorSession& session() { return *m_session; }
    // The first frame of the running cartridge; none when it never started.
    const std::optional<prylcore::FrameSnapshot>& started() const { return m_started; }

private:
    std::vector<std::uint8_t> m_rom;
    std::optional<prylruntime::Bytes> m_nuzlockeSeed;
    std::unique_ptr<prylruntime::EmulatorSession> m_session;
    std::optional<prylcore::FrameSnapshot> m_started;
};

} // namespace worldcartridgetest
