/*
 * Folds the revision files of one journal, in order, into a running state. Each record passes the
 * scope check, the check for repeated ids and the transition on the latest snapshot before add
 * takes it in. The sets of ids span the whole journal, whereas the snapshot follows the latest
 * trade.
 */
#include "PrylTradeStorage/trade/JournalLedger.hpp"

#include "PrylTradeStorage/disk/JournalDisk.hpp"
#include "PrylTradeStorage/values/TradeJournalError.hpp"

namespace pryltradestorage {
namespace {

[[noreturn]] void refuseLedger()
{
    throw TradeJournalError(TradeJournalError::Case::corruptJournal);
}

// The id and baseline of a reservation event; none for every other event.
const TradeJournalBaseline* reservationOf(const JournalEvent& event, std::string& reservationID)
{
    return std::visit(
        [&](const auto& value) -> const TradeJournalBaseline* {
            // Picks the cases by their having a reservationID member: the four reserved ones and
            // the two adopted ones. A new case with that member needs a baseline too. The pointer
            // returned points into the event and lives no longer than it.
            if constexpr (requires { value.reservationID; }) {
                reservationID = value.reservationID;
                return &value.baseline;
            }
            return nullptr;
        },
        event.value);
}

} // namespace

void JournalLedger::include(std::span<const std::uint8_t> file, const TradeJournalScope& scope,
    const std::optional<std::string>& reservationID)
{
    include(decode(file), file.size(), scope, reservationID);
}

void JournalLedger::include(Decoded decoded, std::size_t fileBytes, const TradeJournalScope& scope,
    const std::optional<std::string>& reservationID)
{
    const JournalRecord& next = decoded.record;
    if (next.scope != scope)
        throw TradeJournalError(TradeJournalError::Case::wrongScope);

    std::string reserved;
    if (reservationOf(next.event, reserved)) {
        if (reservations.contains(reserved))
            refuseLedger();
    } else if (const auto* prepared = std::get_if<JournalEvent::ActionPrepared>(&next.event.value)) {
        // An action's operation id must be new against both sets: earlier actions and the
        // server-save transactions of the baselines.
        if (baselineOperationIDs.contains(prepared->intent.operationID)
            || operationIDs.contains(prepared->intent.operationID))
            refuseLedger();
    }

    std::optional<TradeJournalSnapshot> after;
    try {
        // The snapshot is moved into the transition, so after a throw the member still counts as
        // present but its content is gone.
        after = next.applying(std::move(snapshot), decoded.digest);
    } catch (const std::exception& error) {
        if (isCodeFault(error))
            throw;
        refuseLedger();
    }
    add(std::move(decoded.record), std::move(*after), fileBytes, reservationID);
    // Checked after the record is counted: a journal of exactly maximumRecords passes and the
    // record after it is refused.
    if (count > static_cast<std::int64_t>(JournalDisk::maximumRecords)
        || byteCount > static_cast<std::int64_t>(JournalDisk::maximumLedgerBytes))
        refuseLedger();
}

void JournalLedger::add(JournalRecord next, TradeJournalSnapshot after, std::size_t fileBytes,
    const std::optional<std::string>& reservationID)
{
    std::string reserved;
    if (const TradeJournalBaseline* baseline = reservationOf(next.event, reserved)) {
        // The baseline pointer looks into next, so its id must be copied before next is moved
        // below.
        reservations.insert(reserved);
        baselineOperationIDs.insert(baseline->serverSave.transactionID);
    } else if (const auto* prepared = std::get_if<JournalEvent::ActionPrepared>(&next.event.value)) {
        operationIDs.insert(prepared->intent.operationID);
    }
    snapshot = std::move(after);
    record = std::move(next);
    count += 1;
    byteCount += static_cast<std::int64_t>(fileBytes);
    // Compares the snapshot's reservation, since most events carry no reservation id. Once a later
    // reservation starts, the comparison fails and selected keeps the last state of the one asked
    // for.
    if (reservationID && *reservationID == snapshot->reservationID)
        selected = snapshot;
}

std::optional<std::string> JournalLedger::lastDigest() const
{
    if (!snapshot)
        return std::nullopt;
    return snapshot->token.digest;
}

std::optional<TradeJournalSnapshot> JournalLedger::openTrade() const
{
    if (!snapshot || snapshot->phase == TradeJournalPhase::collected
        || snapshot->phase == TradeJournalPhase::released)
        return std::nullopt;
    return snapshot;
}

TradeJournalScope JournalLedger::firstRecordScope(std::span<const std::uint8_t> file)
{
    const JournalRecord::Decoded decoded = JournalRecord::decode(file);
    // Called for its errors alone: with no prior snapshot it throws for a record that cannot start
    // a journal. Unlike in include, those errors are not turned into corruptJournal here.
    decoded.record.applying(std::nullopt, decoded.digest);
    return decoded.record.scope;
}

} // namespace pryltradestorage
