/*
 * Joins the player model to the game's ferry companion. Departure and ticket menu requests look up
 * the companion's source or menu at the moment of the call and pass it on; without a source a
 * departure request throws, and without a menu the answer is empty or false, or nothing happens.
 * In the other direction, ticketHost and sourceHost hand out ports whose callbacks read the model
 * when they are asked. A picked destination goes through chooseDestination, which sends it to one
 * of the routes given to setRoutes or refuses it.
 */
#include "QuorHost/player/ferry/PlayerFerry.hpp"

#include "QuorHost/ferry/FerryRefusals.hpp"
#include "QuorHost/support/HoldUntilDestroyed.hpp"

#include "PrylFeatures/world/FerryTicketMenu.hpp"
#include "PrylFerry/FerryError.hpp"

#include <QPointer>

#include <variant>

namespace quorhost {

PlayerFerry::PlayerFerry(const PlayerCore& core, Surroundings surroundings)
    : m_core(core)
    , m_surroundings(std::move(surroundings))
{
}

PlayerFerry::~PlayerFerry()
{
    // The account access shuts its clients down as it goes: whatever that resumes finds the ports answering
    // as for a ferry that is gone.
    holdUntilDestroyed(*this, std::move(m_account));
}

void PlayerFerry::configureAccount(std::shared_ptr<QuorFerryAccountAccess> access)
{
    // Handing in the access already held keeps it valid; an empty pointer invalidates the old one
    // and leaves none.
    if (m_account && m_account != access)
        m_account->invalidate();
    m_account = std::move(access);
}

void PlayerFerry::observePresence(const prylservices::ServicePresenceSnapshot& snapshot)
{
    // A repeated snapshot must not count as a change. From stopped without a context at revision
    // 0, a new status gives 1, the same snapshot again stays at 1, and a new context under that
    // status gives 2.
    if (snapshot.status == m_presenceStatus && snapshot.context == m_presenceContext)
        return;
    ++m_presenceRevision;
    m_presenceStatus = snapshot.status;
    m_presenceContext = snapshot.context;
}

QCoro::Task<std::shared_ptr<prylservices::ferry::ServiceFerryDeparture>> PlayerFerry::prepareQA(
    prylferry::FerryRegion destination)
{
    // Without a ferry source the server counts as one that offers no ferry.
    auto* source = m_core.companions.ferry->ferrySource();
    if (!source)
        throw prylferry::FerryError(prylferry::FerryError::Case::scopeChanged);
    co_return co_await source->prepareFerryQA(destination);
}

QCoro::Task<prylservices::ferry::ServiceFerryPreparedSource> PlayerFerry::prepareSource(bool keepSourceHeld)
{
    auto* source = m_core.companions.ferry->ferrySource();
    // The missing source has its own error in each request: unavailable here, scopeChanged in
    // prepareQA, conflict in discardHeldSource.
    if (!source)
        throw prylservices::ferry::ServiceFerrySourceError(
            prylservices::ferry::ServiceFerrySourceError::Case::unavailable);
    co_return co_await source->prepareFerrySource(keepSourceHeld);
}

QCoro::Task<> PlayerFerry::discardHeldSource()
{
    auto* source = m_core.companions.ferry->ferrySource();
    if (!source)
        throw prylferry::FerryError(prylferry::FerryError::Case::conflict);
    co_await source->discardHeldFerrySource();
}

bool PlayerFerry::holdsSource() const
{
    return m_core.companions.ferry->ferryDepartureHeld();
}

bool PlayerFerry::sourcePreparing() const
{
    return m_core.companions.ferry->ferrySourcePreparing();
}

std::optional<prylfeatures::FerryDestinationRequest> PlayerFerry::ticketRequest() const
{
    auto* tickets = m_core.companions.ferry->ferryTickets();
    // A missing menu and a menu without a request look the same to the caller.
    return tickets ? tickets->request() : std::nullopt;
}

bool PlayerFerry::pickingDestination() const
{
    auto* tickets = m_core.companions.ferry->ferryTickets();
    return tickets && tickets->pickingDestination();
}

void PlayerFerry::chooseTransport()
{
    if (auto* tickets = m_core.companions.ferry->ferryTickets())
        tickets->pickDestination();
}

QCoro::Task<> PlayerFerry::closeTicket()
{
    if (auto* tickets = m_core.companions.ferry->ferryTickets())
        co_await tickets->close();
}

QCoro::Task<bool> PlayerFerry::takeRegionFerry(std::string destination)
{
    auto* tickets = m_core.companions.ferry->ferryTickets();
    // Without a menu the answer is false and nothing is awaited.
    co_return tickets&& co_await tickets->takeRegionFerry(std::move(destination));
}

void PlayerFerry::setRoutes(std::function<void(std::string wire)> regionFerry,
    std::function<void(prylferry::FerryRegion)> durableFerry, std::function<void(std::string text)> refused)
{
    // All three are replaced together; an empty function turns its path off again.
    m_regionFerryRoute = std::move(regionFerry);
    m_durableFerryRoute = std::move(durableFerry);
    m_refused = std::move(refused);
}

void PlayerFerry::refuse(const std::string& text) const
{
    if (m_refused)
        m_refused(text);
}

QCoro::Task<> PlayerFerry::chooseDestination(std::string wire)
{
    // A pick after the menu closed belongs to no ticket.
    const auto request = ticketRequest();
    if (!request)
        co_return;
    const auto route = prylfeatures::route(*request, wire);
    // Nothing on this path closes the menu, so the refusal shows while the ticket is still open.
    if (!route) {
        refuse(ferryrefusals::noRoute);
        co_return;
    }
    if (std::holds_alternative<prylfeatures::FerryTicketRoute::RegionFerry>(route->value)) {
        // The ferry may be destroyed while the menu is closing, so no member is touched before
        // this pointer is checked. The wire name is passed as a copy because the route needs it
        // afterwards.
        const QPointer<PlayerFerry> self(this);
        const bool taken = co_await takeRegionFerry(wire);
        if (!self)
            co_return;
        // Only a pick that was not taken is refused; one that was taken with no route set ends
        // quietly.
        if (!taken)
            refuse(ferryrefusals::handOverRefused);
        else if (m_regionFerryRoute)
            m_regionFerryRoute(wire);
        co_return;
    }
    // Unlike the region ferry, this path does not close the menu: the durable departure is
    // prepared from the open ticket.
    if (const auto region = prylferry::ferryRegion(wire); region && m_durableFerryRoute)
        m_durableFerryRoute(*region);
}

FerryTicketHost PlayerFerry::ticketHost() const
{
    FerryTicketHost tickets;
    tickets.readServices(m_core.services);
    tickets.game = FerryTicketGame::of(m_core.session);
    tickets.character = characterPort();
    tickets.cartridge = cartridgePort();
    tickets.ferryAccount = accountPort();
    // The gate is asked again at each call, so a clerk set or removed after the host was built
    // takes effect at once.
    tickets.regionFerryClerk
        = [self = QPointer<const PlayerFerry>(this)] { return self && self->regionFerryOffered(); };
    tickets.sceneActive = sceneActivePort();
    tickets.changed = [self = QPointer<const PlayerFerry>(this)] {
        if (self)
            self->m_surroundings.ticketChanged();
    };
    return tickets;
}

FerrySourceHost PlayerFerry::sourceHost() const
{
    FerrySourceHost host;
    host.game = FerrySourceGame::of(m_core.session);
    // This port and the profile port hold their own copy of the services and do not depend on the
    // ferry still existing.
    host.credentialRevision
        = [services = m_core.services] { return services->account()->credentialRevision(); };
    host.serviceProfile = [services = m_core.services] { return services->account()->profile(); };
    host.character = characterPort();
    host.cartridge = cartridgePort();
    // A model that is gone has moved past every lifecycle.
    host.lifecycle = [self = QPointer<const PlayerFerry>(this)] {
        // The counter starts at 0 and rises by one, so in practice it never reaches the all-ones
        // value. A reader that noted lifecycle 3 therefore sees a mismatch once the ferry is gone.
        return self ? self->m_admissionLifecycle : ~std::uint64_t(0);
    };
    host.presenceRevision
        = [self = QPointer<const PlayerFerry>(this)] { return self ? self->m_presenceRevision : 0; };
    host.ferryAccount = accountPort();
    host.sceneActive = sceneActivePort();
    return host;
}

std::function<std::optional<FerryTicketCharacter>()> PlayerFerry::characterPort() const
{
    return [self = QPointer<const PlayerFerry>(this)]() -> std::optional<FerryTicketCharacter> {
        // Read anew at each call: a character who joins or leaves later shows without building the
        // host again.
        if (!self || !self->m_core.joined)
            return std::nullopt;
        const JoinedCharacter& joined = *self->m_core.joined;
        return FerryTicketCharacter { joined.profile, joined.loginAccount, joined.authorityAccount };
    };
}

std::function<std::optional<FerryTicketCartridge>()> PlayerFerry::cartridgePort() const
{
    return [self = QPointer<const PlayerFerry>(this)]() -> std::optional<FerryTicketCartridge> {
        if (!self || !self->m_core.ownedCartridge)
            return std::nullopt;
        const OwnedCartridge& owned = *self->m_core.ownedCartridge;
        return FerryTicketCartridge { owned.token, owned.rom, owned.romID };
    };
}

std::function<std::shared_ptr<QuorFerryAccountAccess>()> PlayerFerry::accountPort() const
{
    return [self = QPointer<const PlayerFerry>(this)]() -> std::shared_ptr<QuorFerryAccountAccess> {
        // The caller shares ownership, so an access it still holds after configureAccount replaced
        // it stays alive, though invalidated.
        return self ? self->m_account : nullptr;
    };
}

std::function<bool()> PlayerFerry::sceneActivePort() const
{
    return [self = QPointer<const PlayerFerry>(this)] { return self && self->m_core.sceneActive; };
}

} // namespace quorhost
