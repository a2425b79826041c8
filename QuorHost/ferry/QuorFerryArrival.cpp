/*
 * Carries a journaled ferry journey to its end on the destination side. resume() admits one call
 * at a time and runs arrive(), which takes the journey's intent from the recovery anchor or the
 * first journal entry, settles what is still pending, and compares the service's status and
 * context with that intent. Only then is the native destination created to produce the arriving
 * save. Requests that change the journey go through the journal, while query() only asks. Because
 * the account or the owner's hold can be lost during a wait, check() is repeated after many of
 * them and ends the attempt with scopeChanged.
 */
#include "QuorHost/ferry/QuorFerryArrival.hpp"

#include "Platform/Digest.hpp"
#include "Platform/DurableFile.hpp"
#include "Platform/OffThread.hpp"
#include "PrylCore/Base64.hpp"
#include "PrylFerry/FerryCodec.hpp"
#include "PrylFerry/FerryError.hpp"
#include "PrylFerry/FerryRecoveryAnchor.hpp"
#include "PrylNetwork/ServiceProfileError.hpp"
#include "PrylRuntime/saves/GameSaveProfile.hpp"
#include "PrylServices/ferry/ServiceFerrySource.hpp"

namespace quorhost {

namespace {

using prylferry::FerryAction;
using prylferry::FerryError;
using prylferry::FerryRequest;
using prylferry::FerryResponse;
using prylferry::FerryValue;
using Initialization = std::pair<std::string, std::string>;

// Anything that does not belong to the journey as the journal names it.
void requireJourney(bool holds)
{
    prylferry::require(holds, FerryError::Case::scopeChanged);
}

// A null pointer passes straight through, so an optional member lookup can be handed in without
// testing it first.
const std::string* textOf(const FerryValue* value)
{
    return value ? value->string() : nullptr;
}

// The same text under `key` of `value`, or a scope change.
const std::string& requiredFerryText(const FerryValue* value, std::string_view key)
{
    const std::string* text = textOf(value ? value->member(key) : nullptr);
    requireJourney(text != nullptr);
    return *text;
}

// The service's answer to a status for a journey it does not know.
bool unknownJourney(const prylnetwork::ServiceProfileError& error)
{
    using Case = prylnetwork::ServiceProfileError::Case;
    return (error.kind() == Case::server && error.code() == "journey_not_found")
        || (error.kind() == Case::httpStatus && error.status() == 404);
}

} // namespace

// What one resume() learns of the journey; never kept between calls.
struct QuorFerryArrival::Journey {
    // Comes from the anchor or the journaled begin and is the reference that the status, the
    // context and the retained quote are compared with.
    FerryValue intent;
    std::string beginOperation;
    // Names the journey to the service: by transfer when an anchor exists, otherwise by the
    // operation of the begin, since no transfer is known yet.
    FerryValue::Object selector;
    prylferry::FerryRegion destination = prylferry::FerryRegion::kanto;
    // Stays empty until a pending status has supplied it; the later payloads depend on it.
    std::string transfer;
};

QuorFerryArrival::QuorFerryArrival(std::shared_ptr<QuorFerryAccountAccess> access,
    std::shared_ptr<prylferry::FerryJournal> journal, ReadROM readROM, std::function<bool()> held)
    : m_access(std::move(access))
    , m_journal(std::move(journal))
    , m_readROM(std::move(readROM))
    , m_held(std::move(held))
{
}

QuorFerryArrival::~QuorFerryArrival() = default;

QCoro::Task<FerryResponse> QuorFerryArrival::resume()
{
    // Thrown before the flag is set and outside the try block, so a refused second call cannot
    // clear the flag of the call that is still running.
    if (m_running)
        throw prylservices::ferry::ServiceFerrySourceError(
            prylservices::ferry::ServiceFerrySourceError::Case::busy);
    m_running = true;
    try {
        FerryResponse reply = co_await arrive();
        m_running = false;
        co_return reply;
    } catch (...) {
        m_running = false;
        throw;
    }
}

void QuorFerryArrival::check()
{
    if (m_access->isCurrent() && m_held())
        return;
    // The native destination is created late in an attempt, so there may be none to invalidate
    // yet.
    if (m_native)
        m_native->invalidate();
    throw FerryError(FerryError::Case::scopeChanged);
}

QCoro::Task<FerryResponse> QuorFerryArrival::query(FerryAction action, FerryValue::Object payload)
{
    // Account and profile are read from the access for each request, and a reply that arrives
    // after the scope is lost is dropped by the check that follows.
    FerryResponse reply = co_await m_access->queryArrival(FerryRequest::make(
        m_access->account(), m_access->profileID(), action, std::move(payload), platform::freshIdentifier()));
    check();
    co_return reply;
}

QCoro::Task<QuorFerryArrival::Bytes> QuorFerryArrival::download(
    std::string transfer, std::string kind, std::string digest)
{
    // The client already matched the image's digest with the one asked for.
    // Payloads are made outside their co_await: GCC 12 cannot keep a braced list across a suspension.
    FerryValue::Object payload { { "transfer", std::move(transfer) }, { "kind", std::move(kind) },
        { "digest", std::move(digest) } };
    const FerryResponse reply = co_await query(FerryAction::download, std::move(payload));
    co_return prylferry::FerryCodec::image(reply.result().member("image"));
}

QCoro::Task<> QuorFerryArrival::sendBeginAgain(FerryRequest begin, prylferry::FerryRegion destination)
{
    // The durable send finds the identical begin journaled and records its reply.
    const Bytes rom = co_await m_readROM(destination);
    check();
    // The image must hash to the SHA-1 known for the destination region before the begin goes out;
    // a different cartridge stops here and leaves the begin unsent.
    prylferry::require(
        platform::sha1Hex(rom) == prylferry::rom(destination), FerryError::Case::destinationFileRequired);
    co_await m_access->performDeparture(std::move(begin), m_journal, rom);
    check();
}

// Needs m_native to exist. One request object serves both the seal and the send, so the journaled
// copy and the one sent carry the same identifiers.
QCoro::Task<FerryResponse> QuorFerryArrival::sealAndSend(FerryRequest request)
{
    // The seal journals the request before the game's save is acknowledged; the durable send finds it
    // there and records the reply.
    co_await m_native->seal(request, m_journal);
    FerryResponse reply = co_await m_access->performArrival(std::move(request), m_journal);
    check();
    co_return reply;
}

QCoro::Task<FerryResponse> QuorFerryArrival::arrive()
{
    // The worker lambdas capture this local pointer instead of `this`, so the journal stays alive
    // for them even if the arrival is destroyed meanwhile.
    const auto journal = m_journal;
    check();
    prylferry::require(co_await platform::offThread([journal] { return journal->hasUnresolvedJourney(); }),
        FerryError::Case::conflict);
    const auto entries = co_await platform::offThread([journal] { return journal->entries(); });
    check();
    const auto anchor = co_await platform::offThread([journal] { return journal->recoveryAnchor(); });
    check();

    auto journey = std::make_shared<Journey>();
    // An anchor already knows the transfer. Without one, the first journal entry has to be a begin
    // of this same account and profile with an intent and an operation; anything else is a scope
    // change.
    if (anchor) {
        journey->intent = anchor->intent();
        journey->beginOperation = anchor->beginOperation();
        journey->selector = { { "transfer", anchor->transfer() } };
    } else {
        prylferry::require(!entries.empty(), FerryError::Case::conflict);
        const FerryRequest begin = FerryRequest::recovered(entries.front().request);
        requireJourney(begin.action() == FerryAction::begin && begin.account() == m_access->account()
            && begin.profile() == m_access->profileID() && begin.member("intent") && begin.operation());
        journey->intent = *begin.member("intent");
        journey->beginOperation = *begin.operation();
        journey->selector = { { "operation", journey->beginOperation } };
    }
    const auto destination = prylferry::ferryRegion(requiredFerryText(&journey->intent, "destination"));
    requireJourney(destination.has_value());
    journey->destination = *destination;
    check();

    if (!(co_await m_access->capabilities()).permitsRecovery())
        throw prylservices::ferry::ServiceFerrySourceError(
            prylservices::ferry::ServiceFerrySourceError::Case::unavailable);

    // A cancel waiting for its reply belongs to the departure; a stage or an arrive is sent again as it was.
    auto pending = co_await platform::offThread([journal] { return journal->pending(); });
    // Must precede the resend below, which covers stage and arrive only.
    prylferry::require(!pending || pending->action() != FerryAction::cancel, FerryError::Case::conflict);
    pending = co_await platform::offThread([journal] { return journal->pending(); });
    if (pending && (pending->action() == FerryAction::stage || pending->action() == FerryAction::arrive)) {
        FerryResponse reply = co_await m_access->performArrival(*pending, journal);
        check();
        // The reply to an arrive ends the journey, so it is returned at once. After a stage the
        // work goes on: its request is found again in the journal further down and becomes the
        // settled initialization.
        if (pending->action() == FerryAction::arrive)
            co_return reply;
    }

    std::optional<FerryResponse> asked;
    bool unknown = false;
    try {
        FerryValue::Object payload { { "selector", journey->selector } };
        asked = co_await query(FerryAction::status, std::move(payload));
    } catch (const prylnetwork::ServiceProfileError& error) {
        // A begin journaled before it went out may never have reached the service. The arrival sends it
        // again by itself, the same bytes under the same operation, though the ferry otherwise leaves every
        // retry to the player: without it a journey killed between journaling and sending strands the
        // character, whose journal waits for a reply that can never come.
        unknown = !anchor && unknownJourney(error) && pending && pending->action() == FerryAction::begin
            && pending->operation() == journey->beginOperation;
        if (!unknown)
            throw;
    }
    // The decision is carried out of the handler in a flag because C++ forbids co_await inside a
    // catch block. After the resend, the same status question is put once more, and a second
    // failure goes to the caller.
    if (unknown) {
        co_await sendBeginAgain(*pending, journey->destination);
        FerryValue::Object payload { { "selector", journey->selector } };
        asked = co_await query(FerryAction::status, std::move(payload));
    }
    const FerryResponse status = std::move(*asked);
    // Checked ahead of the terminal test, so even a reply that would end the journey must first
    // agree with the anchor.
    if (anchor)
        anchor->validateStatus(status);
    // Returns before any cartridge is read or native destination built; a finished journey needs
    // no save from this device.
    if (status.terminal())
        co_return status;
    requireJourney(status.state() == "pending" && status.transfer().has_value());
    for (const std::string_view key : { "source_region", "destination", "region_revision" })
        requireJourney(prylferry::samePresence(status.result().member(key), journey->intent.member(key)));
    journey->transfer = *status.transfer();

    // Read afresh, because a resend above may have changed what is pending. If the begin of this
    // journey is still waiting, the status is handed to the journal to resolve it.
    pending = co_await platform::offThread([journal] { return journal->pending(); });
    if (pending && pending->action() == FerryAction::begin && pending->operation() == journey->beginOperation)
        co_await platform::offThread([journal, status] { journal->resolveBegin(status); });

    FerryValue::Object contextPayload { { "transfer", journey->transfer } };
    const FerryResponse context = co_await query(FerryAction::context, std::move(contextPayload));
    const FerryValue& told = context.result();
    // The whole intent is compared, not just the three fields checked in the status, and the begin
    // operation ties the context to this very journey.
    requireJourney(told.member("intent") && *told.member("intent") == journey->intent
        && requiredFerryText(&told, "begin_operation") == journey->beginOperation);
    const auto quote = co_await platform::offThread([journal] { return journal->retainedQuote(); });
    // A retained quote is optional. With a plan, its candidate and identity digests have to match
    // the context; without a plan, the context may name neither digest.
    if (quote) {
        const FerryValue& quoted = quote->result();
        requireJourney(quoted.member("intent") && *quoted.member("intent") == journey->intent);
        if (const FerryValue* plan = quoted.member("plan"))
            requireJourney(
                prylferry::samePresence(plan->member("candidate_digest"), told.member("candidate_digest"))
                && prylferry::samePresence(
                    plan->member("native_identity_digest"), told.member("native_identity_digest")));
        else
            requireJourney(!told.member("candidate_digest") && !told.member("native_identity_digest"));
    }

    Bytes rom = co_await m_readROM(journey->destination);
    check();
    prylferry::require(platform::sha1Hex(rom) == prylferry::rom(journey->destination),
        FerryError::Case::destinationFileRequired);
    std::weak_ptr<bool> alive = m_alive;
    // The weak pointer is tested first: once the arrival is gone, the && stops there and neither
    // m_access nor m_held is reached through a dangling `this`.
    m_native = std::make_shared<QuorFerryNativeDestination>(m_access->profileID(), journey->destination,
        m_access->nuzlocke(),
        [this, alive] { return !alive.expired() && m_access->isCurrent() && m_held(); });

    Bytes candidate;
    FerryValue initialization;
    const FerryValue* target = journey->intent.member("target");
    // Only an explicit null target means a first visit. A target that is absent or holds a value
    // takes the other branch, which downloads the candidate named by the context.
    if (target && target->isNull()) {
        // A first visit: the destination game must first exist.
        const auto staged = co_await platform::offThread([journal] { return journal->entries(); });
        std::optional<Initialization> settled = settledInitialization(*journey, status, staged);
        // A new game is played only when nothing is settled. If a stage with operation X was
        // journaled before a crash, the next resume() finds X, skips this step and asks for the
        // first candidate with X and its image digest.
        if (!settled)
            settled = co_await stageFresh(journey, context, rom);
        FerryValue::Object payload { { "transfer", journey->transfer },
            { "initialization_operation", settled->first }, { "initialization_digest", settled->second } };
        const FerryResponse first = co_await query(FerryAction::firstCandidate, std::move(payload));
        candidate = prylferry::FerryCodec::image(first.result().member("image"));
        initialization
            = FerryValue::Object { { "operation", settled->first }, { "digest", settled->second } };
    } else {
        candidate
            = co_await download(journey->transfer, "candidate", requiredFerryText(&told, "candidate_digest"));
    }
    check();

    // Both branches meet here: the candidate, however obtained, is continued by the native
    // destination into the save that the arrive carries.
    const prylruntime::CompletedGameSave successor = co_await m_native->successor(rom, std::move(candidate));
    check();
    auto arrive = FerryRequest::make(m_access->account(), m_access->profileID(), FerryAction::arrive,
        { { "transfer", journey->transfer }, { "operation", platform::freshIdentifier() },
            { "image", prylcore::base64Encoded(successor.image.bytes) },
            { "initialization", std::move(initialization) } },
        platform::freshIdentifier());
    FerryResponse arrived = co_await sealAndSend(std::move(arrive));
    // Closed only after the arrive has its reply. If an earlier step throws, m_native keeps the
    // failed attempt's destination until another replaces it.
    co_await m_native->close();
    m_native.reset();
    co_return arrived;
}

std::optional<Initialization> QuorFerryArrival::settledInitialization(const Journey& journey,
    const FerryResponse& status, const std::vector<prylferry::FerryJournalEntry>& entries)
{
    std::optional<FerryRequest> staged;
    // The loop runs to the end without stopping at a match, so with several stage entries the last
    // one counts.
    for (const auto& entry : entries) {
        FerryRequest request = FerryRequest::recovered(entry.request);
        if (request.action() == FerryAction::stage)
            staged = std::move(request);
    }
    const FerryValue* held = status.result().member("initialization");
    if (staged) {
        requireJourney(staged->transfer() == journey.transfer && staged->operation().has_value());
        // The digest is computed from the image inside the staged request, giving the same pair
        // that stageFresh() returned when it made that stage.
        Initialization settled { *staged->operation(),
            prylferry::FerryCodec::digest(prylferry::FerryCodec::image(staged->member("image"))) };
        // When journal and service both hold an initialization, they must agree on operation and
        // digest; one differing value is a scope change.
        if (held)
            requireJourney(requiredFerryText(held, "operation") == settled.first
                && requiredFerryText(held, "digest") == settled.second);
        return settled;
    }
    // Neither side knows an initialization, which tells arrive() to stage a fresh one.
    if (!held)
        return std::nullopt;
    // Only the service holds one, so its transfer is the proof that it belongs to this journey.
    requireJourney(requiredFerryText(held, "transfer") == journey.transfer);
    return Initialization { requiredFerryText(held, "operation"), requiredFerryText(held, "digest") };
}

QCoro::Task<Initialization> QuorFerryArrival::stageFresh(
    std::shared_ptr<Journey> journey, FerryResponse context, Bytes rom)
{
    const FerryValue* source = journey->intent.member("source");
    const std::string sourceROM = requiredFerryText(source, "rom");
    Bytes sourceSave = co_await download(journey->transfer, "source", requiredFerryText(source, "digest"));
    // The source game's profile knows how to read the traveller's identity out of its save; an
    // unrecognised ROM ends the attempt.
    const prylruntime::GameSaveProfile* layout = prylruntime::GameSaveProfile::matching(sourceROM);
    requireJourney(layout != nullptr);
    // The SHA-256 of the identity in the downloaded save has to equal the context's digest. This
    // must happen before the save is moved into fresh() below.
    requireJourney(textOf(context.result().member("native_identity_digest"))
        && platform::sha256Hex(layout->travellerIdentity(sourceSave))
            == requiredFerryText(&context.result(), "native_identity_digest"));

    const prylruntime::CompletedGameSave fresh
        = co_await m_native->fresh(std::move(rom), std::move(sourceSave), sourceROM);
    check();
    // Kept in a local because it goes into the stage and also into the returned pair, which the
    // first-candidate query and the arrive repeat.
    const std::string operation = platform::freshIdentifier();
    auto stage = FerryRequest::make(m_access->account(), m_access->profileID(), FerryAction::stage,
        { { "transfer", journey->transfer }, { "operation", operation },
            { "image", prylcore::base64Encoded(fresh.image.bytes) }, { "base_digest", nullptr } },
        platform::freshIdentifier());
    co_await sealAndSend(std::move(stage));
    co_return Initialization { operation, prylferry::FerryCodec::digest(fresh.image.bytes) };
}

} // namespace quorhost
