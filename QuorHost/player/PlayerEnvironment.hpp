#pragma once

#include "QuorHost/companions/Companions.hpp"
#include "QuorHost/companions/NuzlockeOwner.hpp"
#include "QuorHost/lobby/QuorRequiredGameFiles.hpp"
#include "QuorHost/player/PlayerCore.hpp"
#include "QuorHost/player/chat/ChatHistory.hpp"
#include "QuorHost/player/follower/FollowerTalkReader.hpp"
#include "QuorHost/world/PrylInteractionTracker.hpp"

#include "PrylRuntime/session/EmulatorSession.hpp"
#include "PrylServices/QuorServices.hpp"

#include <QSettings>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace prylnetwork {
class SpeechHTTPClient;
}

namespace quorhost {

class PrylInteractionController;

// The support folder of a game played without a character, inside the app's own folder. No character's is
// ever the same: a character keeps its data in the application support folder itself or under
// "Tellurim/GameProfiles".
inline std::filesystem::path supportDirectoryWithoutCharacter(const std::filesystem::path& applicationSupport)
{
    return applicationSupport / "Tellurim" / "WithoutCharacter";
}

// Where a player model keeps its files and settings, and the companions it drives.
struct PlayerEnvironment {
    std::filesystem::path applicationSupport;
    std::shared_ptr<QSettings> settings;
    // Empty members become the unavailable companions; an empty `audio` plays the session's sound, an empty
    // `readAloud` reads the game aloud with the account's voice, and an empty `saveHub` is the online save
    // hub.
    PlayerCompanions companions;
    // The keys held on game controllers, read once per tick.
    std::function<std::uint16_t()> controllerKeys;
    // What the service hub is built over; the model adds the character's credential storage.
    std::function<prylservices::QuorServices::Environment()> serviceEnvironment;
    // Whether the game of a cartridge can be made to save itself before the window goes inactive; empty:
    // the save drivers' own list.
    std::function<bool(const std::string& romSHA1)> supportsBackgroundSave = {};
    // How long that save may take before it is given up.
    std::chrono::milliseconds backgroundSaveLimit = std::chrono::seconds(20);
    // How long a word over the game stays once the screen shows it (what became of a trade, say).
    std::chrono::milliseconds tradeWordShown = std::chrono::seconds(12);
    // How long words (a word over the game, a menu's outcome) stay on the screen uncovered before the player
    // counts as having read them: a short sentence's reading, well within a word's own time.
    std::chrono::milliseconds wordReadingTime = std::chrono::seconds(2);
    // The device's uptime in seconds, on which automatic saves are timed; empty: the system's.
    std::function<double()> uptime = {};
    // The app's bundle identifier, which tells whether this build may run nuzlocke mode.
    std::string bundleIdentifier = {};
    // The owner of a nuzlocke character's run from the start; empty: the run's own owner, made when its
    // cartridge is first loaded.
    std::function<std::shared_ptr<QuorNuzlockeOwner>(const JoinedCharacter&)> nuzlockeOwner = {};
    // The store of the imported SoulSilver image that supplies follower artwork; empty: none can be imported.
    std::shared_ptr<QuorRequiredGameFiles> requiredGameFiles = {};
    // Prepares talking to the own follower for each opened cartridge; empty: the games' own.
    FollowerTalkPreparation followerTalk = {};
    // Builds the meeting detector over the model's meeting context, displayed frame and menu; empty: the
    // detector over the running game's own frames.
    std::function<std::unique_ptr<PrylInteractionController>(PrylInteractionTracker::Current,
        PrylInteractionTracker::DisplayNow, PrylInteractionTracker::OnInteraction)>
        meetingDetector = {};
    // Runs the game in place of the emulator, for games modelled without one; empty: the emulator.
    prylruntime::EmulatorSession::Console console = {};
    // The HTTPS client of the regional manifest client; empty: the platform's.
    std::function<std::shared_ptr<prylnetwork::SpeechHTTPClient>()> regionalHTTP = {};
    // The chat lines of this run of the app, which every player model of it shares; empty: the model's own.
    std::shared_ptr<ChatHistory> chatHistory = {};
};

} // namespace quorhost
