/*
 * Pins the stored texts of phases and release reasons, and the equality of snapshots. Each text
 * goes through the optional lookup, the JSON reader, the JSON writer and the raw value, which must
 * all agree on it. The equality tests copy one sample snapshot, alter a single field and expect
 * the copy to differ, so a field left out of the comparison shows up under its own name.
 */
#include "PrylTradeStorage/tests/JournalTestFixtures.hpp"
#include "PrylTradeStorage/values/TradeJournalSnapshot.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace {

using pryltradestorage::TradeJournalPhase;
using pryltradestorage::TradeJournalReleaseReason;
using pryltradestorage::TradeJournalSnapshot;
using pryltradestorage::TradeJournalToken;

// What a text should be read as. At most one of the two is set in the table, since no phase shares
// its text with a release reason.
struct SnapshotTextCase {
    std::string text;
    std::optional<TradeJournalPhase> phase;
    std::optional<TradeJournalReleaseReason> reason;
};

class SnapshotTextReading : public testing::TestWithParam<SnapshotTextCase> { };

// Sends the same text to both enumerations. "cancelled", for instance, must give a release reason
// and no phase, so phaseFromJson has to throw on it.
TEST_P(SnapshotTextReading, OnlyTheExactRawTextGivesACase)
{
    const SnapshotTextCase& item = GetParam();
    EXPECT_EQ(pryltradestorage::tradeJournalPhase(item.text), item.phase);
    EXPECT_EQ(pryltradestorage::tradeJournalReleaseReason(item.text), item.reason);
    // Reading and writing are checked against the same JSON string, so a stored value survives a
    // round trip unchanged.
    const nlohmann::json text = item.text;
    if (item.phase) {
        EXPECT_EQ(pryltradestorage::phaseFromJson(text), *item.phase);
        EXPECT_EQ(pryltradestorage::toJson(*item.phase), text);
        EXPECT_EQ(pryltradestorage::rawValue(*item.phase), item.text);
    } else {
        // The lookup answers an unknown text with nullopt, but the JSON reader throws a JSON
        // exception, the same kind the library throws for a value of the wrong type.
        EXPECT_THROW(pryltradestorage::phaseFromJson(text), nlohmann::json::exception);
    }
    if (item.reason) {
        EXPECT_EQ(pryltradestorage::releaseReasonFromJson(text), *item.reason);
        EXPECT_EQ(pryltradestorage::toJson(*item.reason), text);
        EXPECT_EQ(pryltradestorage::rawValue(*item.reason), item.text);
    } else {
        EXPECT_THROW(pryltradestorage::releaseReasonFromJson(text), nlohmann::json::exception);
    }
}

// The rows without a result are near misses: other case, an underscore, a leading space, the
// spelling with one "l". None may be trimmed, folded or corrected into a case. These texts are in
// stored records, so renaming one would make existing journals unreadable.
INSTANTIATE_TEST_SUITE_P(Texts, SnapshotTextReading,
    testing::Values(SnapshotTextCase { "reserved", TradeJournalPhase::reserved, std::nullopt },
        SnapshotTextCase { "requested", TradeJournalPhase::requested, std::nullopt },
        SnapshotTextCase { "committed", TradeJournalPhase::committed, std::nullopt },
        SnapshotTextCase { "deliveryPrepared", TradeJournalPhase::deliveryPrepared, std::nullopt },
        SnapshotTextCase { "delivered", TradeJournalPhase::delivered, std::nullopt },
        SnapshotTextCase { "synchronized", TradeJournalPhase::synchronized, std::nullopt },
        SnapshotTextCase { "collected", TradeJournalPhase::collected, std::nullopt },
        SnapshotTextCase { "released", TradeJournalPhase::released, std::nullopt },
        SnapshotTextCase { "cancelled", std::nullopt, TradeJournalReleaseReason::cancelled },
        SnapshotTextCase { "declined", std::nullopt, TradeJournalReleaseReason::declined },
        SnapshotTextCase { "expired", std::nullopt, TradeJournalReleaseReason::expired },
        SnapshotTextCase { "aborted", std::nullopt, TradeJournalReleaseReason::aborted },
        SnapshotTextCase { "DeliveryPrepared", std::nullopt, std::nullopt },
        SnapshotTextCase { "delivery_prepared", std::nullopt, std::nullopt },
        SnapshotTextCase { " reserved", std::nullopt, std::nullopt },
        SnapshotTextCase { "canceled", std::nullopt, std::nullopt },
        SnapshotTextCase { "", std::nullopt, std::nullopt }));

// A number or an object must be refused too, and not turned into text or into an enumerator by its
// position.
TEST(SnapshotTextReading, AJsonValueThatIsNoStringIsRefused)
{
    EXPECT_THROW(pryltradestorage::phaseFromJson(nlohmann::json(3)), nlohmann::json::exception);
    EXPECT_THROW(
        pryltradestorage::releaseReasonFromJson(nlohmann::json::object()), nlohmann::json::exception);
}

// A snapshot at revision 1. Fields not set here keep their defaults, and the phase and release
// reason rows rely on those defaults being other than the values they assign.
TradeJournalSnapshot sampleSnapshotOfTests()
{
    TradeJournalSnapshot snapshot;
    snapshot.scope = journaltests::sampleScope();
    snapshot.reservationID = "0F3C2A55-8E0B-4D6A-9C51-6B1F7E2D9A40";
    snapshot.intent = pryltradestorage::TradeJournalIntent::request("peer-2", 3);
    // The token repeats the scope's key and the reservation ID, as a consistent snapshot would.
    // The equality tests then change one side without the other.
    snapshot.token = { snapshot.scope.storageKey(), snapshot.reservationID, 1, std::string(64, 'a') };
    return snapshot;
}

struct SnapshotChange {
    const char* name;
    std::function<void(TradeJournalSnapshot&)> change;
};

class SnapshotEquality : public testing::TestWithParam<SnapshotChange> { };

// The copy is compared before the change as well; otherwise an equality that always answered false
// would pass.
TEST_P(SnapshotEquality, EveryChangedFieldMakesSnapshotsUnequal)
{
    const TradeJournalSnapshot original = sampleSnapshotOfTests();
    TradeJournalSnapshot changed = original;
    EXPECT_EQ(changed, original);
    GetParam().change(changed);
    EXPECT_NE(changed, original);
}

// Token parts are altered one by one, and as little as possible: the digest differs in the last of
// its 64 characters, the revision goes from 1 to 2. The scope row replaces the scope but leaves
// token.scopeKey alone, so the scope itself has to be compared.
INSTANTIATE_TEST_SUITE_P(Fields, SnapshotEquality,
    testing::Values(
        SnapshotChange { "tokenScopeKey", [](TradeJournalSnapshot& s) { s.token.scopeKey += "x"; } },
        SnapshotChange { "tokenReservation", [](TradeJournalSnapshot& s) { s.token.reservationID += "x"; } },
        SnapshotChange { "tokenRevision", [](TradeJournalSnapshot& s) { ++s.token.revision; } },
        SnapshotChange { "tokenDigest", [](TradeJournalSnapshot& s) { s.token.digest.back() = 'b'; } },
        SnapshotChange { "phase", [](TradeJournalSnapshot& s) { s.phase = TradeJournalPhase::requested; } },
        SnapshotChange { "requestID", [](TradeJournalSnapshot& s) { s.requestID = ""; } },
        SnapshotChange { "releaseReason",
            [](TradeJournalSnapshot& s) { s.releaseReason = TradeJournalReleaseReason::expired; } },
        SnapshotChange { "intent", [](TradeJournalSnapshot& s) { s.intent.wantSlot = 4; } },
        SnapshotChange {
            "scope", [](TradeJournalSnapshot& s) { s.scope = journaltests::sampleScope("other"); } }),
    [](const testing::TestParamInfo<SnapshotChange>& info) { return std::string(info.param.name); });

} // namespace
