#pragma once

// A console that runs a new game of one of the region cartridges as the start-up drivers' scripted model
// plays it, in place of the emulator: the player model, the save stores and the online save hub meet the
// game only through the emulator session, as they do with the emulator.

#include "PrylFeatures/profiles/GameProfile.hpp"
#include "PrylFeatures/tests/ScriptedIntroGame.hpp"
#include "PrylRuntime/session/EmulatorSession.hpp"

#include "PrylCore/tests/ClaimedCartridgeImage.hpp"

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace quorhost::testing {

// What the cartridge's flash holds once the game has written its first save.
enum class ScriptedFlash {
    // Exactly the save the game completed, its first.
    firstSave,
    // The save the game completed, and after it a stray write elsewhere in the flash.
    strayWriteAfterSave,
    // A save the game completed on top of an earlier one (save counter 2).
    secondSave,
    // Only the first 64 KiB of the save the game completed, as a half-sized flash would hold it.
    halfFlash,
};

// What the console was asked that a test checks afterwards. Any thread.
class ScriptedConsoleRecord {
public:
    void askedToRestore(std::vector<std::uint8_t> image);
    // The save the game was to be reloaded from, once one was asked for.
    std::optional<std::vector<std::uint8_t>> restoredImage() const;

private:
    mutable std::mutex m_lock;
    std::optional<std::vector<std::uint8_t>> m_restoredImage;
};

// The emulator thread's side of a session whose game is the scripted model of `profile`'s new game, loaded
// from a ClaimedCartridgeImage of that game. Serves the requests a new game's managed start and the commit
// of its save send, under the session's own rules (one input reservation, frames only while running or
// reserved, none while a save waits for its acknowledgement); any other request fails with a text that
// names it. While running, the game plays one frame at a time at 60 frames per second with the player's
// keys. When the model's save counter turns from 0, the flash image of that save is built, reported to the
// game save watch as a completed first save, and held as the pending battery save. The model cannot be
// loaded from a save: a restore of the battery is refused once its image is recorded in `record`.
prylruntime::EmulatorSession::Console scriptedIntroConsole(const prylfeatures::GameProfile& profile,
    ScriptedFlash flash, std::shared_ptr<ScriptedConsoleRecord> record);

} // namespace quorhost::testing
