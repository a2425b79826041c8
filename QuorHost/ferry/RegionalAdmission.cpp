/*
 * Puts a character's game under a regional policy and decides whether the game accepts input. A
 * preparation checks that the character, the hub's session and the cartridge agree, reserves the
 * game's input, then loads the battery save, registers geography inventory where needed, fetches a
 * manifest and hands it to the policy controller. Conditions are checked again after waits,
 * because the game, the hub's session or this object may be gone by then. Failure under the
 * reservation cancels it, sets a retry time and pauses the game. The input gate, the retry test
 * and the offline test all read the state this leaves behind.
 */
#include "QuorHost/ferry/RegionalAdmission.hpp"

#include "QuorHost/player/LiquidCrystalGeography.hpp"
#include "QuorHost/support/OffThread.hpp"

#include "Platform/DurableFile.hpp"
#include "PrylNetwork/SpeechScheduler.hpp"
#include "PrylRegionalPolicy/RegionalGeography.hpp"
#include "PrylRegionalPolicy/RegionalNativeInventory.hpp"
#include "PrylRuntime/saves/GameSaveProfile.hpp"
#include "PrylSaveCoordinator/AwaitedOutcome.hpp"
#include "PrylSaveCoordinator/regional/RegionalInventoryRefresh.hpp"
#include "PrylSaveCoordinator/regional/RegionalPolicySession.hpp"

namespace quorhost {

namespace {

using prylsavecoordinator::ReconciledSaveSession;
using prylsavecoordinator::RegionalPolicyController;
using prylsavecoordinator::RegionalRestrictionBinding;
using prylsavecoordinator::SaveReconciliationError;
using prylservices::QuorServices;

// Turns a condition that no longer holds into the `retired` error, so a coroutine is abandoned at
// that point and its caller's failure path runs.
void requireCurrent(bool condition)
{
    if (!condition)
        throw SaveReconciliationError(SaveReconciliationError::Case::retired);
}

// Counts a preparation as under way for as long as it runs; the admission may be gone by its end.
class PreparationUnderWay {
public:
    PreparationUnderWay(std::weak_ptr<void> admission, int& count)
        : m_admission(std::move(admission))
        , m_count(count)
    {
        ++m_count;
    }
    ~PreparationUnderWay()
    {
        // The count is a field of the admission, so it may be written only while the admission
        // exists. The weak pointer is tested first because a preparation can outlive its owner.
        if (!m_admission.expired())
            --m_count;
    }
    PreparationUnderWay(const PreparationUnderWay&) = delete;
    PreparationUnderWay& operator=(const PreparationUnderWay&) = delete;

private:
    std::weak_ptr<void> m_admission;
    // Refers into the admission and dangles once `m_admission` has expired.
    int& m_count;
};

// Where the live party and PC sit: the PC storage pointer, the window it must point into, the party, its
// count, and the PC bytes after the pointer's 4-byte lead.
struct InventoryLayout {
    std::uint32_t storagePointer;
    std::uint32_t storageWindow;
    std::uint32_t party;
    std::uint32_t partyCount;
};
constexpr InventoryLayout emeraldLayout { 0x03005D94, 0x02029808, 0x020244EC, 0x020244E9 };
constexpr InventoryLayout otherLayout { 0x03005010, 0x02029314, 0x02024284, 0x02024029 };
// The pointer may sit at the window's start or up to 124 bytes above it, both ends included. With
// 4-byte alignment that leaves 32 accepted values, for example 0x02029808 to 0x02029884 in the
// first layout.
constexpr std::uint32_t storageWindowBytes = 124;
constexpr std::int64_t partyBytes = 600;
constexpr std::int64_t pcBytes = 33'600;

} // namespace

namespace {

GeographyNotices::StatusSource sessionGeography(const RegionalAdmissionHost& host)
{
    if (host.geographyStatus)
        return host.geographyStatus;
    // The closure holds its own shared pointer to the session, so it does not depend on the host
    // reference passed in.
    return [session = host.session] { return session->liquidCrystalGeographyStatus(); };
}

} // namespace

// The notices are built from `m_host`, not from the parameter, which has already been moved from.
// This relies on `m_host` being declared before `m_notices`.
RegionalAdmission::RegionalAdmission(RegionalAdmissionHost host)
    : m_host(std::move(host))
    , m_notices(sessionGeography(m_host), m_host.lifecycle, m_host.noticeChanged)
{
    if (m_host.tickets.online)
        m_tickets = std::make_unique<FerryTicketFlow>(m_host.tickets);
    // The source gets a plain pointer to the ticket flow, so it is made only when that flow
    // exists. It is declared after `m_tickets` and is therefore destroyed first.
    if (m_tickets && m_host.source.ferryAccount)
        m_source = std::make_unique<FerrySource>(m_host.source, m_tickets.get());
}

QCoro::Task<bool> RegionalAdmission::interceptFerryTicketA()
{
    if (!m_tickets)
        co_return false;
    co_return co_await m_tickets->interceptA();
}

void RegionalAdmission::observeGeographyNotice(
    const prylfeatures::GameAutoSaveSample& sample, double now, bool inputAccepted)
{
    // The three conditions are folded into one flag and passed on even when false, so the notices
    // see every sample together with the generation it came from.
    m_notices.observe(sample.identity.generation,
        requiresLiquidCrystalGeography() && sample.readyToSave() && inputAccepted, now);
}

// Other holders, such as a waiting preparation, may still share the policy and the client. Both
// are therefore ended explicitly instead of relying on their destruction.
RegionalAdmission::~RegionalAdmission()
{
    if (m_policy)
        m_policy->invalidate();
    if (m_client)
        m_client->shutdown();
}

// The host's `http` function is not called until something needs the client. The field is mutable
// so that this const accessor can fill it.
RegionalAdmission::Manifests& RegionalAdmission::regionalClient() const
{
    if (!m_client)
        m_client = Manifests::create(m_host.services->account(), m_host.http(),
            std::make_shared<prylnetwork::SystemSpeechScheduler>());
    return *m_client;
}

bool RegionalAdmission::requiresLiquidCrystalGeography() const
{
    const auto character = m_host.character();
    return LiquidCrystalGeography::required(character ? &character->profile : nullptr);
}

// A geography game needs the policy once it has left the initializing state or the hub admits a
// session. Before that it falls through to the general rule: revision 1 gives false, while
// revision 2 gives true unless the region is a test game.
bool RegionalAdmission::requiresRegionalPolicy() const
{
    const auto character = m_host.character();
    if (!character)
        return false;
    const auto& profile = character->profile;
    if (requiresLiquidCrystalGeography()
        && (profile.state != prylservices::ServiceGameProfile::State::initializing
            || m_host.tradeAdmission()))
        return true;
    return profile.regionRevision >= 2 && !profile.region.isTestGame();
}

bool RegionalAdmission::admitsInput() const
{
    // A running check or an open ticket request closes the gate first, even for a game that needs
    // no regional policy.
    if (m_checking || (m_tickets && m_tickets->request()))
        return false;
    if (!requiresRegionalPolicy())
        return true;
    // A current policy is not enough: the signed-in account's player must also be the joined
    // character, so a change of account closes the gate.
    const auto character = m_host.character();
    const auto account = m_host.services->account()->profile();
    return policyCurrent() && account && character && account->playerID == character->profile.id;
}

void RegionalAdmission::deferRegionalRetry()
{
    m_retryAfter = m_host.uptime() + retryDelay;
}

// Zero in `m_retryAfter` means no retry is planned. After a failure at uptime 100 the value is
// 103, so this is false at 102.9 and true from 103 on, provided no check is running, a policy is
// still required and saving is online.
bool RegionalAdmission::regionalRetryDue() const
{
    return !m_checking && requiresRegionalPolicy() && m_retryAfter > 0 && m_host.uptime() >= m_retryAfter
        && m_host.services->savePolicy() == QuorServices::SavePolicy::online;
}

// Compares the recorded admission and selection with the account, character, ROM and cartridge of
// now. The token matters besides the ROM hash, since loading the same ROM again can give a
// different token.
bool RegionalAdmission::keepsOfflinePolicy() const
{
    if (!m_admission || !m_selection)
        return false;
    const auto account = m_host.services->account()->profile();
    const auto character = m_host.character();
    const auto& scope = m_admission->head.scope;
    return account && account->playerID == scope.playerID && character
        && character->authorityAccount == scope.accountID && character->profile.rom == m_selection->romSHA1
        && m_host.cartridgeToken() == m_selection->token && policyCurrent()
        && m_host.services->savePolicy() == QuorServices::SavePolicy::offline;
}

QCoro::Task<> RegionalAdmission::prepareRegionalPolicy()
{
    // The offline case has to be settled before the online requirement below, which would
    // otherwise reject a game whose installed policy still holds.
    if (!requiresRegionalPolicy() || keepsOfflinePolicy())
        co_return;
    requireCurrent(m_host.services->savePolicy() == QuorServices::SavePolicy::online);
    const auto admitted = m_host.tradeAdmission();
    const auto character = m_host.character();
    requireCurrent(admitted && character);
    const auto& scope = admitted->head.scope;
    requireCurrent(scope.playerID == character->profile.id && scope.accountID == character->authorityAccount
        && scope.romSHA1 == character->profile.rom && m_host.cartridgeToken() == admitted->selection.token);
    // The installed policy already covers this save and region revision, so only the admission is
    // replaced. No reservation or request is made.
    if (m_binding && m_binding->matches(*admitted, character->profile.regionRevision) && policyCurrent()) {
        m_admission = admitted;
        co_return;
    }

    // Taken before the first wait. A later difference shows that the game's admission was closed
    // meanwhile, even if an equal one has been opened since.
    const std::uint64_t lifecycle = m_host.lifecycle();
    regionalClient().setActive(true);
    // The local copy keeps the session usable on the failure path below, where this object may no
    // longer exist.
    auto session = m_host.session;
    const std::weak_ptr<void> alive = m_lifetime;
    const PreparationUnderWay underWay(alive, m_preparations);
    // A refused reservation holds nothing, so nothing is cleaned up.
    const prylruntime::Reservation reservation
        = co_await session->reserveInput(admitted->selection.generation, admitted->selection.romSHA1);
    // A handler cannot contain `co_await`, so the exception is kept here and the pause is awaited
    // after the handler has ended.
    std::exception_ptr failure;
    try {
        co_await install(*admitted, *character, reservation, lifecycle);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure)
        co_return;
    reservation->cancel();
    // Fields may be touched only while the admission lives. Errors thrown before the reservation
    // was granted never reach this point and leave the retry time as it was.
    if (!alive.expired()) {
        if (m_policy)
            m_policy->invalidate();
        m_retryAfter = m_host.uptime() + retryDelay;
    }
    try {
        co_await session->pause();
    } catch (const std::exception&) {
        // The gate holds the game all the same; the preparation's own failure is what is reported.
    }
    std::rethrow_exception(failure);
}

QCoro::Task<> RegionalAdmission::install(ReconciledSaveSession admitted, RegionalCharacter character,
    prylruntime::Reservation reservation, std::uint64_t lifecycle)
{
    auto session = m_host.session;
    auto store = m_host.batteryStore;
    const std::weak_ptr<void> alive = m_lifetime;
    // The read runs away from the main thread. The store and the ROM hash are captured by value,
    // so the job needs nothing from this object.
    const auto loaded
        = co_await offThread([store, rom = admitted.selection.romSHA1] { return store->load(rom); });
    // Whether this admission, the game and the hub's session are still the ones this preparation began.
    const auto stillAdmitted = [&] {
        // The lifetime test must come first: the tests after it read fields of this object, and
        // short-circuiting skips them once it is gone.
        return !alive.expired() && m_host.lifecycle() == lifecycle && m_host.tradeAdmission() == admitted;
    };
    // The stored battery must fit the head the hub admitted; a missing or different save stops the
    // preparation before anything is requested.
    requireCurrent(loaded && RegionalRestrictionBinding::acceptsBattery(loaded->image, admitted.head)
        && stillAdmitted() && reservation->isActive());

    const auto& profile = character.profile;
    const auto saveBinding = RegionalRestrictionBinding::saveBinding(admitted.head);
    // A controller is kept as long as the selection is unchanged. A new selection invalidates the
    // old controller before replacing it, since others may still hold it.
    if (!(m_selection == admitted.selection && m_policy)) {
        if (m_policy)
            m_policy->invalidate();
        m_policy = std::make_shared<RegionalPolicyController>(
            prylsavecoordinator::RegionalPolicySession::of(session), admitted.selection.generation,
            saveBinding, profile.regionRevision);
        m_selection = admitted.selection;
    }
    const bool geography = requiresLiquidCrystalGeography();
    prylregionalpolicy::RegionalManifestRequest request(saveBinding, profile.regionRevision,
        platform::freshIdentifier(),
        geography ? std::optional(std::string(prylregionalpolicy::RegionalGeography::policy)) : std::nullopt);

    // Awaited before the manifest is requested, so a failed registration ends the preparation
    // without that request being sent.
    co_await registerGeographyInventory(admitted, character, reservation, lifecycle);

    auto client = m_client;
    const auto manifest = co_await prylsavecoordinator::awaitOutcome<RegionalPolicyController::Manifest,
        pryltrade::ServiceSaveError>([&](auto done) { client->start(std::move(request), done); });
    // `m_policy` is tested again because an invalidation with `discard` can clear it during the
    // wait.
    requireCurrent(stillAdmitted() && reservation->isActive() && m_policy);

    auto policy = m_policy;
    co_await policy->install(manifest, *client, loaded->image.bytes(), reservation,
        profile.region == prylservices::ServiceGameRegion::johto, geography);
    requireCurrent(stillAdmitted());
    // Captured while the input is still reserved, so the fingerprint recorded below describes the
    // holdings the policy was installed for, before the player can change them.
    const auto snapshot = co_await session->captureReservedMemory(reservation);
    requireCurrent(stillAdmitted());

    // No wait separates these three assignments, so other main-thread code cannot see a new
    // admission with an old binding or fingerprint.
    m_admission = admitted;
    m_binding = RegionalRestrictionBinding(admitted, profile.regionRevision);
    m_progress = regionalInventoryFingerprint(snapshot.memory, snapshot.romID);
    co_await session->releaseInputReservation(reservation);
    m_retryAfter = 0;
}

QCoro::Task<> RegionalAdmission::registerGeographyInventory(ReconciledSaveSession admitted,
    RegionalCharacter character, prylruntime::Reservation reservation, std::uint64_t lifecycle)
{
    // The flag is set only after a confirmed response, so a failed registration is attempted again
    // by the next preparation.
    if (!requiresLiquidCrystalGeography() || m_geographyInventoryRegistered)
        co_return;
    const std::weak_ptr<void> alive = m_lifetime;
    const auto access = m_host.ferryAccount();
    const auto stillAdmitted = [&] {
        return !alive.expired() && m_host.lifecycle() == lifecycle && reservation->isActive()
            && m_host.tradeAdmission() == admitted && access->isCurrent();
    };
    const auto& head = admitted.head;
    // The null test must lead, because the lambda called at the end dereferences `access`.
    requireCurrent(access && access->isCurrent() && m_host.character()
        && access->profileID() == head.scope.playerID && access->account() == character.loginAccount
        && stillAdmitted());
    // Names the exact save the registration is meant for: its ROM, campaign, lineage, revision,
    // digest and counter all come from the admitted head.
    prylferry::FerryValue::Object expected {
        { "rom", head.scope.romSHA1 },
        { "campaign", head.scope.campaignID },
        { "lineage", head.scope.lineage },
        { "revision", head.revision },
        { "digest", head.digest },
        { "counter", static_cast<std::int64_t>(head.counter) },
    };
    prylferry::FerryValue::Object payload {
        { "expected", std::move(expected) },
        { "region_revision", character.profile.regionRevision },
    };
    auto request = prylferry::FerryRequest::make(access->account(), access->profileID(),
        prylferry::FerryAction::registerPC, std::move(payload), platform::freshIdentifier());
    const auto response = co_await access->registerRequest(request);
    // The response must carry the very request sent, and the admission must have survived the
    // wait, before the field below is written.
    requireCurrent(response.request() == request && stillAdmitted());
    m_geographyInventoryRegistered = true;
}

// Without `discard` the controller and selection stay, so a later install for the same selection
// can reuse them. With it they are dropped together with the admission and binding. The inventory
// fingerprint goes in both cases, while the geography registration is kept.
void RegionalAdmission::invalidateRegionalAuthority(bool discard)
{
    if (m_refresh)
        m_refresh->retire();
    if (m_policy)
        m_policy->invalidate();
    resetRegionalConnection();
    m_progress.reset();
    if (!discard)
        return;
    m_policy.reset();
    m_admission.reset();
    m_selection.reset();
    m_binding.reset();
}

std::optional<RegionalAdmissionAccount> RegionalAdmission::regionalAdmission() const
{
    if (!m_admission)
        return std::nullopt;
    return RegionalAdmissionAccount { m_admission->head.scope.playerID, m_admission->account.origin,
        m_admission->account.pathPrefix };
}

// A client not made yet has issued nothing to revoke.
void RegionalAdmission::setRegionalClientActive(bool active)
{
    if (m_client)
        m_client->setActive(active);
}

void RegionalAdmission::resetRegionalConnection()
{
    if (m_client)
        m_client->resetConnection();
}

std::optional<std::string> RegionalAdmission::regionalInventoryFingerprint(
    const prylcore::MemorySnapshot& memory, const std::string& romSHA1)
{
    const InventoryLayout& layout
        = romSHA1 == prylruntime::GameSaveProfile::emerald().romSHA1() ? emeraldLayout : otherLayout;
    try {
        const std::uint32_t storage = memory.read32(layout.storagePointer);
        // For the first layout, 0x02029880 passes and the PC is read from 0x02029884. 0x02029882
        // fails the alignment test and 0x02029888 lies past the end. Checking first avoids
        // fingerprinting unrelated memory through a stray pointer.
        if (storage < layout.storageWindow || storage > layout.storageWindow + storageWindowBytes
            || storage % 4 != 0)
            return std::nullopt;
        const auto party = memory.readBytes(layout.party, partyBytes);
        const int partyCount = memory.read8(layout.partyCount);
        const auto pc = memory.readBytes(storage + 4, pcBytes);
        return prylregionalpolicy::RegionalNativeInventory(party, partyCount, pc).provenanceFingerprint();
    } catch (const std::exception&) {
        // A failed read and holdings the inventory rejects by throwing both end here, so callers
        // get no fingerprint instead of an exception.
        return std::nullopt;
    }
}

} // namespace quorhost
