/*
 * Lets a long scope be replayed from a stored mark instead of decoding every record again.
 * Restoring rereads the record files the mark covers and takes stamps, digests and byte count from
 * them, while the snapshot and the ID sets come from the mark. Keeping writes a new mark once the
 * replay has grown far enough. Both go through m_marked, which a restore sets and a keep compares
 * and raises. A std::exception met on either path ends there, so a caller sees an absent replay or
 * no new mark. The JSON keys written and read here must stay in step.
 */
#include "PrylTradeStorage/trade/JournalReplayMarks.hpp"

#include "Platform/JsonInteger.hpp"
#include "PrylTradeStorage/disk/JournalFileSteps.hpp"
#include "PrylTradeStorage/disk/JournalFrame.hpp"
#include "PrylTradeStorage/values/JournalCodec.hpp"

#include <fcntl.h>
#include <unistd.h>

namespace pryltradestorage {
namespace {

using nlohmann::json;

// A mark vouches for records by the checks of the build that wrote it: whatever changes what a replay
// checks must change the magic, so that older marks are passed over.
constexpr std::string_view markMagic = "QUORTRM1";
// Bounds both directions: a frame above 4 MiB (4 * 1024 * 1024 bytes) is not written, and reading
// passes the same limit.
constexpr std::uint64_t maximumMarkBytes = 4194304;

json tokenJson(const TradeJournalToken& token)
{
    return { { "digest", token.digest }, { "reservationID", token.reservationID },
        { "revision", token.revision }, { "scopeKey", token.scopeKey } };
}

TradeJournalToken tokenFromJson(const json& object)
{
    // The initialiser is positional: scope key, reservation ID, revision, digest. The order of the
    // JSON keys plays no part, but a reordering of the token's members would have to be followed
    // here.
    return { object.at("scopeKey").get<std::string>(), object.at("reservationID").get<std::string>(),
        platform::getJsonInteger<std::uint64_t>(object.at("revision")),
        object.at("digest").get<std::string>() };
}

template <typename Value, typename ToJson>
void putOptional(json& object, const char* key, const std::optional<Value>& value, ToJson&& toJsonOf)
{
    if (value)
        object[key] = toJsonOf(*value);
}

// An absent key gives none, while a key that is present but malformed lets the reader's exception
// through, which ends the whole restore. The reader's return type decides the optional's type.
template <typename Read> auto optionalOf(const json& object, const char* key, Read&& read)
{
    using Value = decltype(read(object.at(key)));
    return object.contains(key) ? std::optional<Value>(read(object.at(key))) : std::nullopt;
}

// Must mirror snapshotFromJson key by key. Optional members are left out when empty, not written
// as null, because the reading side tells them apart by whether the key exists.
json snapshotJson(const TradeJournalSnapshot& snapshot)
{
    json actions = json::array();
    for (const TradeJournalActionRecord& action : snapshot.actions) {
        json entry { { "intent", toJson(action.intent) } };
        putOptional(entry, "completion", action.completion, [](const auto& value) { return toJson(value); });
        actions.push_back(std::move(entry));
    }
    json object { { "scope", toJson(snapshot.scope) }, { "reservationID", snapshot.reservationID },
        { "intent", toJson(snapshot.intent) }, { "baseline", toJson(snapshot.baseline) },
        { "actions", std::move(actions) }, { "phase", toJson(snapshot.phase) },
        { "token", tokenJson(snapshot.token) } };
    const auto plain = [](const auto& value) { return toJson(value); };
    putOptional(object, "requestID", snapshot.requestID, [](const std::string& id) { return id; });
    putOptional(object, "debt", snapshot.debt, plain);
    putOptional(object, "plan", snapshot.plan, plain);
    putOptional(object, "deliveredSave", snapshot.deliveredSave, plain);
    putOptional(object, "deliveredServerSave", snapshot.deliveredServerSave, plain);
    putOptional(object, "releaseReason", snapshot.releaseReason, plain);
    return object;
}

TradeJournalSnapshot snapshotFromJson(const json& object)
{
    TradeJournalSnapshot snapshot;
    snapshot.scope = scopeFromJson(object.at("scope"));
    snapshot.reservationID = object.at("reservationID").get<std::string>();
    snapshot.intent = intentFromJson(object.at("intent"));
    snapshot.baseline = baselineFromJson(object.at("baseline"));
    // An action comes back with its intent and its completion, if any; the proof that a live
    // action record also carries is not part of the mark.
    for (const json& entry : object.at("actions"))
        snapshot.actions.push_back({ actionIntentFromJson(entry.at("intent")),
            optionalOf(entry, "completion", completionFromJson) });
    snapshot.requestID
        = optionalOf(object, "requestID", [](const json& id) { return id.get<std::string>(); });
    snapshot.phase = phaseFromJson(object.at("phase"));
    snapshot.debt = optionalOf(object, "debt", debtFromJson);
    snapshot.plan = optionalOf(object, "plan", planFromJson);
    snapshot.deliveredSave = optionalOf(object, "deliveredSave", deliveredSaveReceiptFromJson);
    snapshot.deliveredServerSave = optionalOf(object, "deliveredServerSave", receiptFromJson);
    snapshot.releaseReason = optionalOf(object, "releaseReason", releaseReasonFromJson);
    snapshot.token = tokenFromJson(object.at("token"));
    return snapshot;
}

// The marks folder: the root's name, without a closing "/", followed by "-replays".
std::string marksFolder(std::string root)
{
    // With a closing slash left on, the suffix would name an entry inside the journal root: "a/b/"
    // has to give "a/b-replays", not "a/b/-replays".
    while (root.ends_with('/'))
        root.pop_back();
    return root + "-replays";
}

} // namespace

JournalReplayMarks::JournalReplayMarks(const std::string& root)
    : m_root(marksFolder(root))
{
}

std::optional<JournalReplay<JournalLedger>> JournalReplayMarks::restore(
    int folder, const TradeJournalScope& scope)
{
    std::optional<JournalReplay<JournalLedger>> replay;
    try {
        replay = restored(folder, scope);
    } catch (const std::exception&) {
        // A mark that cannot be used is passed over; the full read makes every refusal the journal's.
    }
    // Runs after success and failure alike. A failed restore resets the entry to 0, so the next
    // keep with at least 256 records writes a mark anew, replacing the one that could not be used.
    m_marked[scope.storageKey()] = replay ? static_cast<std::uint64_t>(replay->ledger.count) : 0;
    return replay;
}

std::optional<JournalReplay<JournalLedger>> JournalReplayMarks::restored(
    int folder, const TradeJournalScope& scope) const
{
    const std::optional<journalfiles::Descriptor> marks = journalfiles::openJournalRoot(m_root, false);
    const std::string name = scope.directoryName();
    // A scope without a mark is the ordinary case and returns none here, without an exception.
    if (!marks || !journalfiles::stampAt(marks->get(), name))
        return std::nullopt;
    const JournalFrame frame = JournalFrame::parse(
        journalfiles::readJournalFile(name, marks->get(), maximumMarkBytes), markMagic, maximumMarkBytes);
    const json& mark = frame.payload;
    const std::string key = scope.storageKey();
    // Revision 0 would skip the loop below and leave no last file to decode. The upper limit keeps
    // a mark's number from driving the loop past what a journal may hold.
    const auto revision = platform::getJsonInteger<std::uint64_t>(mark.at("revision"));
    if (mark.at("scopeKey").get<std::string>() != key || revision == 0
        || revision > JournalDisk::maximumRecords)
        return std::nullopt;

    // Filled locally, so an early return or an exception drops the half-built replay whole.
    JournalReplay<JournalLedger> replay;
    JournalLedger& ledger = replay.ledger;
    std::string digest;
    std::vector<std::uint8_t> lastFile;
    // Files are read in revision order because the chain is built link by link: a mark of revision
    // 3 chains the digests of files 1, 2 and 3. The bytes of the last file alone are kept, as it
    // is the one decoded in full; the others give their digest, stamp and size.
    for (std::uint64_t next = 1; next <= revision; ++next) {
        journalfiles::StampedFile file = journalfiles::readStampedJournalFile(
            JournalDisk::revisionName(next), folder, JournalDisk::maximumRecordBytes);
        digest
            = JournalFrame::checkedDigest(file.bytes, JournalRecord::magic, JournalDisk::maximumRecordBytes);
        replay.digestChain = JournalCodec::chained(replay.digestChain, digest);
        replay.revisions.push_back(file.stamp);
        ledger.byteCount += static_cast<std::int64_t>(file.bytes.size());
        if (next == revision)
            lastFile = std::move(file.bytes);
    }
    // Compared before anything from the mark enters the ledger. A replaced record file changes its
    // digest and with it the chain.
    if (replay.digestChain != mark.at("chain").get<std::string>()
        || ledger.byteCount != mark.at("byteCount").get<std::int64_t>())
        return std::nullopt;
    JournalRecord::Decoded last = JournalRecord::decode(lastFile);
    ledger.snapshot = snapshotFromJson(mark.at("snapshot"));
    const TradeJournalToken& token = ledger.snapshot->token;
    // Ties the mark's snapshot to the last file: the token inside it must name this scope, this
    // revision and the digest just computed. The snapshot is not rebuilt from the events, so this
    // is what links its state to the records.
    if (last.digest != digest || last.record.scope != scope || last.record.revision != revision
        || ledger.snapshot->scope != scope || token.scopeKey != key || token.revision != revision
        || token.digest != digest)
        return std::nullopt;
    ledger.record = std::move(last.record);
    ledger.count = static_cast<std::int64_t>(revision);
    // These sets are taken from the mark, since gathering them from the files would mean decoding
    // every record.
    ledger.reservations = mark.at("reservations").get<std::set<std::string>>();
    ledger.operationIDs = mark.at("operationIDs").get<std::set<std::string>>();
    ledger.baselineOperationIDs = mark.at("baselineOperationIDs").get<std::set<std::string>>();
    // Holds the same key, revision and digest that the snapshot's token was just checked against.
    replay.head = { key, revision, digest };
    return replay;
}

void JournalReplayMarks::keep(const JournalReplay<JournalLedger>& replay, const TradeJournalScope& scope)
{
    const auto count = static_cast<std::uint64_t>(replay.ledger.count);
    // An unseen scope is inserted with 0, so its first mark comes at 256 records. After a mark at
    // 256, a count of 511 returns below and 512 writes. The snapshot test also guards write, which
    // dereferences it unchecked.
    std::uint64_t& marked = m_marked[scope.storageKey()];
    if (!replay.ledger.snapshot || count < marked + markInterval)
        return;
    // Once tried, a mark is not tried again before the next interval, also when it could not be written.
    marked = count;
    try {
        write(replay, scope);
    } catch (const std::exception&) {
        // A mark only saves time.
    }
}

void JournalReplayMarks::write(
    const JournalReplay<JournalLedger>& replay, const TradeJournalScope& scope) const
{
    const JournalLedger& ledger = replay.ledger;
    // The ledger's count is stored as "revision": records are numbered from 1 without gaps, so the
    // two are equal.
    const json mark { { "baselineOperationIDs", ledger.baselineOperationIDs },
        { "byteCount", ledger.byteCount }, { "chain", replay.digestChain },
        { "operationIDs", ledger.operationIDs }, { "reservations", ledger.reservations },
        { "revision", ledger.count }, { "scopeKey", scope.storageKey() },
        { "snapshot", snapshotJson(*ledger.snapshot) } };
    const std::vector<std::uint8_t> bytes = JournalFrame::encode(markMagic, mark);
    const std::optional<journalfiles::Descriptor> marks = journalfiles::openJournalRoot(m_root, true);
    // Checked before a file is created. A mark given up here still counts as tried in keep.
    if (bytes.size() > maximumMarkBytes || !marks)
        return;
    const std::string name = scope.directoryName();
    // The pending file lies in the same folder as the mark, so publishing it is a rename within
    // one directory.
    const std::string pending = ".pending-" + name;
    // What an interrupted write left is replaced.
    ::unlinkat(marks->get(), pending.c_str(), 0);
    const journalfiles::Descriptor file
        = journalfiles::createPending(marks->get(), pending, "create replay mark");
    // The order matters: write, sync, then rename. Renaming before the sync could leave the final
    // name on incomplete content after a crash; this way an earlier mark stays in place until the
    // new one is on disk.
    journalfiles::writeAll(bytes, file.get());
    journalfiles::syncFile(file.get(), "sync replay mark");
    journalfiles::renameReplacing(marks->get(), pending, name, "publish replay mark");
}

} // namespace pryltradestorage
