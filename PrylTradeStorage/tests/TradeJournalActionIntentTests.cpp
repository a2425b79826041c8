/*
 * Pins down how a pending ledger request is written into a player's trade journal and recovered
 * from it. `make` binds a mutation to the journal scope that owns it, and `fields` checks the
 * stored form, digest, action, operation id and scope against each other again, so a later change
 * to one of them is caught there. The tests take one mutation of each kind through that path,
 * damage a valid reserve one way at a time, and compare journal records with debts observed on the
 * ledger.
 */
#include "PrylTrade/ledger/ServiceLedgerTradeError.hpp"
#include "PrylTrade/tests/LedgerFixtures.hpp"
#include "PrylTradeStorage/tests/JournalTestFixtures.hpp"
#include "PrylTradeStorage/values/JournalCodec.hpp"
#include "PrylTradeStorage/values/TradeJournalActionCompletion.hpp"
#include "PrylTradeStorage/values/TradeJournalActionIntent.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

namespace lf = pryltrade::ledgerfixtures;
using pryltradestorage::TradeJournalAction;
using pryltradestorage::TradeJournalActionIntent;
using pryltradestorage::TradeJournalActionRecord;
using pryltradestorage::TradeJournalError;
using IntentMutation = pryltrade::ServiceLedgerTradeMutation;

// The journal of player "player-a", whose saves the ledger fixtures hold.
pryltradestorage::TradeJournalScope intentScope(const std::string& player = "player-a")
{
    // The player must be the one in the ledger fixtures: tests pass "player-c" to get a
    // well-formed scope that does not own the mutation.
    return pryltradestorage::TradeJournalScope::make("account-a", "https://trade.example.net", "/api/v3",
        player, std::string(pryltrade::ServiceLedgerTradeROMs::fireRed), std::string(32, '1'), "0000000a");
}

IntentMutation intentDeliver()
{
    return IntentMutation::Deliver { lf::debt(), std::vector<std::uint8_t>(131072, 0x3f),
        lf::operationID('4') };
}

IntentMutation intentReserve()
{
    auto quote = lf::quote();
    quote.preparationID = std::string(32, '7');
    return IntentMutation::Reserve { quote, lf::operationID('1'), std::nullopt };
}

IntentMutation intentAccept()
{
    // The recipient's side of the request: player-a accepts what player-b asked.
    auto request = lf::request();
    // Both pairs are swapped together, so each player keeps the record they give. Swapping from
    // and to alone would have player-a give player-b's record.
    std::swap(request.from, request.to);
    std::swap(request.fromGiven, request.toGiven);
    return IntentMutation::Accept { request, lf::operationID('2'), std::nullopt };
}

struct IntentKindCase {
    const char* name;
    std::function<IntentMutation()> mutation;
    TradeJournalAction action;
    std::size_t bodyKeys;
};

class IntentOfEachKind : public testing::TestWithParam<IntentKindCase> { };

TEST_P(IntentOfEachKind, RecordsTheStoredFormAndTheBodyDigest)
{
    const IntentMutation mutation = GetParam().mutation();
    const TradeJournalActionIntent intent = TradeJournalActionIntent::make(intentScope(), mutation);
    EXPECT_EQ(intent.action, GetParam().action);
    EXPECT_EQ(intent.operationID, mutation.operationID());
    EXPECT_EQ(intent.persistenceData, mutation.persistenceData());
    // The digest covers the canonical body, not the stored form. The next two checks show that
    // both that body and the mutation itself come back out of the intent.
    EXPECT_EQ(intent.requestDigest, pryltradestorage::JournalCodec::digest(mutation.canonicalBody()));
    EXPECT_EQ(intent.canonicalRequest(), mutation.canonicalBody());
    EXPECT_EQ(intent.recoveredMutation(), mutation);
    EXPECT_EQ(intent.fields().size(), GetParam().bodyKeys);
    EXPECT_EQ(pryltradestorage::actionIntentFromJson(pryltradestorage::toJson(intent)), intent);
}

INSTANTIATE_TEST_SUITE_P(Table, IntentOfEachKind,
    testing::Values(IntentKindCase { "reserve", intentReserve, TradeJournalAction::reserve, 17 },
        IntentKindCase { "accept", intentAccept, TradeJournalAction::accept, 8 },
        IntentKindCase { "cancel",
            [] {
                // The cancel names the requester's scope, which is the side player-a has in the
                // fixture's request before `intentAccept` swaps it.
                return IntentMutation(
                    IntentMutation::Cancel { lf::request(), lf::request().from.scope, lf::operationID('3') });
            },
            TradeJournalAction::cancel, 8 },
        IntentKindCase { "deliver", intentDeliver, TradeJournalAction::deliver, 11 },
        IntentKindCase { "collect",
            [] {
                return IntentMutation(
                    IntentMutation::Collect { lf::debt(), lf::deliveryReceipt(), lf::operationID('5') });
            },
            TradeJournalAction::collect, 9 },
        IntentKindCase { "abort", [] { return IntentMutation::abort(intentDeliver(), lf::operationID('6')); },
            TradeJournalAction::abort, 9 }),
    [](const testing::TestParamInfo<IntentKindCase>& info) { return info.param.name; });

struct IntentDamageCase {
    const char* name;
    std::function<void(TradeJournalActionIntent&)> change;
    bool codecError; // refused by the ledger codec rather than by the journal
};

class DamagedIntent : public testing::TestWithParam<IntentDamageCase> { };

TEST_P(DamagedIntent, FailsItsFieldsCheck)
{
    TradeJournalActionIntent intent = TradeJournalActionIntent::make(intentScope(), intentReserve());
    GetParam().change(intent);
    // The journal and the ledger codec throw different types. Each handler also checks the row's
    // flag, so a refusal from the wrong layer fails the test even though the input was refused.
    try {
        intent.fields();
        ADD_FAILURE() << "accepted";
    } catch (const TradeJournalError& error) {
        EXPECT_FALSE(GetParam().codecError);
        EXPECT_EQ(error.errorCase(), TradeJournalError::Case::invalidInput);
    } catch (const pryltrade::ServiceLedgerTradeError& error) {
        EXPECT_TRUE(GetParam().codecError);
        EXPECT_EQ(error.errorCase(), pryltrade::ServiceLedgerTradeError::Case::invalidRequest);
    }
}

// Each row changes one member and leaves the rest as `make` set them, so the members no longer
// agree or one is malformed. 196609 bytes is 192 KiB plus one, and that row expects the journal's
// own error rather than the codec's. The single space after the first byte is the one row the
// codec refuses.
INSTANTIATE_TEST_SUITE_P(Table, DamagedIntent,
    testing::Values(IntentDamageCase { "emptyStoredForm", [](auto& i) { i.persistenceData.clear(); }, false },
        IntentDamageCase {
            "oversizedStoredForm", [](auto& i) { i.persistenceData.resize(196609, ' '); }, false },
        IntentDamageCase { "storedFormWithSpace",
            [](auto& i) { i.persistenceData.insert(i.persistenceData.begin() + 1, ' '); }, true },
        IntentDamageCase { "upperCaseDigest",
            [](auto& i) {
                // Upper case leaves the hexadecimal value unchanged, so it is the spelling that is
                // refused. The cast to unsigned char is needed because std::toupper is undefined
                // for negative char values.
                for (char& c : i.requestDigest)
                    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            },
            false },
        IntentDamageCase { "otherAction", [](auto& i) { i.action = TradeJournalAction::accept; }, false },
        IntentDamageCase { "otherOperation", [](auto& i) { i.operationID = lf::operationID('9'); }, false },
        IntentDamageCase { "otherPlayersJournal", [](auto& i) { i.scope = intentScope("player-c"); }, false },
        IntentDamageCase { "otherAccountsJournal", [](auto& i) { i.scope.accountID = "account-c"; }, false },
        IntentDamageCase {
            "scopeNotInNormalForm", [](auto& i) { i.scope.origin = "HTTPS://trade.example.net"; }, false },
        IntentDamageCase { "storedFormOfAnotherMutation",
            [](auto& i) { i.persistenceData = intentDeliver().persistenceData(); }, false }),
    [](const testing::TestParamInfo<IntentDamageCase>& info) { return info.param.name; });

TEST(TradeJournalActionIntent, IsNotMadeForAMutationOfAnotherJournal)
{
    EXPECT_EQ(journaltests::journalErrorOf([] {
        TradeJournalActionIntent::make(intentScope("player-c"), intentReserve());
    }).errorCase(),
        TradeJournalError::Case::invalidInput);
}

TEST(TradeJournalActionIntent, MatchesTheDebtItsReserveOrAcceptAskedFor)
{
    const auto recordBytes = [](const pryltrade::PartyMon& record) {
        return std::vector<std::uint8_t>(record.bytes().begin(), record.bytes().end());
    };
    const auto quote = lf::quote();
    // The third member is what the journal's player receives and the fourth what they gave:
    // quote.incoming and quote.given here, request.fromGiven and request.toGiven for the accept
    // below, where player-a is on the `to` side.
    pryltradestorage::TradeJournalDebt debt { std::string(32, '0'), std::string(32, 'f'),
        recordBytes(quote.incoming), recordBytes(quote.given), 3, std::nullopt };
    const TradeJournalActionRecord reserve { TradeJournalActionIntent::make(intentScope(), intentReserve()),
        std::nullopt };
    EXPECT_TRUE(reserve.matchesObservedDebt(debt)); // a reserve does not compare the request id
    auto swapped = debt;
    std::swap(swapped.gave, swapped.incoming);
    EXPECT_FALSE(reserve.matchesObservedDebt(swapped));

    const TradeJournalActionRecord accept { TradeJournalActionIntent::make(intentScope(), intentAccept()),
        std::nullopt };
    // Kept in a named variable because `request` is a reference into it; a temporary would be gone
    // by the next statement.
    const IntentMutation acceptMutation = intentAccept();
    const auto& request = std::get<IntentMutation::Accept>(acceptMutation.value()).request;
    pryltradestorage::TradeJournalDebt accepted { request.requestID, std::string(32, 'f'),
        recordBytes(request.fromGiven), recordBytes(request.toGiven), 3, std::nullopt };
    EXPECT_TRUE(accept.matchesObservedDebt(accepted));
    // Both records still match, so the id alone causes the refusal: unlike a reserve, an accept is
    // tied to one request.
    accepted.requestID = std::string(32, '0');
    EXPECT_FALSE(accept.matchesObservedDebt(accepted));

    const TradeJournalActionRecord deliver { TradeJournalActionIntent::make(intentScope(), intentDeliver()),
        std::nullopt };
    // This debt matched the reserve above, so the refusal comes from the action: a deliver acts on
    // an existing debt and does not ask for one.
    EXPECT_FALSE(deliver.matchesObservedDebt(debt));
}

TEST(TradeJournalAction, HasTheLedgersSixTexts)
{
    for (const char* text : { "reserve", "accept", "cancel", "deliver", "collect", "abort" })
        EXPECT_EQ(pryltradestorage::rawValue(pryltradestorage::tradeJournalAction(text).value()), text);
    // The lookup is case-sensitive and answers an unknown text with an empty optional instead of
    // throwing.
    EXPECT_FALSE(pryltradestorage::tradeJournalAction("Reserve"));
}

} // namespace
