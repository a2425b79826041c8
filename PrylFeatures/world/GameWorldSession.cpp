/*
 * Builds a session for one cartridge image and turns its successive memory captures into
 * WorldObservation values. prepare runs build on a background thread; build identifies the image,
 * finds its profile and constructs the session. observe then does the work under one lock: it
 * refuses captures out of order, looks for a game restart, samples presence and, where the game
 * supports it, the overlay world, and copies the results out. The restart check has to come before
 * sampling, because it clears state that the sampling uses. The getters read the same fields under
 * the same lock.
 */
#include "PrylFeatures/world/GameWorldSession.hpp"

#include "PrylFeatures/profiles/RomIdentification.hpp"
#include "PrylFeatures/text/GameTextReader.hpp"
#include "PrylFeatures/trade/BackgroundPreparation.hpp"

namespace prylfeatures {

namespace {

constexpr std::int64_t mapHeaderBytes = 28;

// A game without the overlay capability gets no sampler, so its observations leave currentWorld
// empty while presence is still read.
std::optional<OwnedWorldSampler> samplerFor(const GameProfile& profile)
{
    if (!WorldCapabilities(profile).overlay)
        return std::nullopt;
    return OwnedWorldSampler::make(profile);
}

} // namespace

// Both lineages must be present as well as equal. Comparing the optionals directly would let two
// missing lineages count as a match.
bool WorldObservation::canPublish(
    const WorldCapabilities& capabilities, const std::optional<std::string>& savedGameLineage) const
{
    return capabilities.session && capabilities.inPlaySaveSync && hasReachedOverworld && playerIsOnMap
        && !onIsolatedMap && !questLogPlaying && runningGameLineage && savedGameLineage
        && *runningGameLineage == *savedGameLineage;
}

// Delegating builds the sampler first, so the private constructor can tell the cartridge whether
// one exists.
GameWorldSession::GameWorldSession(
    const GameProfile& profile, std::string sha1, std::optional<std::span<const std::uint8_t>> romData)
    : GameWorldSession(profile, std::move(sha1), romData, samplerFor(profile))
{
}

// Members are initialised in declaration order: m_cartridge asks the sampler whether it has a
// value before m_sampler takes it by move, and m_presence reads the capabilities of the finished
// m_cartridge. Reordering the declarations would break this.
GameWorldSession::GameWorldSession(const GameProfile& profile, std::string sha1,
    std::optional<std::span<const std::uint8_t>> romData, std::optional<OwnedWorldSampler> sampler)
    : m_cartridge(profile, std::move(sha1), sampler.has_value())
    , m_profile(profile)
    , m_sampler(std::move(sampler))
    , m_presence(profile, m_cartridge.capabilities, GameFollowerReader(profile, romData))
{
}

std::shared_ptr<GameWorldSession> GameWorldSession::build(const prylcore::CartridgeImage& rom)
{
    const auto identification = RomIdentification::make(rom);
    if (!identification)
        return nullptr;
    const auto profile = GameProfile::forGame(identification->sha1(),
        layoutKey(identification->gameCode(), identification->version()),
        identification->usesBaseGameMemoryLayout());
    if (!profile)
        return nullptr;
    return std::make_shared<GameWorldSession>(*profile, identification->sha1(), rom.bytes());
}

std::string GameWorldSession::layoutKey(const std::string& gameCode, std::uint8_t version)
{
    return GameTextReader::layoutKeyFor(gameCode, version).value_or(gameCode);
}

QCoro::Task<std::shared_ptr<GameWorldSession>> GameWorldSession::prepare(
    prylcore::CartridgeImage rom, std::stop_token stop)
{
    if (stop.stop_requested())
        co_return std::shared_ptr<GameWorldSession>();
    auto session
        = co_await prepareInBackground(std::move(rom), [stop](const prylcore::CartridgeImage& image) {
              // The stop is checked again on the worker, since it may arrive while the job waits.
              // Once build has started it runs to its end.
              return stop.stop_requested() ? nullptr : build(image);
          });
    // A build that finished after the stop is dropped.
    co_return stop.stop_requested() ? std::shared_ptr<GameWorldSession>() : session;
}

std::set<std::string> GameWorldSession::supportedSessionROMs()
{
    std::set<std::string> roms;
    const auto add = [&roms](const GameProfile& profile) {
        const WorldCapabilities capabilities(profile);
        // Both capabilities are needed, the same pair canPublish demands of an observation.
        if (capabilities.session && capabilities.inPlaySaveSync)
            roms.insert(profile.sha1);
    };
    for (const auto* profile : GameProfile::verified())
        add(*profile);
    // An added cartridge's session is built as a verified game's is, so presence must take it too.
    for (const auto& profile : GameProfile::addedProfiles())
        add(profile);
    return roms;
}

std::optional<WorldObservation> GameWorldSession::observe(const prylcore::FrameSnapshot& frame)
{
    // No lock is taken here: the overload this calls takes it, and std::mutex must not be locked
    // twice by one thread.
    return observe(prylcore::NativeMemoryCapture { frame.generation(), frame.sequence(),
        frame.emulatorFrame(), frame.memory(), frame.occlusionValid() });
}

std::optional<WorldObservation> GameWorldSession::observe(const prylcore::NativeMemoryCapture& capture)
{
    std::scoped_lock lock(m_lock);
    if (!m_cartridge.capabilities.presenceReader)
        return std::nullopt;
    // The first accepted capture binds the session to its generation; captures of another one are
    // refused from then on.
    if (m_generation && *m_generation != capture.generation)
        return std::nullopt;
    // Sequences must rise strictly but may skip: after 7, another 7 or a late 6 is refused, while
    // 9 is accepted.
    if (m_sequence && *m_sequence >= capture.sequence)
        return std::nullopt;
    m_generation = capture.generation;
    m_sequence = capture.sequence;

    const auto reader = WorldRAMReader::over(capture.memory);
    const auto frameCounter = reader.word(m_profile.main.vblankCounter2());
    // Seeding with the current reading makes the first comparison equal, not a restart, and
    // guarantees a value to dereference below whenever frameCounter has one.
    if (!m_previousGameFrame)
        m_previousGameFrame = frameCounter;
    if (frameCounter) {
        // A counter that falls, say from 5000 to 12, means a restart. An unreadable counter skips
        // this block and keeps the last known value.
        if (*frameCounter < *m_previousGameFrame) {
            // The game restarted under the same generation.
            m_hasReachedOverworld = false;
            if (m_sampler)
                m_sampler->reset();
            m_presence.forgetOwnParty();
        }
        m_previousGameFrame = frameCounter;
    }

    auto sample = m_presence.sample(reader);
    // This latches: later frames in menus or battles keep it true until a restart clears it.
    if (sample.isOnOverworldScreen)
        m_hasReachedOverworld = true;

    WorldObservation observation;
    observation.identity = { capture.generation, capture.sequence, capture.emulatorFrame };
    if (m_sampler)
        observation.currentWorld = m_sampler->sample(WorldRAMReader::snapshotRead(capture.memory), false);
    if (sample.presence)
        observation.mapHeader = reader.read(m_profile.world.mapHeader, mapHeaderBytes);
    observation.freshPresence = std::move(sample.presence);
    observation.isBusy = sample.busy;
    observation.playerIsOnMap = sample.playerIsOnMap;
    observation.isOnOverworldScreen = sample.isOnOverworldScreen;
    observation.onIsolatedMap = sample.isolated;
    observation.questLogPlaying = sample.questLog;
    observation.hasReachedOverworld = m_hasReachedOverworld;
    // The member already includes this frame's result, so the lineage can appear on the very frame
    // that first shows the overworld.
    if (m_hasReachedOverworld && sample.playerIsOnMap)
        observation.runningGameLineage = std::move(sample.lineage);
    observation.framesSinceBoot = frameCounter;
    observation.party = std::move(sample.party);
    observation.partyDetails = std::move(sample.partyDetails);
    observation.followerLead = sample.followerLead;
    return observation;
}

// Takes the lock because observe uses m_presence too. observe calls the reader's own method
// directly, as it already holds the lock.
void GameWorldSession::forgetOwnParty()
{
    std::scoped_lock lock(m_lock);
    m_presence.forgetOwnParty();
}

// Empty until a capture is accepted. Each getter locks separately, so an observation may land
// between two getter calls and their values may belong to different frames.
std::optional<std::uint64_t> GameWorldSession::generation() const
{
    std::scoped_lock lock(m_lock);
    return m_generation;
}

std::optional<std::uint64_t> GameWorldSession::sequence() const
{
    std::scoped_lock lock(m_lock);
    return m_sequence;
}

// The last counter that could be read, which can be older than the latest observation when that
// one has no framesSinceBoot.
std::optional<std::uint32_t> GameWorldSession::previousGameFrame() const
{
    std::scoped_lock lock(m_lock);
    return m_previousGameFrame;
}

bool GameWorldSession::hasReachedOverworld() const
{
    std::scoped_lock lock(m_lock);
    return m_hasReachedOverworld;
}

} // namespace prylfeatures
