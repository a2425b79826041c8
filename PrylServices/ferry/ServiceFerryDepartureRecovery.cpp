/*
 * Takes up a journey that the journal still holds as unresolved, by asking for its status, sending
 * its begin again or cancelling it, and closes it once a join confirms the outcome. recover(),
 * retryBegin() and cancel() share a path: set recoveryRequired and hold the source, read the
 * journey back from the journal, then send, record the reply and let apply() choose the state.
 * They depend on the journal rather than on m_pinned or m_quoted, which are empty in a new object.
 * The epoch is compared after waits, so a call that invalidate() overtook does not apply its
 * reply.
 */
#include "PrylServices/ferry/ServiceFerryDeparture.hpp"

#include "Platform/DurableFile.hpp"
#include "Platform/OffThread.hpp"
#include "PrylFerry/FerryCodec.hpp"
#include "PrylFerry/FerryError.hpp"

#include <limits>
#include <utility>

namespace prylservices::ferry {

namespace {

using prylferry::FerryAction;
using prylferry::FerryError;
using prylferry::FerryJournalEntry;
using prylferry::FerryRequest;
using prylferry::FerryResponse;
using prylferry::FerryValue;
using prylferry::require;

void requireRecoverable(bool condition)
{
    if (!condition)
        throw ServiceFerrySourceError(ServiceFerrySourceError::Case::unavailable);
}

// The status of a journey agrees with where its intent said it would go.
void requireFollowsIntent(
    const FerryValue& result, const FerryValue& intent, const std::optional<std::string>& state)
{
    constexpr auto changed = FerryError::Case::scopeChanged;
    // A cancelled result of kind cancel is exempt from the comparison; a pending one, or a
    // cancelled one of another or no kind, has to repeat the intent's regions and region revision.
    const FerryValue* kind = result.member("kind");
    if (state == "pending"
        || (state == "cancelled" && !(kind && kind->string() && *kind->string() == "cancel"))) {
        for (const char* key : { "source_region", "destination", "region_revision" })
            require(prylferry::samePresence(result.member(key), intent.member(key)), changed);
    } else if (state == "arrived") {
        const FerryValue* plannedValue = intent.member("region_revision");
        const auto planned = plannedValue ? plannedValue->integer() : std::nullopt;
        const FerryValue* reached = result.member("region_revision");
        const auto revision = reached ? reached->integer() : std::nullopt;
        // Arriving raises the region revision by exactly one: an intent with 7 needs a result with
        // 8. The largest integer is refused first, so the addition cannot overflow, and a missing
        // number on either side fails.
        require(planned && *planned < std::numeric_limits<std::int64_t>::max()
                && prylferry::samePresence(result.member("region"), intent.member("destination")) && revision
                && *revision == *planned + 1,
            changed);
    }
}

const FerryValue* path(const FerryValue& value, std::initializer_list<std::string_view> keys)
{
    const FerryValue* found = &value;
    for (const std::string_view key : keys) {
        found = found->member(key);
        if (!found)
            return nullptr;
    }
    return found;
}

bool isText(const FerryValue* value, const std::string& text)
{
    return value && value->string() && *value->string() == text;
}

bool isInteger(const FerryValue* value, std::int64_t number)
{
    return value && value->integer() == number;
}

// Optional text on both sides: both absent, or both present and equal.
bool sameCampaign(const FerryValue* value, const std::optional<std::string>& campaign)
{
    const std::optional<std::string> text
        = value && value->string() ? std::optional<std::string>(*value->string()) : std::nullopt;
    // text is tested on its own because two empty optionals compare equal: without that, a value
    // that is present but not text would match a profile with no campaign.
    return value ? text && text == campaign : !campaign.has_value();
}

// A revision that is absent or not an integer counts as the largest, so only the largest saved one covers it.
std::int64_t revisionOf(const FerryValue* value)
{
    return value && value->integer() ? *value->integer() : std::numeric_limits<std::int64_t>::max();
}

// The joined character stands where the terminal reply left it: back in its source region after a
// cancellation, in its destination after an arrival.
bool settled(const ServiceProfileJoin& join, const FerryResponse& terminal, const FerryValue& intent)
{
    const ServiceGameProfile& profile = join.profile;
    // A profile without a saved revision counts as 0. With a receipt at revision 12, a join at 12
    // or 15 passes and one at 11 does not: the save must have caught up with the reply.
    const std::int64_t saved = profile.saveRevision.value_or(0);
    const std::string region = profile.region.rawValue();
    // A cancellation is judged by the intent, which names where the character came from; an
    // arrival by the reply's own result and receipt, including the account the join must show.
    if (terminal.state() == "cancelled")
        return isText(intent.member("source_region"), region)
            && isText(path(intent, { "source", "rom" }), profile.rom)
            && isInteger(intent.member("region_revision"), profile.regionRevision)
            && sameCampaign(path(intent, { "source", "campaign" }), profile.campaign)
            && revisionOf(path(intent, { "source", "revision" })) <= saved;
    const FerryValue& result = terminal.result();
    return isText(result.member("region"), region)
        && isInteger(result.member("region_revision"), profile.regionRevision)
        && sameCampaign(path(result, { "receipt", "scope", "campaign" }), profile.campaign)
        && isText(path(result, { "receipt", "scope", "account" }), join.authorityAccount)
        && revisionOf(path(result, { "receipt", "revision" })) <= saved;
}

} // namespace

FerryValue ServiceFerryDeparture::RecoveryIdentity::selector() const
{
    if (anchor)
        return FerryValue::Object { { "transfer", anchor->transfer() } };
    return FerryValue::Object { { "operation", operation } };
}

// Each call draws a fresh identifier, so a resend must use the request recovered from the journal
// and not one built here.
FerryRequest ServiceFerryDeparture::request(FerryAction action, FerryRequest::Payload payload) const
{
    const prylferry::FerryJournalScope& scope = m_journal->scope();
    return FerryRequest::make(
        scope.account, scope.profile, action, std::move(payload), platform::freshIdentifier());
}

QCoro::Task<> ServiceFerryDeparture::accept(FerryResponse reply)
{
    co_await platform::offThread([journal = m_journal, reply] { journal->accept(reply); });
}

QCoro::Task<ServiceFerryDeparture::Original> ServiceFerryDeparture::original()
{
    std::vector<FerryJournalEntry> entries
        = co_await platform::offThread([journal = m_journal] { return journal->entries(); });
    require(!entries.empty(), FerryError::Case::conflict);
    // The first entry has to be the begin of this journal's own character; later ones may be other
    // requests, such as a cancel.
    FerryRequest begin = FerryRequest::recovered(entries.front().request);
    const prylferry::FerryJournalScope& scope = m_journal->scope();
    require(begin.action() == FerryAction::begin && begin.account() == scope.account
            && begin.profile() == scope.profile,
        FerryError::Case::conflict);
    co_return Original { std::move(begin), std::move(entries) };
}

// Gives one of two shapes: without an anchor, begin is set and entries is not empty; with one,
// begin is empty and entries may be too. Callers must test anchor before they use begin. Fails
// with conflict when nothing is unresolved.
QCoro::Task<ServiceFerryDeparture::RecoveryIdentity> ServiceFerryDeparture::recoveryIdentity()
{
    require(co_await journeyUnresolved(), FerryError::Case::conflict);
    std::optional<prylferry::FerryRecoveryAnchor> anchor
        = co_await platform::offThread([journal = m_journal] { return journal->recoveryAnchor(); });
    if (!anchor) {
        Original journaled = co_await original();
        const FerryValue* intent = journaled.begin.member("intent");
        const std::optional<std::string> operation = journaled.begin.operation();
        require(intent && operation, FerryError::Case::corruptJournal);
        // Copied, since intent points into journaled.begin, which is moved away in the next
        // statement.
        FerryValue journeyIntent = *intent;
        co_return RecoveryIdentity { std::move(journaled.begin), std::nullopt, std::move(journaled.entries),
            std::move(journeyIntent), *operation };
    }
    std::vector<FerryJournalEntry> entries
        = co_await platform::offThread([journal = m_journal] { return journal->entries(); });
    FerryValue intent = anchor->intent();
    std::string operation = anchor->beginOperation();
    co_return RecoveryIdentity { std::nullopt, std::move(anchor), std::move(entries), std::move(intent),
        std::move(operation) };
}

void ServiceFerryDeparture::validateStatus(const FerryResponse& status, const FerryRequest& request,
    const FerryRequest& begin, const std::vector<FerryJournalEntry>& entries)
{
    require(status.request() == request, FerryError::Case::invalidResponse);
    requireFollowsIntent(status.result(), *begin.member("intent"), status.state());
    // Without a recorded first reply there is no transfer to compare, so agreement with the intent
    // is enough.
    if (entries.empty() || !entries.front().response)
        return;
    const FerryJournalEntry& first = entries.front();
    // The begin may have been answered through another request; the stored response is then read
    // against that resolutionRequest.
    const FerryRequest answered
        = first.resolutionRequest ? FerryRequest::recovered(*first.resolutionRequest) : begin;
    const FerryResponse reply(*first.response, answered);
    if (const auto transfer = reply.transfer())
        require(status.transfer() == transfer, FerryError::Case::scopeChanged);
}

QCoro::Task<> ServiceFerryDeparture::holdForRecovery(std::uint64_t epoch, std::stop_token cancellation)
{
    m_state = ServiceFerryDepartureState::recoveryRequired;
    co_await m_ports.hold();
    requireFresh(epoch, cancellation);
}

QCoro::Task<FerryResponse> ServiceFerryDeparture::performAndApply(FerryRequest sent,
    std::optional<std::vector<std::uint8_t>> destinationROM, std::uint64_t epoch,
    std::stop_token cancellation)
{
    const FerryResponse reply = co_await m_ports.perform(sent, m_journal, std::move(destinationROM));
    // Recorded before the freshness check, so a reply that arrives after invalidate() is kept in
    // the journal and only the change of state is dropped.
    co_await accept(reply);
    requireFresh(epoch, cancellation);
    apply(reply);
    co_return reply;
}

QCoro::Task<FerryResponse> ServiceFerryDeparture::recover(
    ServiceFerryCapabilities capabilities, std::stop_token cancellation)
{
    const auto self = shared_from_this();
    requireRecoverable(!m_active && capabilities.permitsRecovery());
    const ServiceFerryRunning running(m_active);
    const std::uint64_t epoch = m_epoch;
    co_await holdForRecovery(epoch, cancellation);
    const RecoveryIdentity identity = co_await recoveryIdentity();
    requireFresh(epoch, cancellation);

    // Looks at the last entry when it has no answer. With an answered begin followed by an
    // unanswered cancel, the cancel is sent again as journaled; an unanswered begin is not resent
    // but asked about below; another action is a conflict.
    if (!identity.entries.empty() && !identity.entries.back().response) {
        const FerryRequest last = FerryRequest::recovered(identity.entries.back().request);
        if (last.action() == FerryAction::cancel) {
            co_return co_await performAndApply(last, std::nullopt, epoch, cancellation);
        }
        require(last.action() == FerryAction::begin, FerryError::Case::conflict);
    }

    const FerryRequest status = request(FerryAction::status, { { "selector", identity.selector() } });
    const FerryResponse reply = co_await m_ports.query(status);
    requireFresh(epoch, cancellation);
    // The anchor's check is given only the reply, so the match with the sent request is made here;
    // validateStatus() makes it itself. An anchored identity carries no begin, so resolveBegin()
    // is left to the other branch.
    if (identity.anchor) {
        require(reply.request() == status, FerryError::Case::invalidResponse);
        identity.anchor->validateStatus(reply);
    } else {
        validateStatus(reply, status, *identity.begin, identity.entries);
        // Journaled before apply(), so the state does not run ahead of what is stored.
        co_await platform::offThread([journal = m_journal, reply] { journal->resolveBegin(reply); });
        requireFresh(epoch, cancellation);
    }
    apply(reply);
    co_return reply;
}

QCoro::Task<FerryResponse> ServiceFerryDeparture::retryBegin(
    DestinationROM destinationROM, ServiceFerryCapabilities capabilities, std::stop_token cancellation)
{
    const auto self = shared_from_this();
    requireRecoverable(!m_active && capabilities.permitsRecovery());
    const ServiceFerryRunning running(m_active);
    const std::uint64_t epoch = m_epoch;
    co_await holdForRecovery(epoch, cancellation);
    const Original journaled = co_await original();
    requireFresh(epoch, cancellation);
    const FerryJournalEntry& last = journaled.entries.back();
    // original() has made sure that entries is not empty. The begin must still be the last entry
    // and unanswered: once a cancel is journaled behind it, sending it again is refused as a
    // conflict.
    require(last.request == journaled.begin.encoded() && !last.response, FerryError::Case::conflict);
    const std::vector<std::uint8_t> image = co_await destinationROM();
    requireFresh(epoch, cancellation);
    co_return co_await performAndApply(journaled.begin, image, epoch, cancellation);
}

QCoro::Task<FerryResponse> ServiceFerryDeparture::cancel(
    ServiceFerryCapabilities capabilities, std::stop_token cancellation)
{
    const auto self = shared_from_this();
    requireRecoverable(!m_active && capabilities.permitsRecovery());
    const ServiceFerryRunning running(m_active);
    const std::uint64_t epoch = m_epoch;
    co_await holdForRecovery(epoch, cancellation);
    const RecoveryIdentity identity = co_await recoveryIdentity();
    requireFresh(epoch, cancellation);

    std::optional<FerryRequest> cancelling;
    if (!identity.entries.empty()) {
        const FerryJournalEntry& last = identity.entries.back();
        FerryRequest journaled = FerryRequest::recovered(last.request);
        if (journaled.action() == FerryAction::cancel) {
            // An answered cancel is not sent again: its stored reply is rebuilt against the
            // journaled request and applied.
            if (last.response) {
                FerryResponse reply(*last.response, std::move(journaled));
                apply(reply);
                co_return reply;
            }
            // Reusing the unanswered cancel keeps its operation, so a repeated call sends the same
            // cancel and not a second one.
            cancelling = std::move(journaled);
        }
    }
    // operation identifies the cancel itself, target_operation the begin it is aimed at, and the
    // digest binds it to the journey's intent.
    if (!cancelling)
        cancelling = request(FerryAction::cancel,
            { { "operation", platform::freshIdentifier() }, { "target_operation", identity.operation },
                { "intent_digest", prylferry::FerryCodec::intentDigest(identity.intent) } });
    co_await platform::offThread([journal = m_journal, sent = *cancelling] { journal->prepare(sent); });
    requireFresh(epoch, cancellation);
    co_return co_await performAndApply(*cancelling, std::nullopt, epoch, cancellation);
}

QCoro::Task<> ServiceFerryDeparture::retireAfterAuthoritativeJoin(
    ServiceProfileJoin join, FerryResponse terminal)
{
    const auto self = shared_from_this();
    // invalidate() turns both accepted states into recoveryRequired, so after it recover() or
    // cancel() has to set the state again. From here on no epoch is compared, and the retirement
    // runs to its end or to an error.
    require(!m_active
            && (m_state == ServiceFerryDepartureState::cancelledNeedsRejoin
                || m_state == ServiceFerryDepartureState::arrivedNeedsDestination)
            && terminal.terminal(),
        FerryError::Case::conflict);
    const ServiceFerryRunning running(m_active);
    const RecoveryIdentity identity = co_await recoveryIdentity();
    const ServiceGameProfile& profile = join.profile;
    require(profile.id == m_journal->scope().profile
            && profile.state == ServiceGameProfile::State::initialized
            && profile.resumeMode == ServiceGameProfile::ResumeMode::authoritativeContinue && !profile.travel
            && settled(join, terminal, identity.intent),
        FerryError::Case::scopeChanged);
    // The journal comes first: if retiring fails, the state, pin and quote are unchanged and the
    // call can be repeated. Going idle earlier would unblock gameplay over an unresolved journey.
    co_await platform::offThread([journal = m_journal, terminal] { journal->retireResolved(terminal); });
    m_state = ServiceFerryDepartureState::idle;
    m_pinned.reset();
    m_quoted.reset();
}

} // namespace prylservices::ferry
