/*
 * Turns frames of the running game into the presence published for its player, one memory read at
 * a time. A loaded image is prepared into a reader; observe() keeps the newest frame,
 * beginMemoryRead() pairs it with that reader, and readMemory() samples it and publishes if
 * nothing changed meanwhile. Cartridge, proven identity, generation and work revision record what
 * a read was started for, and invalidateWork() raises the revision so that results still under way
 * are dropped. Coroutines hold a weak reference to m_life, because the controller may be destroyed
 * while they wait.
 */
#include "QuorHost/world/WorldPresenceController.hpp"

#include "PrylFeatures/world/GameWorldSession.hpp"
#include "PrylRuntime/session/EmulatorError.hpp"
#include "QuorHost/support/OffThread.hpp"

#include <QCoro/QCoroTimer>

#include <chrono>

namespace quorhost {

namespace {

using prylfeatures::GameWorldSession;

constexpr auto connectionPoll = std::chrono::milliseconds(10);

[[noreturn]] void notLoaded()
{
    throw prylruntime::EmulatorError(prylruntime::EmulatorError::Case::notLoaded);
}

} // namespace

WorldPresenceController::WorldPresenceController(
    std::shared_ptr<prylservices::ServicePresenceController> presence,
    std::function<void(bool)> setPlaybackActive, Prepare prepare)
    : m_presence(std::move(presence))
    , m_setPlaybackActive(std::move(setPlaybackActive))
    , m_prepare(std::move(prepare))
{
}

WorldPresenceController::~WorldPresenceController() = default;

QCoro::Task<std::optional<WorldPresenceController::Prepared>> WorldPresenceController::prepareWorld(
    prylcore::CartridgeImage rom)
{
    std::shared_ptr<GameWorldSession> session = co_await GameWorldSession::prepare(std::move(rom));
    if (!session)
        co_return std::nullopt;
    const auto cartridge = session->cartridge();
    Prepared prepared;
    prepared.romID = cartridge.sha1;
    // A cartridge that misses one of these still gets a reader, whose samples set the
    // current-world candidate, but connectSavedCartridge() refuses it and its reads publish
    // nothing.
    prepared.supportsSession
        = cartridge.exactProfile && cartridge.capabilities.session && cartridge.capabilities.inPlaySaveSync;
    prepared.sample = [session, cartridge](prylcore::FrameSnapshot frame,
                          std::optional<std::string> lineage) -> QCoro::Task<std::optional<Sample>> {
        // The session reads on the thread pool, one observation at a time.
        co_return co_await offThread([session, cartridge, frame = std::move(frame),
                                         lineage = std::move(lineage)]() -> std::optional<Sample> {
            auto observation = session->observe(frame);
            if (!observation)
                return std::nullopt;
            const bool gate
                = cartridge.exactProfile && observation->canPublish(cartridge.capabilities, lineage);
            if (!gate)
                session->forgetOwnParty();
            return Sample { observation->identity.generation, observation->identity.sequence,
                std::move(observation->currentWorld), gate, std::move(observation->freshPresence),
                observation->isBusy, std::move(observation->party), std::move(observation->partyDetails),
                observation->followerLead };
        });
    };
    co_return prepared;
}

WorldPresenceController::Cartridge WorldPresenceController::loadCartridge(
    const prylcore::CartridgeImage& rom, const std::string& romID)
{
    resetCartridge();
    m_cartridge = Cartridge { romID, m_cartridgeRevision };
    // Kept beside the queued copy, because followGeneration() prepares a new reader from it later.
    // It is set whenever m_cartridge is.
    m_rom = rom;
    m_pendingPreparation = Preparation { *m_cartridge, rom };
    beginPreparation();
    return *m_cartridge;
}

void WorldPresenceController::resetCartridge()
{
    // The number goes into the next Cartridge, which tells two loads of the same image apart, so a
    // preparation finishing late for the first is not taken for the second.
    ++m_cartridgeRevision;
    invalidateWork(false);
    m_cartridge.reset();
    m_rom.reset();
    m_cartridgeGeneration.reset();
    m_lastSequence.reset();
    m_pendingPreparation.reset();
    m_reader.reset();
    m_savedIdentity.reset();
    m_lastProvenIdentity.reset();
    m_presence->setGame(std::nullopt, 0);
}

// Runs one preparation at a time with a single waiting slot: when A, B and C are loaded in quick
// succession, A is finished, B is overwritten in the slot and C is prepared next.
void WorldPresenceController::beginPreparation()
{
    if (m_preparing || !m_pendingPreparation)
        return;
    auto preparation = std::move(*m_pendingPreparation);
    m_pendingPreparation.reset();
    // Set before the call, because the coroutine runs at once up to its first suspension and may
    // clear the flag again before returning.
    m_preparing = true;
    prepareLoad(std::move(preparation));
}

QCoro::Task<> WorldPresenceController::prepareLoad(Preparation preparation)
{
    std::weak_ptr<int> life = m_life;
    auto prepared = co_await m_prepare(std::move(preparation.rom));
    // No member may be touched after the wait until this check has passed.
    if (life.expired())
        co_return;
    m_preparing = false;
    if (m_cartridge == preparation.cartridge && prepared && prepared->romID == preparation.cartridge.romID) {
        m_reader = std::move(prepared);
        // observe() may have stored a frame while there was no reader yet.
        beginMemoryRead();
    }
    // A load that arrived meanwhile is prepared now.
    beginPreparation();
}

// Drops waiting and held data and makes isCurrent() fail for a read under way. With
// preservePublication the last published presence survives, so lastPublished() still answers and
// setFollowerEnabled() can send it again.
void WorldPresenceController::invalidateWork(bool preservePublication)
{
    ++m_workRevision;
    m_pendingFrame.reset();
    m_heldPresence.reset();
    if (!preservePublication)
        m_lastPublished.reset();
    m_currentWorldCandidate.reset();
    m_candidateSequence.reset();
}

void WorldPresenceController::setProvenSavedIdentity(const std::optional<ProvenSavedWorldIdentity>& identity,
    const Cartridge& loaded, std::optional<std::uint64_t> generation, bool preservingSaveSession)
{
    if (m_cartridge != loaded)
        return;
    if (identity && identity->romID != loaded.romID)
        return;
    // The identity given here belongs to this generation, so the stored one need not be cleared as
    // unproven.
    if (generation && !followGeneration(*generation, false))
        return;
    if (identity && m_lastProvenIdentity && identity->saveGeneration == m_lastProvenIdentity->saveGeneration
        && identity->lineage != m_lastProvenIdentity->lineage) {
        // Another trainer under the same save counter: nothing is published until a consistent save arrives.
        invalidateWork(false);
        m_presence->setGame(std::nullopt, 0);
        return;
    }
    if (identity == m_savedIdentity)
        return;
    m_savedIdentity = identity;
    // Outlives a cleared identity until the cartridge is reset. After save generation 7 with
    // lineage A and then no identity, generation 7 with lineage B is still recognised as a
    // conflict.
    if (identity)
        m_lastProvenIdentity = identity;
    invalidateWork(false);
    if (!preservingSaveSession)
        m_presence->setGame(std::nullopt, 0);
}

// Tells whether the generation may be used, moving to it when it is later. Bound to 3, it refuses
// 2, accepts 3 unchanged and rebinds to 5. While none is bound it accepts without binding, which
// is left to the caller. `unproven` also clears the saved identity, for callers that bring no new
// proof.
bool WorldPresenceController::followGeneration(std::uint64_t generation, bool unproven)
{
    if (!m_cartridge || !m_cartridgeGeneration || *m_cartridgeGeneration == generation)
        return true;
    if (generation < *m_cartridgeGeneration)
        return false;
    // The same load played on in a later game life (its battery restored): the reader, bound to the life it
    // read, is prepared again, and nothing of the earlier life stays published.
    m_cartridgeGeneration = generation;
    // The first frame of the new life must pass the order check in observe() whatever its sequence
    // number.
    m_lastSequence.reset();
    if (unproven)
        m_savedIdentity.reset();
    invalidateWork(false);
    m_presence->setGame(std::nullopt, 0);
    m_reader.reset();
    m_pendingPreparation = Preparation { *m_cartridge, *m_rom };
    beginPreparation();
    return true;
}

void WorldPresenceController::checkConnection(const Cartridge& loaded,
    const std::optional<ProvenSavedWorldIdentity>& identity, std::uint64_t workRevision) const
{
    if (m_cartridge != loaded || m_savedIdentity != identity || m_workRevision != workRevision)
        notLoaded();
}

QCoro::Task<> WorldPresenceController::connectSavedCartridge(Cartridge loaded, std::uint64_t generation)
{
    // A later generation clears the identity inside followGeneration(), so the last test then
    // throws and connecting has to wait for a new proof.
    if (m_cartridge != loaded || !followGeneration(generation, true) || !m_savedIdentity)
        notLoaded();
    const auto identity = m_savedIdentity;
    const auto workRevision = m_workRevision;
    std::weak_ptr<int> life = m_life;
    // A queued preparation starts in the same call that ends the previous one, so this loop does
    // not see the gap between them. Checking each round ends the wait early when the load,
    // identity or work revision changes.
    while (m_preparing) {
        co_await QCoro::sleepFor(connectionPoll);
        if (life.expired())
            notLoaded();
        checkConnection(loaded, identity, workRevision);
    }
    checkConnection(loaded, identity, workRevision);
    // The reader is absent when preparation failed or gave another ROM id.
    if (!m_reader || !m_reader->supportsSession)
        notLoaded();
    m_cartridgeGeneration = generation;
    m_presence->setGame(loaded.romID, generation);
}

void WorldPresenceController::observe(const prylcore::FrameSnapshot& frame)
{
    if (!m_active || !m_serviceAvailable || !m_cartridge)
        return;
    // A frame of an earlier game life is stale; one of a later life publishes nothing until its saved game
    // is proven again.
    if (!followGeneration(frame.generation(), true))
        return;
    // Repeated and late frames are skipped: after sequence 40, both 40 and 39 are dropped and 41
    // is taken.
    if (m_lastSequence && *m_lastSequence >= frame.sequence())
        return;
    m_cartridgeGeneration = frame.generation();
    m_lastSequence = frame.sequence();
    // A frame arriving during a read replaces the one waiting, so the next read takes the newest.
    m_pendingFrame = frame;
    beginMemoryRead();
}

// Called whenever a condition may have become true: a frame arrived, a reader was prepared or a
// read ended.
void WorldPresenceController::beginMemoryRead()
{
    if (!m_active || !m_serviceAvailable || m_reading || !m_reader || !m_pendingFrame || !m_cartridge)
        return;
    // The read owns copies of the reader and identity, since the members may be reset or replaced
    // while the sample is awaited.
    Read read { m_workRevision, *m_cartridge, m_savedIdentity, *m_reader, std::move(*m_pendingFrame) };
    m_pendingFrame.reset();
    m_reading = true;
    readMemory(std::move(read));
}

bool WorldPresenceController::isCurrent(const Read& read) const
{
    return m_active && m_serviceAvailable && m_workRevision == read.workRevision
        && m_cartridge == read.cartridge && m_cartridgeGeneration == read.frame.generation()
        && m_savedIdentity == read.identity;
}

QCoro::Task<> WorldPresenceController::readMemory(Read read)
{
    std::weak_ptr<int> life = m_life;
    // The flag must fall first, or beginMemoryRead() would return at once and leave the frame that
    // arrived meanwhile waiting.
    const auto complete = [&] {
        m_reading = false;
        beginMemoryRead();
    };
    if (!isCurrent(read)) {
        complete();
        co_return;
    }
    // Comes before the context is noted, so that the noted context is the one in force for this
    // game.
    if (read.reader.supportsSession && read.identity)
        m_presence->setGame(read.cartridge.romID, *m_cartridgeGeneration);
    const auto context = m_presence->context();
    const auto sample = co_await read.reader.sample(
        read.frame, read.identity ? std::optional(read.identity->lineage) : std::nullopt);
    if (life.expired())
        co_return;
    if (isCurrent(read) && sample && sample->generation == read.frame.generation()
        && sample->sequence == read.frame.sequence()) {
        // Recorded even when nothing can be published, as without a proven identity or session
        // support.
        m_currentWorldCandidate = sample->currentWorld;
        m_candidateSequence = sample->sequence;
        // The context must be the one noted before the sample; a position read under an earlier
        // one is not sent.
        if (read.reader.supportsSession && read.identity && context && m_presence->context() == context)
            publishSample(*sample, *context);
    }
    complete();
}

// Publishes the fresh presence, the held one while the game is busy, or none. With a fresh
// presence at frame 10 and a busy frame 11, the position of 10 goes out again with the party of
// 11. If frame 12 is neither, none is published and the held one is cleared, so a busy frame 13
// has nothing to repeat.
void WorldPresenceController::publishSample(
    const Sample& sample, const prylservices::ServicePresenceContext& context)
{
    std::optional<prylworld::PrylPresence> chosen;
    if (sample.savedGameGatePassed && sample.freshPresence)
        chosen = sample.freshPresence;
    else if (sample.savedGameGatePassed && sample.busy)
        chosen = m_heldPresence;
    if (chosen) {
        chosen->party = sample.party;
        chosen->partyDetails = sample.partyDetails;
        chosen->follower = sample.followerLead;
    }
    // Stored before publishing, so a failed publish still leaves it for the next busy sample.
    m_heldPresence = chosen;
    try {
        m_presence->publish(chosen ? std::optional(position(*chosen)) : std::nullopt, context);
    } catch (const std::exception&) {
        // The next read publishes again.
        m_lastPublished.reset();
        return;
    }
    if (chosen && m_presence->context() == context)
        m_lastPublished = Published { *chosen, context };
    else
        m_lastPublished.reset();
}

// Strips the follower from a copy. The stored presence keeps its own, so enabling followers later
// can send it without another read.
prylservices::PresencePosition WorldPresenceController::position(
    const prylworld::PrylPresence& presence) const
{
    prylservices::PresencePosition sent = presence;
    // The follower goes along only when enabled and only one the wire carries.
    if (!m_followerEnabled || (sent.follower && !sent.follower->inRange()))
        sent.follower.reset();
    return sent;
}

std::optional<prylworld::PrylPresence> WorldPresenceController::lastPublished() const
{
    if (!m_lastPublished)
        return std::nullopt;
    return m_lastPublished->value;
}

void WorldPresenceController::setFollowerEnabled(bool enabled)
{
    if (enabled == m_followerEnabled)
        return;
    // Set before the early returns, so the next read applies it even when nothing can be sent
    // again now.
    m_followerEnabled = enabled;
    if (!m_lastPublished || !m_savedIdentity || !m_serviceAvailable || !m_cartridge)
        return;
    const auto& context = m_lastPublished->context;
    // The last presence is repeated only under the context it was published with, for the same ROM
    // and generation.
    if (m_presence->context() != context || m_cartridge->romID != context.romID
        || m_cartridgeGeneration != context.emulationGeneration)
        return;
    try {
        m_presence->publish(position(m_lastPublished->value), context);
    } catch (const std::exception&) {
        // Kept as it was; the next read publishes again.
    }
}

void WorldPresenceController::setServiceAvailable(bool available)
{
    if (available == m_serviceAvailable)
        return;
    m_serviceAvailable = available;
    // Done on both changes, so no read started before the switch publishes after it.
    invalidateWork(false);
}

// Starts no read itself; sampling goes on with the next observed frame.
void WorldPresenceController::resume()
{
    m_active = true;
    m_setPlaybackActive(true);
}

// Unlike stop(), this keeps the last published presence, the playback state and the connection.
void WorldPresenceController::holdSampling()
{
    if (!m_active)
        return;
    m_active = false;
    invalidateWork(true);
}

// Cartridge, reader and identity stay, so resume() can go on without loading again.
void WorldPresenceController::stop()
{
    m_active = false;
    invalidateWork(false);
    m_setPlaybackActive(false);
    m_presence->resetConnection();
}

void WorldPresenceController::unload()
{
    stop();
    resetCartridge();
}

// Only work and the last publication are dropped; the reader and the proven identity remain for
// later reads.
void WorldPresenceController::serviceWillChange()
{
    invalidateWork(false);
}

} // namespace quorhost
