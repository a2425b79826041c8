/*
 * Keeps one journey's requests and replies in a journal file, so that a call whose reply never
 * came can be found and settled later. Each operation takes the lock, loads and checks the whole
 * file, edits the snapshot in memory and, if something changed, writes it back in one piece. A
 * journey usually runs through retainQuote(), prepare(), accept() or resolveBegin(), and
 * retireResolved(); adopt() instead starts one from a context and a status reply. A retired
 * journey stays in the file until the next one archives it.
 */
#include "PrylFerry/FerryJournal.hpp"

#include "PrylFerry/FerryCodec.hpp"
#include "PrylFerry/FerryError.hpp"

#include <algorithm>
#include <set>

namespace prylferry {

namespace {

constexpr const char* journalName = "journal.json";

// For faults in what was loaded from disk. A call that does not fit an intact journal fails
// through requireNoConflict() instead.
void requireWhole(bool condition)
{
    require(condition, FerryError::Case::corruptJournal);
}

void requireNoConflict(bool condition)
{
    require(condition, FerryError::Case::conflict);
}

FerryRequest restored(const FerryBytes& bytes)
{
    return FerryRequest::recovered(bytes);
}

// A reply is decoded together with the request it answers, which is why a context stores the bytes
// of both.
FerryResponse decoded(const FerryJournalContext& context)
{
    return FerryResponse(context.response, restored(context.request));
}

// The actions that may become journal entries. This is narrower than mutates(): the two register
// actions are missing, so prepare() refuses them with scopeChanged.
bool isDurable(FerryAction action)
{
    return action == FerryAction::begin || action == FerryAction::stage || action == FerryAction::arrive
        || action == FerryAction::cancel;
}

// Empty when there is no selector or its operation is not text; resolveBegin() then throws
// scopeChanged.
std::optional<std::string> selectedOperation(const FerryRequest& request)
{
    const FerryValue* selector = request.member("selector");
    const FerryValue* operation = selector ? selector->member("operation") : nullptr;
    if (!operation || !operation->string())
        return std::nullopt;
    return *operation->string();
}

std::optional<std::string> resultText(const FerryResponse& reply, std::string_view key)
{
    const FerryValue* value = reply.result().member(key);
    if (!value || !value->string())
        return std::nullopt;
    return *value->string();
}

std::optional<std::int64_t> regionRevision(const FerryValue* value)
{
    const FerryValue* revision = value ? value->member("region_revision") : nullptr;
    return revision ? revision->integer() : std::nullopt;
}

// Whether the terminal reply settles the journey begun by `operation`.
bool namesBegin(const FerryResponse& reply, const std::optional<std::string>& operation)
{
    const FerryRequest& asked = reply.request();
    // A status speaks for the operation it selected. Two absent operations would compare equal
    // here, so retireResolved() first requires the begin to have one.
    if (asked.action() == FerryAction::status)
        return selectedOperation(asked) == operation;
    // A cancel has an operation of its own; the begin it settles is named in the reply's result.
    return asked.action() == FerryAction::cancel && resultText(reply, "target_operation") == operation;
}

} // namespace

FerryJournal::FerryJournal(std::filesystem::path root, FerryJournalScope scope, FerryJournalDisk::Fault fault)
    : m_root(std::move(root))
    , m_scope(std::move(scope))
    , m_fault(std::move(fault))
{
}

// The deduced return type means this must be defined before the methods that call it. The body
// receives the folder handle and passes it to read(), write() and archive(), which do not lock
// themselves.
template <typename Body> auto FerryJournal::locked(Body&& body)
{
    // Serialises threads that share this object; the disk lock below is taken for the folder.
    const std::lock_guard serial(m_serial);
    using Result = decltype(body(0));
    if constexpr (std::is_void_v<Result>) {
        FerryJournalDisk::locked(m_root, [&](int folder) { body(folder); });
    } else {
        // The optional carries the result out of the callback without requiring Result to be
        // default constructible.
        std::optional<Result> result;
        FerryJournalDisk::locked(m_root, [&](int folder) { result.emplace(body(folder)); });
        return std::move(*result);
    }
}

// True when `request` is a cancel aimed at the begin `earlier`. Both the operation and the digest
// of the begin's intent must match, so a cancel that names the right operation with another intent
// does not count.
bool FerryJournal::cancels(const FerryRequest& request, const FerryRequest& earlier)
{
    if (request.action() != FerryAction::cancel || earlier.action() != FerryAction::begin)
        return false;
    const FerryValue* target = request.member("target_operation");
    const std::optional<std::string> targeted
        = target && target->string() ? std::optional<std::string>(*target->string()) : std::nullopt;
    if (targeted != earlier.operation())
        return false;
    const FerryValue* intent = earlier.member("intent");
    const FerryValue* digest = request.member("intent_digest");
    if (!intent || !digest || !digest->string())
        return false;
    // Encoding the intent can throw a JSON exception; that counts as no match and leaves the error
    // to the caller.
    try {
        return *digest->string() == FerryCodec::intentDigest(*intent);
    } catch (const nlohmann::json::exception&) {
        return false;
    }
}

// Rebuilt from the stored bytes on each call, so it follows the snapshot passed in. Empty unless
// the journey was adopted.
std::optional<FerryRecoveryAnchor> FerryJournal::anchor(const FerryJournalSnapshot& snapshot) const
{
    if (!snapshot.adoption)
        return std::nullopt;
    return FerryRecoveryAnchor(
        decoded(snapshot.adoption->context), decoded(snapshot.adoption->status), m_scope);
}

// Guards what callers pass in. read() makes the same comparison on stored requests but reports
// corruptJournal.
void FerryJournal::requireScope(const FerryRequest& request) const
{
    require(request.account() == m_scope.account && request.profile() == m_scope.profile,
        FerryError::Case::scopeChanged);
}

// All operations load the journal here, so these checks define a valid journal. Whatever the
// writing methods store must pass them, or the next call throws.
FerryJournalSnapshot FerryJournal::read(int folder) const
{
    const std::optional<FerryBytes> file
        = FerryJournalDisk::read(folder, journalName, FerryJournalSnapshot::maximumFileBytes);
    // No file yet means an empty journal, not an error.
    if (!file)
        return FerryJournalSnapshot::empty(m_scope);
    FerryJournalSnapshot snapshot = FerryJournalSnapshot::fromEnvelope(*file);
    // Schema 2 goes with an adoption and schema 1 with none; either one without the other is
    // corrupt.
    requireWhole((snapshot.schema == 1 || snapshot.schema == 2)
        && (snapshot.schema == 2) == snapshot.adoption.has_value());
    requireWhole(snapshot.scope == m_scope);
    requireWhole(snapshot.entries.size() <= FerryJournalSnapshot::maximumEntries);
    const std::optional<FerryRecoveryAnchor> anchored = anchor(snapshot);
    // An adopted journey has no quote: adopt() refuses a journal holding one, and retainQuote()
    // refuses an adopted journal that is not retired.
    requireWhole(!(anchored && snapshot.quote));
    const auto inScope = [&](const FerryRequest& request) {
        return request.account() == m_scope.account && request.profile() == m_scope.profile;
    };

    if (snapshot.quote) {
        const FerryRequest quoted = restored(snapshot.quote->request);
        requireWhole(quoted.action() == FerryAction::quote && inScope(quoted));
        const FerryResponse reply(snapshot.quote->response, quoted);
        // Each begin must carry the intent found in the retained quote's reply, the same rule that
        // prepare() applies before adding one.
        for (const FerryJournalEntry& entry : snapshot.entries) {
            const FerryRequest request = restored(entry.request);
            if (request.action() == FerryAction::begin)
                requireWhole(samePresence(request.member("intent"), reply.result().member("intent")));
        }
    }

    if (snapshot.retirement) {
        const FerryResponse retired = decoded(*snapshot.retirement);
        requireWhole(retired.terminal() && inScope(retired.request()));
        requireWhole(std::ranges::all_of(
            snapshot.entries, [](const auto& entry) { return entry.response.has_value(); }));
        // An adopted journey may be retired with no entries, because its anchor identifies it.
        // Otherwise the first entry has to be there and be the operation that the terminal reply
        // settles.
        if (anchored) {
            anchored->validateStatus(retired);
        } else {
            requireWhole(!snapshot.entries.empty());
            requireWhole(namesBegin(retired, restored(snapshot.entries.front().request).operation()));
        }
    }

    std::set<std::string> operations;
    for (std::size_t index = 0; index < snapshot.entries.size(); ++index) {
        const FerryJournalEntry& entry = snapshot.entries[index];
        const FerryRequest request = restored(entry.request);
        if (anchored)
            anchored->validateMutation(request);
        const std::optional<std::string> operation = request.operation();
        // The operation is tested before it is dereferenced, and insert().second is false for a
        // duplicate, so two entries cannot share an operation.
        requireWhole(inScope(request) && isDurable(request.action()) && operation
            && operations.insert(*operation).second);
        if (entry.response) {
            if (anchored)
                requireWhole(FerryResponse(*entry.response, request).transfer() == anchored->transfer());
            // A resolution request means that the stored reply answers another call: a cancel of
            // this begin, or a status that selected its operation.
            if (entry.resolutionRequest) {
                const FerryRequest resolution = restored(*entry.resolutionRequest);
                requireWhole(request.action() == FerryAction::begin
                    && resolution.account() == request.account()
                    && resolution.profile() == request.profile());
                requireWhole(cancels(resolution, request)
                    || (resolution.action() == FerryAction::status
                        && selectedOperation(resolution) == operation));
                // The object is dropped at once; building it checks the stored bytes as a reply to
                // the resolution, not to the begin itself.
                FerryResponse(*entry.response, resolution);
            } else {
                FerryResponse(*entry.response, request);
            }
        } else {
            // An entry may lack a reply only if it is last, or next to last and cancelled by the
            // last. Of three entries, the third may be open, the second too if the third cancels
            // it, but never the first.
            requireWhole(!entry.resolutionRequest);
            const bool last = index + 1 == snapshot.entries.size();
            const bool cancelledByLast = index + 2 == snapshot.entries.size()
                && cancels(restored(snapshot.entries.back().request), request);
            requireWhole(last || cancelledByLast);
        }
    }
    return snapshot;
}

void FerryJournal::write(const FerryJournalSnapshot& snapshot, int folder, const std::string& name) const
{
    // The size is tested before the disk is touched, against the same limit that read() passes, so
    // an oversized journal leaves the existing file as it was.
    const FerryBytes envelope = snapshot.envelope();
    requireNoConflict(envelope.size() <= FerryJournalSnapshot::maximumFileBytes);
    FerryJournalDisk::write(folder, name, envelope, m_fault);
}

// Writes a retired snapshot to a file named after its begin operation. journal.json is not changed
// here: the caller's later write replaces it, so the old journey is still there if that write
// never happens.
void FerryJournal::archive(const FerryJournalSnapshot& snapshot, int folder) const
{
    requireNoConflict(snapshot.retirement.has_value());
    std::optional<std::string> operation;
    // The anchor is asked first because an adopted journey may have no entries to take the
    // operation from.
    if (const auto anchored = anchor(snapshot))
        operation = anchored->beginOperation();
    else if (!snapshot.entries.empty())
        operation = restored(snapshot.entries.front().request).operation();
    requireNoConflict(operation.has_value());
    write(snapshot, folder, "retired-" + *operation + ".json");
}

// Empty once the journey is retired, although the file still holds its entries.
std::vector<FerryJournalEntry> FerryJournal::entries()
{
    return locked([&](int folder) {
        FerryJournalSnapshot snapshot = read(folder);
        return snapshot.retirement ? std::vector<FerryJournalEntry> {} : std::move(snapshot.entries);
    });
}

// An adopted journey counts even before it has entries; a retained quote alone does not.
bool FerryJournal::hasUnresolvedJourney()
{
    return locked([&](int folder) {
        const FerryJournalSnapshot snapshot = read(folder);
        return !snapshot.retirement && (snapshot.adoption || !snapshot.entries.empty());
    });
}

// Looks at the last entry only. When a begin and its cancel are both unanswered, this gives the
// cancel.
std::optional<FerryRequest> FerryJournal::pending()
{
    return locked([&](int folder) -> std::optional<FerryRequest> {
        const FerryJournalSnapshot snapshot = read(folder);
        if (snapshot.retirement || snapshot.entries.empty() || snapshot.entries.back().response)
            return std::nullopt;
        return restored(snapshot.entries.back().request);
    });
}

// Retirement is not tested here, so the anchor of a retired journey is given until another journey
// takes its place.
std::optional<FerryRecoveryAnchor> FerryJournal::recoveryAnchor()
{
    return locked([&](int folder) { return anchor(read(folder)); });
}

std::optional<FerryResponse> FerryJournal::retainedQuote()
{
    return locked([&](int folder) -> std::optional<FerryResponse> {
        const FerryJournalSnapshot snapshot = read(folder);
        if (!snapshot.quote)
            return std::nullopt;
        return decoded(*snapshot.quote);
    });
}

void FerryJournal::retainQuote(const FerryResponse& quote)
{
    require(quote.request().action() == FerryAction::quote, FerryError::Case::scopeChanged);
    requireScope(quote.request());
    locked([&](int folder) {
        FerryJournalSnapshot snapshot = read(folder);
        // The retired journey is archived before the snapshot is replaced; the other order would
        // lose it.
        if (snapshot.retirement) {
            archive(snapshot, folder);
            snapshot = FerryJournalSnapshot::empty(m_scope);
        }
        requireNoConflict(!snapshot.adoption);
        const FerryJournalContext retained { quote.request().encoded(), quote.encoded() };
        // Until the first entry a new quote replaces the old one. After that the quote is fixed:
        // repeating the same bytes changes nothing, and a different quote, or a first one, is a
        // conflict.
        if (!snapshot.entries.empty()) {
            requireNoConflict(snapshot.quote == retained);
            return;
        }
        snapshot.quote = retained;
        write(snapshot, folder, journalName);
    });
}

// Adds the request as an unanswered entry, to be completed by accept() or resolveBegin().
// Repeating it is harmless while its journey is not retired.
void FerryJournal::prepare(const FerryRequest& request)
{
    require(isDurable(request.action()), FerryError::Case::scopeChanged);
    requireScope(request);
    const FerryBytes bytes = request.encoded();
    locked([&](int folder) {
        FerryJournalSnapshot snapshot = read(folder);
        if (snapshot.retirement) {
            archive(snapshot, folder);
            snapshot = FerryJournalSnapshot::empty(m_scope);
        }
        if (const auto anchored = anchor(snapshot))
            anchored->validateMutation(request);
        // With a quote retained, a begin must carry exactly the intent that was quoted.
        if (request.action() == FerryAction::begin && snapshot.quote) {
            const FerryResponse quoted = decoded(*snapshot.quote);
            requireNoConflict(samePresence(quoted.result().member("intent"), request.member("intent")));
        }
        // This comes before the test for an open entry, so repeating the waiting request succeeds
        // instead of conflicting with itself. The same operation with other bytes is a conflict.
        for (const FerryJournalEntry& entry : snapshot.entries) {
            if (restored(entry.request).operation() == request.operation()) {
                requireNoConflict(entry.request == bytes);
                return;
            }
        }
        // One call must be answered before the next is added. The exception is a cancel of the
        // waiting begin, which leaves two open entries.
        if (!snapshot.entries.empty() && !snapshot.entries.back().response)
            requireNoConflict(cancels(request, restored(snapshot.entries.back().request)));
        // Tested before the push, so the count never exceeds the maximum that read() accepts.
        requireNoConflict(snapshot.entries.size() < FerryJournalSnapshot::maximumEntries);
        snapshot.entries.push_back({ bytes, std::nullopt, std::nullopt });
        write(snapshot, folder, journalName);
    });
}

void FerryJournal::accept(const FerryResponse& reply)
{
    requireScope(reply.request());
    const FerryBytes requestBytes = reply.request().encoded();
    locked([&](int folder) {
        FerryJournalSnapshot snapshot = read(folder);
        if (const auto anchored = anchor(snapshot))
            require(reply.transfer() == anchored->transfer(), FerryError::Case::scopeChanged);
        auto& entries = snapshot.entries;
        // Matched on the exact request bytes, not just the operation, so a reply to a request that
        // was never prepared is a conflict.
        const auto found = std::ranges::find_if(
            entries, [&](const FerryJournalEntry& entry) { return entry.request == requestBytes; });
        requireNoConflict(found != entries.end());
        // This precedes the test for the last entry, so a repeated reply to an older entry is
        // still accepted if its bytes are the same.
        if (found->response) {
            requireNoConflict(*found->response == reply.encoded());
            return;
        }
        requireNoConflict(std::next(found) == entries.end());
        found->response = reply.encoded();
        // A cancel's reply can also settle the begin waiting before it. From an open begin and an
        // open cancel, both end up holding the cancel's reply, and the begin records the cancel as
        // its resolution request. One write stores both.
        if (reply.request().action() == FerryAction::cancel && found != entries.begin()) {
            FerryJournalEntry& waiting = *std::prev(found);
            if (!waiting.response) {
                // Any state but "cancelled" throws here. The changes so far are in memory only, so
                // the file keeps both entries open.
                requireNoConflict(
                    cancels(reply.request(), restored(waiting.request)) && reply.state() == "cancelled");
                waiting.response = reply.encoded();
                waiting.resolutionRequest = requestBytes;
            }
        }
        write(snapshot, folder, journalName);
    });
}

// Settles a begin that has no reply of its own by means of a status that selected its operation.
void FerryJournal::resolveBegin(const FerryResponse& status)
{
    const FerryRequest& asked = status.request();
    const std::optional<std::string> named = selectedOperation(asked);
    require(asked.action() == FerryAction::status && named, FerryError::Case::scopeChanged);
    requireScope(asked);
    locked([&](int folder) {
        FerryJournalSnapshot snapshot = read(folder);
        auto& entries = snapshot.entries;
        const auto found = std::ranges::find_if(entries,
            [&](const FerryJournalEntry& entry) { return restored(entry.request).operation() == named; });
        requireNoConflict(found != entries.end());
        requireNoConflict(restored(found->request).action() == FerryAction::begin);
        // A begin already answered is left alone, and unlike in accept() the two replies are not
        // compared.
        if (found->response)
            return;
        // A begin followed by its cancel cannot be settled this way; there the cancel's reply does
        // it.
        requireNoConflict(std::next(found) == entries.end());
        found->response = status.encoded();
        // The status request is stored too, since the reply can only be decoded against it.
        found->resolutionRequest = asked.encoded();
        write(snapshot, folder, journalName);
    });
}

// Marks the journey finished with a terminal reply. It requires all entries to be answered, so a
// waiting call cannot be dropped.
void FerryJournal::retireResolved(const FerryResponse& terminal)
{
    require(terminal.terminal(), FerryError::Case::scopeChanged);
    requireScope(terminal.request());
    locked([&](int folder) {
        FerryJournalSnapshot snapshot = read(folder);
        const bool answered = std::ranges::all_of(
            snapshot.entries, [](const auto& entry) { return entry.response.has_value(); });
        if (const auto anchored = anchor(snapshot)) {
            anchored->validateStatus(terminal);
            requireNoConflict(answered);
        } else {
            // Without an anchor the first entry identifies the journey, so it must exist, be a
            // begin and be the operation that the reply settles.
            requireNoConflict(!snapshot.entries.empty() && answered);
            const FerryRequest begun = restored(snapshot.entries.front().request);
            requireNoConflict(begun.action() == FerryAction::begin && begun.operation());
            require(namesBegin(terminal, begun.operation()), FerryError::Case::scopeChanged);
        }
        // Retiring again with the same reply changes nothing; another terminal reply is a
        // conflict.
        if (snapshot.retirement) {
            requireNoConflict(snapshot.retirement->response == terminal.encoded());
            return;
        }
        snapshot.retirement = FerryJournalContext { terminal.request().encoded(), terminal.encoded() };
        write(snapshot, folder, journalName);
    });
}

void FerryJournal::adopt(const FerryResponse& context, const FerryResponse& status)
{
    // Nothing below uses this object. Building it first lets a pair that cannot form an anchor for
    // this scope fail before the journal is opened.
    const FerryRecoveryAnchor adopted(context, status, m_scope);
    const FerryJournalAdoption adoption { { context.request().encoded(), context.encoded() },
        { status.request().encoded(), status.encoded() } };
    locked([&](int folder) {
        FerryJournalSnapshot snapshot = read(folder);
        // This precedes the retirement branch, so adopting the same pair again does not reopen a
        // journey that was retired.
        if (snapshot.adoption == adoption)
            return;
        // A retired journey gives way only to one with another operation, another transfer and a
        // region revision that is not older.
        if (snapshot.retirement) {
            const FerryResponse retired = decoded(*snapshot.retirement);
            const std::optional<FerryRecoveryAnchor> anchored = anchor(snapshot);
            std::optional<FerryRequest> first;
            if (!snapshot.entries.empty())
                first = restored(snapshot.entries.front().request);
            const std::optional<std::string> retiredOperation = anchored
                ? std::optional<std::string>(anchored->beginOperation())
                : first ? first->operation()
                        : std::nullopt;
            std::optional<std::int64_t> retiredRevision;
            // An arrived journey is measured by the revision in its terminal reply, others by the
            // revision in the intent they began with.
            if (retired.state() == "arrived")
                retiredRevision = regionRevision(&retired.result());
            else if (anchored)
                retiredRevision = regionRevision(&anchored->intent());
            else if (first)
                retiredRevision = regionRevision(first->member("intent"));
            const std::optional<std::string> newOperation = resultText(context, "begin_operation");
            requireNoConflict(newOperation && newOperation != retiredOperation);
            const std::optional<std::string> retiredTransfer
                = anchored ? std::optional<std::string>(anchored->transfer()) : retired.transfer();
            requireNoConflict(context.transfer() && context.transfer() != retiredTransfer);
            const std::optional<std::int64_t> newRevision = regionRevision(context.result().member("intent"));
            // Equal revisions pass: after a journey retired at 7, a new intent at 7 or 8 is
            // accepted and one at 6 is a conflict. A missing revision on either side is a conflict
            // too.
            requireNoConflict(retiredRevision && newRevision && *newRevision >= *retiredRevision);
            archive(snapshot, folder);
            snapshot = FerryJournalSnapshot::empty(m_scope);
        } else {
            // With no retirement the journal must be quite empty; even a quote without entries
            // blocks the adoption.
            requireNoConflict(snapshot.entries.empty() && !snapshot.quote && !snapshot.adoption);
        }
        snapshot.adoption = adoption;
        // Set together with the adoption, because read() rejects one without the other.
        snapshot.schema = 2;
        write(snapshot, folder, journalName);
    });
}

} // namespace prylferry
