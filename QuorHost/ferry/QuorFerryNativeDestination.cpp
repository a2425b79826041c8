/*
 * Boots a destination game in its own emulator session and holds the resulting save until its
 * owner seals it. fresh() and successor() both end in save(), which checks the ROM, loads the
 * cartridge and runs boot(); boot() waits for a first frame, pauses, reserves input and hands over
 * to drive(). m_active spans one boot, while m_pending and m_pendingBattery last from a completed
 * save until acknowledgePending() clears them, and either state makes save() refuse another start.
 * m_epoch ties a boot to the right it started with: invalidate() raises it, and guard() then stops
 * the boot at its next check.
 */
#include "QuorHost/ferry/QuorFerryNativeBoot.hpp"

#include "Platform/LowercaseHex.hpp"
#include "Platform/OffThread.hpp"
#include "PrylFeatures/nuzlocke/NuzlockeBinding.hpp"
#include "PrylFerry/FerryCodec.hpp"
#include "PrylFerry/FerryError.hpp"
#include "PrylRuntime/session/EmulatorError.hpp"
#include "PrylRuntime/session/SocialNativeSaveBinding.hpp"
#include "PrylRuntime/session/WatchedGame.hpp"

#include <QCoro/QCoroTimer>

#include <ctime>

namespace quorhost {

namespace {

using prylferry::FerryError;
using ScopeCase = FerryError::Case;

// Seconds a boot may take, counted from just before the load: one that starts at 1000 s is refused
// by the first guard() at or after 1150 s.
constexpr double bootSeconds = 150;
constexpr auto bootPoll = std::chrono::milliseconds(5);

[[noreturn]] void scopeChanged()
{
    throw FerryError(ScopeCase::scopeChanged);
}

// An unknown hash ends in scopeChanged, so callers get a reference they need not test.
const prylruntime::GameSaveProfile& saveProfileOf(const std::string& romSHA1)
{
    const auto* profile = prylruntime::GameSaveProfile::matching(romSHA1);
    if (!profile)
        scopeChanged();
    return *profile;
}

// The games built on Emerald keep Hoenn's memory layout, those built on FireRed Kanto's or Johto's.
prylferry::FerryRegion regionOf(const std::string& romSHA1)
{
    using Profile = prylruntime::GameSaveProfile;
    if (romSHA1 == Profile::emerald().romSHA1() || romSHA1 == Profile::inclementEmerald().romSHA1())
        return prylferry::FerryRegion::hoenn;
    if (romSHA1 == Profile::liquidCrystal().romSHA1() || romSHA1 == Profile::redux().romSHA1())
        return prylferry::FerryRegion::johto;
    // Every other hash falls through to here, even one without a profile, so the social
    // constructor calls saveProfileOf() as well to refuse unknown ROMs.
    return prylferry::FerryRegion::kanto;
}

bool sameBytes(const prylruntime::CompletedGameSave& save, const prylruntime::CompletedBatterySave& battery)
{
    return save.image.bytes == battery.image.bytes();
}

} // namespace

double QuorFerryNativeDestination::Boot::continuousSeconds()
{
    timespec now {};
    ::clock_gettime(CLOCK_BOOTTIME, &now);
    // 12 s and 500,000,000 ns give 12.5.
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// m_socialExchange stays empty here, and that emptiness is how the other methods recognise a ferry
// destination.
QuorFerryNativeDestination::QuorFerryNativeDestination(
    std::string profileID, prylferry::FerryRegion region, bool nuzlocke, std::function<bool()> valid)
    : m_session(std::make_shared<prylruntime::EmulatorSession>(
        false, prylruntime::FrameDeliveryPolicy::latest, prylruntime::EmulationCadence::hardware))
    , m_profileID(std::move(profileID))
    , m_region(region)
    , m_romSHA1(prylferry::rom(region))
    , m_nuzlocke(nuzlocke)
    , m_valid(std::move(valid))
{
}

// Members are initialized in the order of their declaration, and m_region is declared before
// m_romSHA1. So regionOf() reads the hash before it is moved away; swapping the two declarations
// would hand it a moved-from string.
QuorFerryNativeDestination::QuorFerryNativeDestination(
    std::string socialProfileID, std::string romSHA1, std::string exchange, std::function<bool()> valid)
    : m_session(std::make_shared<prylruntime::EmulatorSession>(
        false, prylruntime::FrameDeliveryPolicy::latest, prylruntime::EmulationCadence::hardware))
    , m_profileID(std::move(socialProfileID))
    , m_region(regionOf(romSHA1))
    , m_romSHA1(std::move(romSHA1))
    , m_valid(std::move(valid))
{
    // Called for its refusal alone; save() looks the profile up again.
    saveProfileOf(m_romSHA1);
    if (!platform::isLowercaseHex(exchange, 32))
        scopeChanged();
    m_socialExchange = std::move(exchange);
}

QuorFerryNativeDestination::~QuorFerryNativeDestination() = default;

QCoro::Task<prylruntime::CompletedGameSave> QuorFerryNativeDestination::fresh(
    Bytes rom, Bytes canonicalSource, std::string sourceROM)
{
    if (m_socialExchange)
        scopeChanged();
    // The source is validated with the profile of its own cartridge, which may differ from the
    // destination's.
    const prylruntime::ValidatedSaveImage source = saveProfileOf(sourceROM).validate(canonicalSource);
    // Name (8 bytes), gender, one unused byte, then the trainer ID (4 bytes).
    const Bytes trainer = source.logicalPayload(0, 0, 14);
    // Bytes 0 to 7 become the name, 8 the gender and 10 to 13 the ID; byte 9 is skipped.
    // confirmTrainer() reads the finished save at the same offsets, so the two must change
    // together.
    prylruntime::CanonicalTrainerIdentity identity(
        Bytes(trainer.begin(), trainer.begin() + 8), trainer[8], Bytes(trainer.begin() + 10, trainer.end()));
    prylfeatures::NativeTrainerName name(identity.nativeName());
    co_return co_await save(
        std::move(rom), std::nullopt, std::nullopt, Trainer { std::move(identity), std::move(name) });
}

QCoro::Task<prylruntime::CompletedGameSave> QuorFerryNativeDestination::successor(Bytes rom, Bytes candidate)
{
    std::optional<prylruntime::ValidatedSaveImage> target;
    // Only a social destination needs the target: sealSocialDelivery() binds the request to its
    // bytes and digest. For a ferry destination it stays empty, and save() validates the candidate
    // for the boot in either case.
    if (m_socialExchange)
        target = saveProfileOf(m_romSHA1).validate(candidate);
    co_return co_await save(std::move(rom), std::move(candidate), std::move(target), std::nullopt);
}

// The epoch was copied into the boot at its start, so a boot begun at epoch 3 stops once m_epoch
// is 4, even while m_valid() still returns true.
void QuorFerryNativeDestination::guard(const Boot& run) const
{
    if (!m_valid() || m_epoch != run.epoch || Boot::continuousSeconds() >= run.deadline)
        scopeChanged();
}

// A throw before m_active is set leaves directly, with nothing to undo. A failure inside the try
// block goes through cleanUpFailedBoot() before it is rethrown.
QCoro::Task<prylruntime::CompletedGameSave> QuorFerryNativeDestination::save(Bytes rom,
    std::optional<Bytes> candidate, std::optional<prylruntime::ValidatedSaveImage> target,
    std::optional<Trainer> trainer)
{
    if (m_active || m_pending || !m_valid())
        scopeChanged();
    prylcore::CartridgeImage image(std::move(rom));
    if (image.sha1() != m_romSHA1)
        scopeChanged();
    const prylruntime::GameSaveProfile& profile = saveProfileOf(m_romSHA1);
    auto run = std::make_shared<Boot>();
    run->reader = co_await prylfeatures::GameAutoSaveSession::prepare(image);
    if (!run->reader)
        scopeChanged();
    // Validated for the generation, lineage and digest that drive() and complete() work with; the
    // session is still given the raw bytes.
    if (candidate)
        run->candidate = profile.validate(*candidate);
    run->trainer = std::move(trainer);
    // Nothing has changed before this point: a refusal above leaves the destination as it was.
    if (m_active || m_pending || !m_valid())
        scopeChanged();
    // The check is repeated above because prepare() suspends: two calls can both pass the first
    // one, but nothing suspends between the second and this assignment, so one alone gets through.
    m_active = true;
    // Taken only now: a refused start must not change the target of a save that waits for its seal.
    if (target)
        m_socialTarget = std::move(target);
    run->epoch = m_epoch;
    // The time spent preparing the reader does not count.
    run->deadline = Boot::continuousSeconds() + bootSeconds;

    // C++ allows no co_await inside a catch handler, so the exception is carried out of it and the
    // cleanup is awaited afterwards.
    std::exception_ptr failure;
    try {
        m_diagnostic = { { "step", "load" }, { "region", std::string(prylferry::rawValue(m_region)) } };
        guard(*run);
        if (m_nuzlocke)
            co_await m_session->loadFerryPreparation(std::move(image), std::move(candidate),
                prylfeatures::NuzlockeBinding::randomizerSeed(m_profileID, m_romSHA1));
        else
            co_await m_session->load(std::move(image), std::move(candidate));
        co_return co_await prylruntime::watchedGame(m_session, boot(run));
    } catch (...) {
        failure = std::current_exception();
    }
    // An owner that ended the boot while the session was busy sees the session refuse the cancelled
    // reservation; the boot stopped because its scope changed, and says so.
    if (m_epoch != run->epoch || !m_valid())
        failure = std::make_exception_ptr(FerryError(ScopeCase::scopeChanged));
    co_await cleanUpFailedBoot(run);
    std::rethrow_exception(failure);
}

QCoro::Task<prylruntime::CompletedGameSave> QuorFerryNativeDestination::boot(std::shared_ptr<Boot> run)
{
    guard(*run);
    m_diagnostic["step"] = "boot";
    prylruntime::EmulatorCartridgeIdentity identity;
    if (m_nuzlocke) {
        // A seeded cartridge runs only the frames it is stepped through.
        identity = co_await m_session->cartridgeIdentity();
        // This step lets the loop below find a first frame, as the cartridge is not resumed on
        // this path.
        co_await m_session->advanceFerryBootFrame(identity.generation, m_romSHA1);
    } else {
        co_await m_session->resume();
    }
    identity = co_await m_session->cartridgeIdentity();
    while (!identity.lastFrameSequence) {
        guard(*run);
        co_await QCoro::sleepFor(bootPoll);
        identity = co_await m_session->cartridgeIdentity();
    }
    m_diagnostic["step"] = "pause-before-reservation";
    co_await m_session->pause();
    // The pause suspended, so the scope is checked again before input is reserved.
    guard(*run);
    m_diagnostic["step"] = "reserve";
    m_reservation = co_await m_session->reserveInput(identity.generation, m_romSHA1);
    // Ties the boot to this load of the cartridge: drive() refuses a snapshot, and complete() a
    // save, of another generation.
    run->generation = identity.generation;
    run->snapshot = co_await m_session->captureReservedMemory(m_reservation);
    // The base of the frame window in drive(); complete() also wants the save to finish later than
    // this frame.
    run->firstFrame = run->snapshot->frameSequence;
    m_diagnostic["step"] = "observe-save";
    // Observation begins before drive() sends its first input, so the whole drive is covered.
    run->observation = co_await m_session->beginGameSaveObservation(run->generation, m_romSHA1, run->permit);
    co_return co_await drive(run);
}

QCoro::Task<> QuorFerryNativeDestination::cleanUpFailedBoot(std::shared_ptr<Boot> run)
{
    // Emptied before the pause suspends, so an invalidate() arriving meanwhile finds no
    // reservation to cancel again.
    if (const auto reservation = std::exchange(m_reservation, nullptr))
        reservation->cancel();
    try {
        co_await m_session->pause();
    } catch (...) {
        // The game is held by nothing now; a pause that fails leaves it to close().
    }
    if (run->observation)
        run->observation->cancel();
    run->permit->revoke();
    // Cleared last: while the pause is under way, save() still refuses a new boot on this session.
    m_active = false;
}

QCoro::Task<> QuorFerryNativeDestination::seal(
    prylferry::FerryRequest request, std::shared_ptr<prylferry::FerryJournal> journal)
{
    using prylferry::FerryAction;
    if (m_socialExchange || !m_pending || !m_pendingBattery
        || (request.action() != FerryAction::arrive && request.action() != FerryAction::stage)
        || request.profile() != m_profileID)
        scopeChanged();
    const Bytes image = prylferry::FerryCodec::image(request.member("image"));
    if (image != m_pending->image.bytes || image != m_pendingBattery->image.bytes())
        scopeChanged();
    // The work runs on another thread, so it owns copies of the journal pointer and the request. A
    // throw here skips the acknowledgement.
    co_await platform::offThread([journal, request] { journal->prepare(request); });
    co_await acknowledgePending();
}

QCoro::Task<> QuorFerryNativeDestination::acknowledgePending()
{
    // The battery save is acknowledged only once the owner's record is durable, and the pending save is
    // forgotten only once the session took the acknowledgement.
    const prylruntime::CompletedBatterySave battery = *m_pendingBattery;
    co_await m_session->acknowledgeBatterySave(battery.image.digest(), battery.sessionGeneration);
    m_pending.reset();
    m_pendingBattery.reset();
    co_await m_session->pause();
}

QCoro::Task<> QuorFerryNativeDestination::sealSocialDelivery(
    Bytes durableRequest, std::function<QCoro::Task<>(Bytes)> persist)
{
    if (!m_valid() || !m_socialExchange || !m_socialTarget || !m_pending || !m_pendingBattery
        || !sameBytes(*m_pending, *m_pendingBattery))
        scopeChanged();
    // The target is the save as it was before the delivery, the pending save the one the game
    // wrote after it.
    const prylruntime::SocialNativeSaveBinding binding(m_profileID, *m_socialExchange, m_romSHA1,
        m_pendingBattery->sessionGeneration, m_socialTarget->bytes, m_socialTarget->digest);
    binding.validateDeliveryRequest(
        std::string_view(reinterpret_cast<const char*>(durableRequest.data()), durableRequest.size()),
        *m_pending);
    // Persisting comes after the validation and before the acknowledgement, so a throw from either
    // leaves the pending save held.
    co_await persist(std::move(durableRequest));
    co_await acknowledgePending();
}

QCoro::Task<> QuorFerryNativeDestination::close()
{
    if (m_pending || m_pendingBattery)
        throw prylruntime::EmulatorError(prylruntime::EmulatorError::Case::pendingSave);
    // Comes before the unload, so a boot still running fails its next guard().
    invalidate();
    co_await m_session->unload();
}

void QuorFerryNativeDestination::invalidate()
{
    // Raised before the cancellation, so whatever error that causes in a running boot, save()
    // already finds the epoch changed.
    ++m_epoch;
    if (m_reservation)
        m_reservation->cancel();
}

QCoro::Task<> QuorFerryNativeDestination::pauseSession()
{
    co_await m_session->pause();
}

} // namespace quorhost
