/*
 * Settles a character's saved ferry journey around a join, either by resuming an arrival or by
 * recovering a departure. Travel that the server reports as pending but the local journal lacks is
 * first adopted into that journal. The journey class forwards to the lobby's coroutines, which
 * test the lobby's life and the scope again after suspensions, because the sign-in, selection or
 * game can change meanwhile. A recovery has to run before its journey can be retired, as retiring
 * reuses the departure and answer it kept.
 */
#include "QuorHost/lobby/QuorProfileLobbyModel.hpp"

#include "QuorHost/ferry/QuorFerryArrival.hpp"

#include "Platform/OffThread.hpp"
#include "PrylFerry/FerryError.hpp"
#include "PrylServices/ferry/ServiceFerryDeparture.hpp"
#include "PrylServices/ferry/ServiceFerrySource.hpp"

namespace quorhost {

namespace {

using prylferry::FerryError;
using prylservices::ferry::ServiceFerryDeparture;
using prylservices::ferry::ServiceFerrySourceError;

[[noreturn]] void durableScopeChanged()
{
    throw FerryError(FerryError::Case::scopeChanged);
}

// The argument is evaluated before the call, so conditions that guard a later dereference must be
// joined with && in the right order.
void requireScope(bool holds)
{
    if (!holds)
        durableScopeChanged();
}

// The "intent" object of a context answer, when it has one.
const prylferry::FerryValue* intentOf(const prylferry::FerryResponse& context)
{
    // Null stands for both a missing intent and one that is not an object. The pointer is
    // borrowed, so the answer has to stay alive while it is used.
    const auto* intent = context.result().member("intent");
    return intent && intent->object() ? intent : nullptr;
}

} // namespace

// One character's journey as a join settles it, over the lobby's own builders.
class LobbyDurableFerryJourney final : public LobbyFerryJourney {
public:
    // The shared flag is kept only weakly, so a journey never makes a destroyed lobby look alive.
    LobbyDurableFerryJourney(QuorProfileLobbyModel& lobby, QuorProfileLobbyModel::Profile profile,
        std::shared_ptr<prylferry::FerryJournal> journal, std::shared_ptr<QuorFerryAccountAccess> access)
        : m_lobby(lobby)
        , m_alive(lobby.m_alive)
        , m_profile(std::move(profile))
        , m_journal(std::move(journal))
        , m_access(std::move(access))
    {
    }

    QCoro::Task<> adoptPendingIfNeeded() override
    {
        co_await lobby().adoptPendingFerryIfNeeded(m_profile, m_journal, m_access);
    }
    QCoro::Task<bool> hasUnresolvedJourney() override
    {
        // Needs only the journal, so it works without asking whether the lobby still lives.
        return QuorProfileLobbyModel::unresolvedJourney(m_journal);
    }
    QCoro::Task<bool> pendingIsCancel() override
    {
        // The worker gets its own share of the journal, which therefore outlasts this object if
        // the journey is dropped during the read.
        const auto pending
            = co_await platform::offThread([journal = m_journal] { return journal->pending(); });
        co_return pending && pending->action() == prylferry::FerryAction::cancel;
    }
    QCoro::Task<std::optional<std::string>> resumeArrival() override
    {
        // Building the coordinator adopts pending travel itself and throws a conflict when the
        // journal then has nothing unresolved, so resume is reached only with a journey to finish.
        auto arrival = co_await lobby().ferryArrivalCoordinator();
        const auto response = co_await arrival->resume();
        co_return response.state();
    }
    QCoro::Task<FerryRecoveryResponse> recover(prylservices::ServiceFerryCapabilities capabilities) override
    {
        // Departure and full answer are both kept for retiring; the caller receives just the
        // terminal flag and the state.
        m_departure = co_await lobby().ferryRecoveryCoordinator();
        m_recovered = co_await m_departure->recover(std::move(capabilities));
        co_return FerryRecoveryResponse { m_recovered->terminal(), m_recovered->state() };
    }
    QCoro::Task<> retireAfterAuthoritativeJoin(
        prylservices::ServiceProfileJoin join, FerryRecoveryResponse) override
    {
        // Without a completed recovery there is nothing to retire. The response passed in is
        // unused, because the kept answer carries more than its two values.
        if (!m_departure || !m_recovered)
            durableScopeChanged();
        co_await m_departure->retireAfterAuthoritativeJoin(std::move(join), *m_recovered);
    }

private:
    QuorProfileLobbyModel& lobby()
    {
        // Every use of the lobby reference goes through here, so a journey that outlives the lobby
        // throws instead of touching freed memory.
        if (m_alive.expired())
            durableScopeChanged();
        return m_lobby;
    }

    QuorProfileLobbyModel& m_lobby;
    // Expires with the lobby and guards the reference above.
    std::weak_ptr<bool> m_alive;
    QuorProfileLobbyModel::Profile m_profile;
    std::shared_ptr<prylferry::FerryJournal> m_journal;
    std::shared_ptr<QuorFerryAccountAccess> m_access;
    std::shared_ptr<ServiceFerryDeparture> m_departure;
    // Set by a successful recovery; empty until then.
    std::optional<prylferry::FerryResponse> m_recovered;
};

std::unique_ptr<LobbyFerryJourney> QuorProfileLobbyModel::characterJourney(
    const prylservices::ServiceProfile& server, const prylservices::ServiceLoginSession& login,
    const Profile& profile)
{
    // Directory, origin, path prefix, account and profile id together select the journal. The
    // coordinators below pass the same five values, and a missing prefix counts as empty.
    auto journal = ferryJournal(m_environment.applicationSupport, server.origin,
        server.pathPrefix.value_or(""), login.account, profile.id);
    auto access = ferryAccess(server, login, profile);
    // A ferry supplied by the environment replaces the journey over the lobby's own builders.
    if (m_environment.ferry)
        return m_environment.ferry->journey(std::move(journal), std::move(access));
    return std::make_unique<LobbyDurableFerryJourney>(*this, profile, std::move(journal), std::move(access));
}

QCoro::Task<bool> QuorProfileLobbyModel::unresolvedJourney(std::shared_ptr<prylferry::FerryJournal> journal)
{
    return platform::offThread([journal = std::move(journal)] { return journal->hasUnresolvedJourney(); });
}

bool QuorProfileLobbyModel::runningGameAllowsFerry() const
{
    // True with no game, with one that has not loaded, or with a loaded one that holds its ferry
    // source. Only a loaded game without that hold blocks the ferry.
    return !m_player || !m_player->loaded() || m_player->hasHeldFerrySource();
}

bool QuorProfileLobbyModel::ferryScopeHolds() const
{
    // Must hold before the sign-in and server are dereferenced; it says nothing about the selected
    // character.
    return m_login && m_server && m_sceneActive && m_online;
}

// Arguments are taken by value so that they live in the coroutine frame across every suspension.
QCoro::Task<> QuorProfileLobbyModel::adoptPendingFerryIfNeeded(Profile profile,
    std::shared_ptr<prylferry::FerryJournal> journal, std::shared_ptr<QuorFerryAccountAccess> access)
{
    if (profile.state != Profile::State::travelPending || !profile.travel)
        co_return;
    std::weak_ptr<bool> alive = m_alive;
    // An unresolved journey already in the journal takes precedence, and nothing is adopted over
    // it.
    if (co_await unresolvedJourney(journal))
        co_return;
    // The lobby may have gone during the journal read, so its life is tested before its members
    // are.
    requireScope(!alive.expired() && runningGameAllowsFerry() && access->isCurrent());
    const auto transfer = profile.travel->transfer;
    // Requests are made outside their co_await: GCC 12 cannot keep a braced list across a suspension.
    auto contextRequest = prylferry::FerryRequest::make(
        access->account(), profile.id, prylferry::FerryAction::context, { { "transfer", transfer } });
    const auto context = co_await access->queryArrival(std::move(contextRequest));
    auto statusRequest
        = prylferry::FerryRequest::make(access->account(), profile.id, prylferry::FerryAction::status,
            { { "selector", prylferry::FerryValue::Object { { "transfer", transfer } } } });
    const auto status = co_await access->queryArrival(std::move(statusRequest));
    // Two requests have passed since the last check. The selection is compared by id, so a
    // refreshed copy of the same character still counts.
    requireScope(!alive.expired() && access->isCurrent() && m_selected && m_selected->id == profile.id);
    const auto* intent = intentOf(context);
    requireScope(intent);
    const auto* destination = intent->member("destination");
    const auto* revision = intent->member("region_revision");
    // The server's intent must describe the very travel the profile shows. With a profile at
    // region revision 4, an intent with revision 5 or another destination throws scopeChanged, and
    // the journal stays untouched.
    requireScope(destination && destination->string()
        && *destination->string() == profile.travel->destination.rawValue() && revision
        && revision->integer() == profile.regionRevision);
    // Context and status are adopted together, and only after every check has passed.
    co_await platform::offThread([journal, context, status] { journal->adopt(context, status); });
}

QCoro::Task<std::shared_ptr<QuorFerryArrival>> QuorProfileLobbyModel::ferryArrivalCoordinator()
{
    // Evaluated left to right, and needed before the dereferences below.
    requireScope(m_selected && ferryScopeHolds() && runningGameAllowsFerry());
    // A copy, because the selection can change while this coroutine is suspended.
    const Profile profile = *m_selected;
    // A Nuzlocke character also needs a ready runtime, rules the profile supports and a run that
    // has not ended.
    if (profile.nuzlocke())
        requireScope(nuzlockeRuntimeReady() && profile.supportsNuzlockeRules() && !profile.runEnded());
    auto access = ferryAccess(*m_server, *m_login, profile);
    auto journal = ferryJournal(m_environment.applicationSupport, m_server->origin,
        m_server->pathPrefix.value_or(""), m_login->account, profile.id);
    std::weak_ptr<bool> alive = m_alive;
    co_await adoptPendingFerryIfNeeded(profile, journal, access);
    // Adoption may have had nothing to take over. An empty journal at this point means there is no
    // arrival to coordinate.
    if (!co_await unresolvedJourney(journal))
        throw FerryError(FerryError::Case::conflict);
    requireScope(!alive.expired());

    // Runs later, when the arrival asks for the destination's image. A stale scope, an unready
    // SoulSilver and a game missing from the library all end in the same destinationFileRequired
    // error.
    auto readROM
        = [this, alive, access](prylferry::FerryRegion region) -> QCoro::Task<std::vector<std::uint8_t>> {
        const auto refuse = [] { throw FerryError(FerryError::Case::destinationFileRequired); };
        if (alive.expired() || !access->isCurrent())
            refuse();
        // Required whatever the region is, before the library is searched.
        const bool soulSilver = co_await soulSilverReady();
        if (alive.expired() || !soulSilver)
            refuse();
        const auto rom = prylferry::rom(region);
        const auto games = co_await m_environment.library->games();
        // Matched by the SHA-1 of the region's ROM, so a game's title or file name plays no part.
        const auto game = std::ranges::find(games, rom, &prylruntime::LibraryGame::romSHA1);
        if (alive.expired() || game == games.end())
            refuse();
        const auto loaded = co_await m_environment.library->loadGame(*game);
        co_return loaded.image.bytes();
    };
    // Evaluated anew at each call. It captures the id rather than the profile, so it follows the
    // current selection and turns false when another character is chosen.
    auto held = [this, alive, id = profile.id] {
        return !alive.expired() && m_sceneActive && m_online && m_selected && m_selected->id == id
            && runningGameAllowsFerry();
    };
    co_return std::make_shared<QuorFerryArrival>(
        std::move(access), std::move(journal), std::move(readROM), std::move(held));
}

QCoro::Task<std::shared_ptr<ServiceFerryDeparture>> QuorProfileLobbyModel::ferryRecoveryCoordinator()
{
    // Stricter than an arrival: any loaded game rules out recovery, even one that holds its ferry
    // source.
    if (!m_selected || !ferryScopeHolds() || (m_player && m_player->loaded()))
        throw ServiceFerrySourceError(ServiceFerrySourceError::Case::unavailable);
    const Profile profile = *m_selected;
    auto access = ferryAccess(*m_server, *m_login, profile);
    auto journal = ferryJournal(m_environment.applicationSupport, m_server->origin,
        m_server->pathPrefix.value_or(""), m_login->account, profile.id);

    std::weak_ptr<bool> alive = m_alive;
    prylservices::ferry::ServiceFerryDeparturePorts ports;
    ports.snapshot = []() -> QCoro::Task<prylservices::ferry::ServiceFerrySourceSnapshot> {
        // A recovery has no source game to snapshot.
        throw ServiceFerrySourceError(ServiceFerrySourceError::Case::ownerChanged);
    };
    // There is no source game to hold, so this only confirms that none has been loaded since and
    // that the account access is still current.
    ports.hold = [this, alive, access]() -> QCoro::Task<> {
        if (alive.expired() || (m_player && m_player->loaded()) || !access->isCurrent())
            throw ServiceFerrySourceError(ServiceFerrySourceError::Case::ownerChanged);
        co_return;
    };
    // Nothing was held, so there is nothing to release.
    ports.releaseUnsent = []() -> QCoro::Task<> { co_return; };
    // Shares the access instead of using the lobby, so a request does not depend on the lobby's
    // life.
    ports.query
        = [access](prylferry::FerryRequest request) { return access->queryDeparture(std::move(request)); };
    ports.perform = [access](prylferry::FerryRequest request, std::shared_ptr<prylferry::FerryJournal> on,
                        prylservices::ferry::ServiceFerryDeparturePorts::Image destination) {
        return access->performDeparture(std::move(request), std::move(on), std::move(destination));
    };
    auto departure = ServiceFerryDeparture::create(std::move(journal), std::move(ports));
    // Inspected before it is handed out; a failure here reaches the caller in place of a
    // departure.
    co_await departure->inspect();
    co_return departure;
}

} // namespace quorhost
