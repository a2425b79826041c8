/*
 * Runs the outbound part of a ferry journey as coroutines over one shared object: a look at the
 * journal decides between idle and recovery, a quote pins and holds the prepared source, and a
 * begin turns the held quote into a journaled request and sends it. m_state admits each operation,
 * m_active keeps a second one out, and m_epoch lets a resumed coroutine notice that invalidate()
 * ran while it waited. A quote or begin also compares the pinned snapshot with a fresh one, so
 * that it goes on only for the source it started from.
 */
#include "PrylServices/ferry/ServiceFerryDeparture.hpp"

#include "Platform/DurableFile.hpp"
#include "Platform/OffThread.hpp"
#include "PrylFerry/FerryError.hpp"

#include <utility>

namespace prylservices::ferry {

namespace {

using prylferry::FerryAction;
using prylferry::FerryError;
using prylferry::FerryRegion;
using prylferry::FerryRequest;
using prylferry::FerryResponse;
using prylferry::FerryValue;
using State = ServiceFerryDepartureState;

constexpr auto scopeChanged = FerryError::Case::scopeChanged;

void requireDeparture(bool condition, ServiceFerrySourceError::Case failure)
{
    if (!condition)
        throw ServiceFerrySourceError(failure);
}

// Passes a null value through, so nested lookups can be chained and only the last pointer tested:
// a quote without an intent gives null for the intent's source as well.
const FerryValue* memberOf(const FerryValue* value, std::string_view key)
{
    return value ? value->member(key) : nullptr;
}

bool isString(const FerryValue* value, std::string_view text)
{
    return value && value->string() && *value->string() == text;
}

} // namespace

std::shared_ptr<ServiceFerryDeparture> ServiceFerryDeparture::create(
    std::shared_ptr<prylferry::FerryJournal> journal, ServiceFerryDeparturePorts ports, MakeBegin makeBegin)
{
    if (!makeBegin)
        makeBegin = &FerryRequest::begin;
    // Uses new because the constructor is private and out of std::make_shared's reach. The object
    // must be owned by a shared_ptr, since the operations call shared_from_this().
    return std::shared_ptr<ServiceFerryDeparture>(
        new ServiceFerryDeparture(std::move(journal), std::move(ports), std::move(makeBegin)));
}

ServiceFerryDeparture::ServiceFerryDeparture(
    std::shared_ptr<prylferry::FerryJournal> journal, ServiceFerryDeparturePorts ports, MakeBegin makeBegin)
    : m_journal(std::move(journal))
    , m_ports(std::move(ports))
    , m_makeBegin(std::move(makeBegin))
{
}

void ServiceFerryDeparture::requireFresh(std::uint64_t epoch, const std::stop_token& cancellation) const
{
    prylferry::require(epoch == m_epoch && !cancellation.stop_requested(), scopeChanged);
}

QCoro::Task<> ServiceFerryDeparture::requireCurrent(std::uint64_t epoch, std::stop_token cancellation)
{
    requireFresh(epoch, cancellation);
    prylferry::require(m_pinned.has_value(), scopeChanged);
    const ServiceFerrySourceSnapshot fresh = co_await m_ports.snapshot();
    requireFresh(epoch, cancellation);
    prylferry::require(m_pinned && fresh == *m_pinned, scopeChanged);
}

QCoro::Task<bool> ServiceFerryDeparture::journeyUnresolved()
{
    // The lambda takes its own copy of the shared_ptr, so the journal stays alive for the other
    // thread and the work does not touch this object.
    co_return co_await platform::offThread([journal = m_journal] { return journal->hasUnresolvedJourney(); });
}

QCoro::Task<> ServiceFerryDeparture::inspect(std::stop_token cancellation)
{
    // Held in the coroutine frame, so the object outlives the waits below even if its owner lets
    // go of it meanwhile.
    const auto self = shared_from_this();
    requireDeparture(!m_active, ServiceFerrySourceError::Case::busy);
    const ServiceFerryRunning running(m_active);
    const std::uint64_t epoch = m_epoch;
    m_state = State::unchecked;
    const bool unresolved = co_await journeyUnresolved();
    // Checked before the state is written: otherwise an inspection that invalidate() overtook
    // could replace recoveryRequired with idle.
    requireFresh(epoch, cancellation);
    if (!unresolved) {
        m_state = State::idle;
        co_return;
    }
    m_state = State::recoveryRequired;
    co_await m_ports.hold();
    requireFresh(epoch, cancellation);
}

QCoro::Task<FerryResponse> ServiceFerryDeparture::quote(ServiceFerryPreparedSource source,
    FerryRegion destination, ServiceFerryCapabilities capabilities, std::stop_token cancellation)
{
    const auto self = shared_from_this();
    requireDeparture(!m_active && m_state == State::idle && capabilities.permitsNewTravel(),
        ServiceFerrySourceError::Case::unavailable);
    const ServiceFerryRunning running(m_active);
    const std::uint64_t epoch = m_epoch;
    if (co_await journeyUnresolved()) {
        m_state = State::recoveryRequired;
        throw FerryError(FerryError::Case::conflict);
    }
    const prylferry::FerryJournalScope& scope = m_journal->scope();
    const ServiceFerrySourceOwner& owner = source.snapshot.owner;
    prylferry::require(owner.origin == scope.origin && owner.pathPrefix == scope.pathPrefix
            && owner.loginAccount == scope.account && owner.profileID == scope.profile,
        scopeChanged);

    m_state = State::quoting;
    m_pinned = source.snapshot;
    // Hold first, compare second: a change made between the preparation of the source and the hold
    // shows up in requireCurrent(). In the other order it could slip in after the comparison.
    co_await m_ports.hold();
    requireFresh(epoch, cancellation);
    co_await requireCurrent(epoch, cancellation);
    checkRegistration(source, destination);

    const FerryRequest request = FerryRequest::make(scope.account, scope.profile, FerryAction::quote,
        { { "destination", std::string(prylferry::rawValue(destination)) } }, platform::freshIdentifier());
    FerryResponse reply = co_await m_ports.query(request);
    requireFresh(epoch, cancellation);
    co_await requireCurrent(epoch, cancellation);
    checkQuote(reply, request, source.registration);

    // Reached only by a reply that passed checkQuote(). An error after the state became quoting
    // leaves it there unless invalidate() moved it on, and both quote() and begin() then refuse;
    // abandonUnsent() leads back to idle.
    m_quoted = reply;
    m_state = State::quoted;
    co_return reply;
}

void ServiceFerryDeparture::checkRegistration(
    const ServiceFerryPreparedSource& source, FerryRegion destination) const
{
    const prylferry::FerryJournalScope& scope = m_journal->scope();
    const FerryRequest& registered = source.registration.request();
    const ServiceFerrySourceOwner& owner = source.snapshot.owner;
    const FerryValue* expected = registered.member("expected");
    const FerryValue* regionRevision = registered.member("region_revision");
    prylferry::require(registered.action() == FerryAction::registerPC && registered.account() == scope.account
            && registered.profile() == scope.profile && expected
            && *expected == ferrySaveHead(source.snapshot.head) && regionRevision
            && *regionRevision == FerryValue(owner.regionRevision)
            // A character cannot travel to the game it is in.
            && prylferry::rom(destination) != owner.romSHA1,
        scopeChanged);
}

void ServiceFerryDeparture::checkQuote(
    const FerryResponse& reply, const FerryRequest& sent, const FerryResponse& registration) const
{
    const ServiceFerrySourceOwner& owner = m_pinned->owner;
    const FerryValue* intent = reply.result().member("intent");
    const FerryValue* sourceHead = memberOf(intent, "source");
    const FerryValue* regionRevision = memberOf(intent, "region_revision");
    const FerryValue* sourceRegion = memberOf(intent, "source_region");
    const auto region = sourceRegion && sourceRegion->string()
        ? prylferry::ferryRegion(*sourceRegion->string())
        : std::nullopt;
    const FerryValue* sharedPC = memberOf(reply.result().member("plan"), "shared_pc");
    // The order of the conditions matters, since pointers are tested before they are dereferenced.
    // The last two comparisons tie the plan's shared PC to the registration by revision and
    // digest.
    prylferry::require(reply.request() == sent && intent && intent->object() && sourceHead
            && *sourceHead == ferrySaveHead(m_pinned->head) && regionRevision
            && *regionRevision == FerryValue(owner.regionRevision) && region
            && prylferry::rom(*region) == owner.romSHA1
            && prylferry::samePresence(
                memberOf(sharedPC, "revision"), registration.result().member("revision"))
            && prylferry::samePresence(memberOf(sharedPC, "digest"), registration.result().member("digest")),
        scopeChanged);
}

ServiceFerryQuoteReview ServiceFerryDeparture::quoteReview() const
{
    prylferry::require(m_state == State::quoted && m_quoted.has_value(), FerryError::Case::conflict);
    return ServiceFerryQuoteReview::make(*m_quoted);
}

QCoro::Task<> ServiceFerryDeparture::abandonUnsent()
{
    const auto self = shared_from_this();
    requireDeparture(!m_active, ServiceFerrySourceError::Case::busy);
    const ServiceFerryRunning running(m_active);
    // The journal decides, not m_state: a quote that invalidate() turned into recoveryRequired can
    // still be given up here as long as nothing is unresolved.
    if (co_await journeyUnresolved())
        throw FerryError(FerryError::Case::conflict);
    // Released before anything is forgotten: if the release fails, the pin, the quote and the
    // state stay and the call can be repeated.
    co_await m_ports.releaseUnsent();
    m_pinned.reset();
    m_quoted.reset();
    m_state = State::idle;
}

QCoro::Task<FerryResponse> ServiceFerryDeparture::begin(
    DestinationROM destinationROM, std::stop_token cancellation)
{
    const auto self = shared_from_this();
    requireDeparture(!m_active && m_state == State::quoted && m_quoted && m_quoted->result().member("intent"),
        ServiceFerrySourceError::Case::unavailable);
    const ServiceFerryRunning running(m_active);
    const std::uint64_t epoch = m_epoch;
    co_await requireCurrent(epoch, cancellation);
    if (co_await journeyUnresolved()) {
        m_state = State::recoveryRequired;
        throw FerryError(FerryError::Case::conflict);
    }
    const std::vector<std::uint8_t> image = co_await destinationROM();
    requireFresh(epoch, cancellation);
    co_await requireCurrent(epoch, cancellation);

    const prylferry::FerryJournalScope& scope = m_journal->scope();
    const FerryResponse quoted = *m_quoted;
    // Built while the state is still quoted: if m_makeBegin throws, this call has journaled
    // nothing and begin() can be tried again with the same quote. The image is passed as a span,
    // so it has to stay alive in this frame.
    const FerryRequest request = m_makeBegin(
        scope.account, scope.profile, *quoted.result().member("intent"), platform::freshIdentifier(), image);
    // From here on a failure leaves the journey to recovery.
    m_state = State::recoveryRequired;

    // The quote goes into the journal before the begin, and the source is checked after each
    // write, so a change noticed here stops the journey before it is sent.
    co_await platform::offThread([journal = m_journal, quoted] { journal->retainQuote(quoted); });
    requireFresh(epoch, cancellation);
    co_await requireCurrent(epoch, cancellation);
    co_await platform::offThread([journal = m_journal, request] { journal->prepare(request); });
    requireFresh(epoch, cancellation);
    co_await requireCurrent(epoch, cancellation);

    const FerryResponse reply = co_await m_ports.perform(request, m_journal, image);
    // The reply is recorded before the freshness check: a begin that invalidate() overtook still
    // has its answer in the journal, while the state stays recoveryRequired.
    co_await accept(reply);
    requireFresh(epoch, cancellation);
    co_await requireCurrent(epoch, cancellation);
    apply(reply);
    co_return reply;
}

void ServiceFerryDeparture::apply(const FerryResponse& reply)
{
    // state() may be empty; it then equals none of the texts and ends in recoveryRequired, as an
    // unfamiliar state does.
    const std::optional<std::string> state = reply.state();
    if (state == "pending")
        m_state = State::destinationPending;
    else if (state == "cancelled")
        m_state = State::cancelledNeedsRejoin;
    else if (state == "arrived")
        m_state = State::arrivedNeedsDestination;
    else
        m_state = State::recoveryRequired;
}

void ServiceFerryDeparture::invalidate()
{
    // A quote that started at epoch 4 and resumes at 5 fails its next requireFresh() with
    // scopeChanged. Unchecked becomes recoveryRequired too; idle stays, as it has nothing to
    // recover.
    ++m_epoch;
    if (m_state != State::idle)
        m_state = State::recoveryRequired;
}

ServiceFerryQuoteReview ServiceFerryQuoteReview::make(const FerryResponse& quote)
{
    const FerryValue* intent = quote.result().member("intent");
    const FerryValue* named = memberOf(intent, "destination");
    const auto destination
        = named && named->string() ? prylferry::ferryRegion(*named->string()) : std::nullopt;
    const FerryValue* policy = memberOf(intent, "policy");
    const FerryValue* target = memberOf(intent, "target");
    const FerryValue* plan = quote.result().member("plan");
    const FerryValue* fare = memberOf(plan, "fare");
    const auto amount = fare ? fare->integer() : std::nullopt;
    constexpr auto invalid = FerryError::Case::invalidResponse;
    // A fare of 0 passes, -1 or a non-integer does not. The target must be present but may be
    // null, and null is what makes firstVisit true.
    prylferry::require(quote.request().action() == FerryAction::quote && destination && policy
            && policy->string() && target && plan && amount && *amount >= 0,
        invalid);
    const std::string_view bagSuffix = "-bag-v1";
    const bool bagTravels = policy->string()->ends_with(bagSuffix);
    // The policy's ending and the plan's bag must agree: with a policy ending in -bag-v1 and no
    // bag, memberOf() gives null, isString() gives false and the reply is refused; without that
    // ending, a bag member of whatever content is refused.
    const FerryValue* bag = plan->member("bag");
    prylferry::require(
        bagTravels ? isString(memberOf(bag, "policy"), "gen3-region-locked-bag-v1") : bag == nullptr,
        invalid);
    return { *destination, target->isNull(), *amount, bagTravels };
}

} // namespace prylservices::ferry
