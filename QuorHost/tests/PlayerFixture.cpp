/*
 * Builds the player that the tests drive, with companions that play and show nothing but record
 * what the player asks of them. The four recording companions write to one call log and share one
 * state object, through which a test sets their answers and reads what they were given. makePlayer
 * gathers these, the fixture's fields and quiet service clients into the environment of a
 * PlayerModel. The remaining helpers import and open the test cartridge, tick the player to its
 * first frame or a battery save, and read back the log from a given point.
 */
#include "QuorHost/tests/PlayerFixture.hpp"
#include "QuorHost/tests/QuietServiceClients.hpp"

#include "QuorHost/services/AppServiceEnvironment.hpp"
#include "QuorHost/tests/OnDeviceSaveHub.hpp"

#include "VeskCore/tests/cartridge/TestCartridge.hpp"

#include <fstream>
#include <iterator>

namespace quorhost::testing {

namespace {

// Logs starts and stops and keeps a running flag that follows the last of them, so the player gets
// a consistent answer from isRunning() with no sound device in use.
class RecordingAudio final : public GameAudio {
public:
    RecordingAudio(CallLog log, std::shared_ptr<RecordedCompanionState> state)
        : m_log(std::move(log))
        , m_state(std::move(state))
    {
    }
    void start() override
    {
        m_log->push_back("audio.start");
        m_running = true;
    }
    void stop() override
    {
        m_log->push_back("audio.stop");
        m_running = false;
    }
    bool isRunning() const override { return m_running; }
    void setVolume(float) override { m_log->push_back("audio.setVolume"); }
    // Read from the shared state at each call, so a test can bring up or clear an audio error
    // after the player is made.
    std::optional<std::string> lastError() const override { return m_state->audioError; }
    void setOutputLostHandler(std::function<void()>) override { }

private:
    CallLog m_log;
    std::shared_ptr<RecordedCompanionState> m_state;
    bool m_running = false;
};

// Logs the calls whose order matters to a test and takes its answers from the shared state.
// setEnabled() leaves no trace, neither in the log nor in the state.
class RecordingReadAloud final : public ReadAloudCompanion {
public:
    RecordingReadAloud(CallLog log, std::shared_ptr<RecordedCompanionState> state)
        : m_log(std::move(log))
        , m_state(std::move(state))
    {
    }
    bool isAvailable() const override { return true; }
    void setEnabled(bool) override { }
    void loadCartridge(const prylcore::CartridgeImage&, const std::string&) override
    {
        m_log->push_back("readAloud.load");
    }
    void stop() override { m_log->push_back("readAloud.stop"); }
    void resume() override { m_log->push_back("readAloud.resume"); }
    void unload() override { m_log->push_back("readAloud.unload"); }
    // Frames are counted and kept out of the log, so that the logged order of calls does not
    // depend on how many frames ran.
    void observe(const prylcore::FrameSnapshot&) override { ++m_state->framesObservedByReadAloud; }
    void serviceWillChange() override { m_log->push_back("readAloud.serviceWillChange"); }
    void updateSpeechSettings(const prylservices::SpeechSettings&) override
    {
        m_log->push_back("readAloud.updateSpeechSettings");
    }
    void setNetworkAvailable(bool available) override
    {
        m_log->push_back(std::string("readAloud.setNetworkAvailable:") + (available ? "true" : "false"));
    }
    void readCurrentScreen(std::function<void(ScreenReadingOutcome)> ended) override
    {
        m_log->push_back("readAloud.readCurrentScreen");
        // The callback runs before this method returns, with the outcome the state holds at that
        // moment. A test sets the outcome before it asks for a reading.
        ended(m_state->screenReadingOutcome);
    }
    void setSpeechUnavailableHandler(std::function<void()> handler) override
    {
        // Kept in the shared state so that a test can call it and play the loss of speech; a later
        // handler replaces it.
        m_state->speechUnavailable = std::move(handler);
    }
    void announceInteraction(const std::string& text) override
    {
        m_log->push_back("readAloud.announceInteraction:" + text);
    }

private:
    CallLog m_log;
    std::shared_ptr<RecordedCompanionState> m_state;
};

// Presence without a world service: it logs its lifecycle, hands out cartridge tokens and never
// has a candidate or an identity of its own.
class RecordingWorldPresence final : public WorldPresenceCompanion {
public:
    RecordingWorldPresence(CallLog log, std::shared_ptr<RecordedCompanionState> state)
        : m_log(std::move(log))
        , m_state(std::move(state))
    {
    }
    bool isAvailable() const override { return true; }
    WorldPresenceCartridge loadCartridge(const prylcore::CartridgeImage&, const std::string& romID) override
    {
        m_log->push_back("worldPresence.load");
        // The load count tells two loads of the same ROM apart: the first returns { romID, 1 },
        // the next { romID, 2 }.
        return { romID, ++m_loads };
    }
    void setProvenSavedIdentity(const std::optional<ProvenSavedWorldIdentity>& identity,
        const WorldPresenceCartridge&, std::optional<std::uint64_t>, bool) override
    {
        // Each call adds an entry, "none" for a withdrawn identity, so a test can check the whole
        // sequence. The identity is not kept here, and provenIdentity() stays empty whatever was
        // passed.
        m_state->provenLineages.push_back(identity ? identity->lineage : "none");
    }
    QCoro::Task<> connectSavedCartridge(WorldPresenceCartridge loaded, std::uint64_t generation) override
    {
        m_log->push_back("worldPresence.connect");
        // The hook is optional and runs before the task completes, so a test can act at the moment
        // of connecting.
        if (m_state->connectSaved)
            m_state->connectSaved(loaded.romID, generation);
        // Nothing is awaited; this statement is what makes the function a coroutine that returns a
        // finished task.
        co_return;
    }
    void setFollowerEnabled(bool enabled) override { m_state->presenceFollower = enabled; }
    void holdSampling() override { m_log->push_back("worldPresence.hold"); }
    void stop() override { m_log->push_back("worldPresence.stop"); }
    void resume() override { m_log->push_back("worldPresence.resume"); }
    void unload() override { m_log->push_back("worldPresence.unload"); }
    void observe(const prylcore::FrameSnapshot&) override { ++m_state->framesObservedByPresence; }
    void serviceWillChange() override { m_log->push_back("worldPresence.serviceWillChange"); }
    void setServiceAvailable(bool available) override
    {
        m_log->push_back(std::string("worldPresence.setServiceAvailable:") + (available ? "true" : "false"));
    }
    // Proves nothing, so no meeting is ever built over it.
    const std::optional<ProvenSavedWorldIdentity>& provenIdentity() const override { return m_identity; }
    const std::optional<prylworld::WorldFrameSnapshot>& currentWorldCandidate() const override
    {
        // Nothing assigns m_candidate, so it stays empty. It is a member because the caller gets a
        // reference, which must not point to a temporary.
        return m_candidate;
    }
    std::optional<std::uint64_t> candidateSequence() const override { return std::nullopt; }

private:
    CallLog m_log;
    std::shared_ptr<RecordedCompanionState> m_state;
    std::uint64_t m_loads = 0;
    std::optional<ProvenSavedWorldIdentity> m_identity;
    std::optional<prylworld::WorldFrameSnapshot> m_candidate;
};

// Logs its lifecycle and keeps the last local player and follower setting in the shared state.
// Anchors and the talk spot come from that state too, whatever packet is passed.
class RecordingWorldOverlay final : public WorldOverlayCompanion {
public:
    RecordingWorldOverlay(CallLog log, std::shared_ptr<RecordedCompanionState> state)
        : m_log(std::move(log))
        , m_state(std::move(state))
    {
    }
    bool isAvailable() const override { return true; }
    void loadCartridge(const prylcore::CartridgeImage&, const WorldPresenceCartridge&) override
    {
        m_log->push_back("worldOverlay.load");
    }
    // Left out of the record on purpose of the log: the presence companion above already notes the
    // lineages it is given.
    void setProvenSavedIdentity(const std::optional<ProvenSavedWorldIdentity>&, const WorldPresenceCartridge&,
        std::optional<std::uint64_t>) override
    {
    }
    void setFollowers(bool enabled, std::shared_ptr<const prylworld::FollowerSpriteBook>) override
    {
        m_state->overlayFollowers = enabled;
    }
    void stop() override { m_log->push_back("worldOverlay.stop"); }
    void resume(std::uint64_t) override { m_log->push_back("worldOverlay.resume"); }
    void unload() override { m_log->push_back("worldOverlay.unload"); }
    void setLocalPlayer(WorldOverlayLocalPlayer local) override
    {
        m_state->overlayLocalPlayer = std::move(local);
    }
    void refreshRoster() override { m_log->push_back("worldOverlay.refreshRoster"); }
    void expireRosterBeforePresentation() override { }
    void setCanvasPinInsets(const prylcore::ExtendedViewPinInsets&) override
    {
        m_log->push_back("worldOverlay.setCanvasPinInsets");
    }
    void serviceWillChange() override { m_log->push_back("worldOverlay.serviceWillChange"); }
    std::vector<PrylChatAnchor> chatAnchors(const prylcore::PresentationPacket&) override
    {
        return m_state->chatAnchors;
    }
    std::optional<std::uint64_t> interactionScope(std::uint64_t) const override { return std::nullopt; }
    std::optional<prylfeatures::FollowerTalkSpot> followerTalkSpot() const override
    {
        return m_state->followerTalkSpot;
    }

private:
    CallLog m_log;
    std::shared_ptr<RecordedCompanionState> m_state;
};

} // namespace

// All four get the same log, so the order of calls across companions can be compared, such as
// "audio.stop" against "worldPresence.stop". The save hub, ferry and meeting are not set here;
// makePlayer adds them.
PlayerCompanions recordingCompanions(const CallLog& log, const std::shared_ptr<RecordedCompanionState>& state)
{
    PlayerCompanions companions;
    companions.audio = std::make_unique<RecordingAudio>(log, state);
    companions.readAloud = std::make_unique<RecordingReadAloud>(log, state);
    companions.worldPresence = std::make_unique<RecordingWorldPresence>(log, state);
    companions.worldOverlay = std::make_unique<RecordingWorldOverlay>(log, state);
    return companions;
}

// The state made here is not handed back, so this form suits tests that need the log alone and
// leave the companions' answers at their defaults.
PlayerCompanions recordingCompanions(const CallLog& log)
{
    return recordingCompanions(log, std::make_shared<RecordedCompanionState>());
}

// The profile id, name and login are fixed, so two characters made here differ only in their ROM
// and support directory.
JoinedCharacter joinedCharacter(std::string rom, std::filesystem::path supportDirectory)
{
    prylservices::ServiceGameProfile profile;
    profile.id = "profile-1";
    profile.username = "Ash";
    profile.rom = std::move(rom);
    return JoinedCharacter { std::move(profile), "login-1", 1'900'000'000, std::move(supportDirectory) };
}

// Fields of the fixture are passed on as they stand at this call, so a test sets them first. The
// fixture must outlive the player, because the callbacks below hold `this`.
std::unique_ptr<PlayerModel> PlayerFixture::makePlayer(
    std::optional<JoinedCharacter> character, std::unique_ptr<SaveHubCompanion> saveHub)
{
    // An INI file in the fixture's folder keeps the user's own settings out of the test, and a
    // second player made over the same folder finds what the first one stored.
    auto settings = std::make_shared<QSettings>(
        QString::fromStdString((folder() / "settings.ini").string()), QSettings::IniFormat);
    PlayerEnvironment environment { folder() / "support", settings, recordingCompanions(log, recorded), {},
        {} };
    // Unless the test gives a hub, the game keeps its saves on the device: no save service is reachable.
    environment.companions.saveHub = saveHub ? std::move(saveHub) : std::make_unique<OnDeviceSaveHub>();
    // The ferry and the meeting are moved out of the fixture, so they serve one player; set them
    // again before making another.
    environment.companions.ferry = std::move(ferry);
    environment.companions.meeting = std::move(meeting);
    // Read through the fixture at each call, so a test can press and release gamepad keys while
    // the player runs.
    environment.controllerKeys = [this] { return gamepadKeys; };
    environment.supportsBackgroundSave = supportsBackgroundSave;
    environment.backgroundSaveLimit = backgroundSaveLimit;
    environment.tradeWordShown = tradeWordShown;
    environment.wordReadingTime = wordReadingTime;
    environment.uptime = uptime;
    environment.bundleIdentifier = bundleIdentifier;
    environment.nuzlockeOwner = nuzlockeOwner;
    environment.chatHistory = chatHistory;
    environment.requiredGameFiles = requiredGameFiles;
    environment.followerTalk = followerTalk;
    environment.meetingDetector = meetingDetector;
    // Holds its own share of the settings, as they are dereferenced when the services are built
    // and not here.
    environment.serviceEnvironment = [this, settings] {
        auto clients = quorhost::tests::quietServiceClients();
        clients.presenceSession = [this] {
            // Each request makes a new scripted session, and the fixture's field follows the
            // latest one, which is the one a test can reach.
            presenceSession = std::make_shared<prylservices::doubles::ScriptedPresenceSession>();
            return presenceSession;
        };
        return prylservices::QuorServices::Environment { std::make_shared<platform::SettingsStore>(*settings),
            nullptr, network.monitor(), presenceROMs, std::move(clients) };
    };
    return std::make_unique<PlayerModel>(std::move(environment), std::move(character), serviceStorage);
}

prylruntime::LibraryGame PlayerFixture::importTestCartridge(PlayerModel& player)
{
    testsupport::runTask(player.importGame(veskcore::testcartridge::imagePath));
    // Expects an empty library beforehand: a count of 1 shows that the first game is the one just
    // imported.
    EXPECT_EQ(player.gameList()->count(), 1);
    return player.gameList()->games().front();
}

void PlayerFixture::openTestCartridge(PlayerModel& player)
{
    const auto game = importTestCartridge(player);
    testsupport::runTask(player.setSceneActive(true));
    testsupport::runTask(player.playLibraryGame(game));
    // A fatal failure leaves this helper only, and the calling test runs on. A test that cannot go
    // on without a game has to check for the failure itself.
    ASSERT_TRUE(player.loaded()) << player.message().toStdString();
}

std::string testCartridgeROMID()
{
    // Read once: most fixtures ask, and reading half a megabyte through unoptimised stream iterators under
    // the sanitizers takes longer than most cases.
    static const std::string romID = [] {
        std::ifstream file(veskcore::testcartridge::imagePath, std::ios::binary);
        const Bytes rom { std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>() };
        return prylruntime::GameSaveProfile::identify(rom);
    }();
    return romID;
}

// Start stays pressed on return. The result is empty when no frame came, or when no save was
// pending after two minutes.
std::optional<prylruntime::CompletedBatterySave> PlayerFixture::pressStartUntilBatterySave(
    PlayerModel& player)
{
    if (!tickUntilFrame(player))
        return std::nullopt;
    player.setTouchKeys(prylcore::GBAKeys::start);
    // This wait does not tick the player; it only looks at the session until a save is pending.
    testsupport::waitUntil(
        [&] { return player.session().pendingBatterySave().has_value(); }, std::chrono::minutes(2));
    return player.session().pendingBatterySave();
}

bool PlayerFixture::tickUntilFrame(PlayerModel& player)
{
    // Ticking is part of the condition, so each poll moves the player on before it looks for a
    // frame.
    return testsupport::waitUntil([&] {
        player.tick();
        return player.hasFrame();
    });
}

std::filesystem::path PlayerFixture::writeFile(
    const std::string& name, const std::vector<std::uint8_t>& bytes)
{
    const auto path = folder() / name;
    // The stream is a temporary, destroyed at the end of this statement, so the file is closed
    // before its path is returned. A file of the same name is overwritten.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
}

void PlayerFixture::storeServiceCredential()
{
    const auto profile = prylservices::ServiceProfile::make("Quor West", "https://play.example.org",
        "player-1", prylservices::ServiceProfile::Trust::systemTrust, {}, "af_heart", std::nullopt);
    // Written in the account's own encoding to the storage that makePlayer passes to the model,
    // replacing any record there.
    serviceStorage->record
        = prylservices::ServiceAccount::Stored { profile, "token-0123456789abcdef" }.encoded();
}

// `mark` is the size of the log noted earlier: with five entries and a mark of 3, the entries at 3
// and 4 come back. A mark equal to the size gives an empty list; a larger one is not allowed. The
// result is a copy, so later calls do not change it.
std::vector<std::string> PlayerFixture::callsSince(std::size_t mark) const
{
    return { log->begin() + static_cast<std::ptrdiff_t>(mark), log->end() };
}

} // namespace quorhost::testing
