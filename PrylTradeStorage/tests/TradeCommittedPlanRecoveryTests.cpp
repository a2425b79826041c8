#include "PrylTrade/tests/LedgerFixtures.hpp"
#include "PrylTradeStorage/tests/JournalTestFixtures.hpp"
#include "PrylTradeStorage/values/TradeCommittedPlanRecovery.hpp"
#include "PrylTradeStorage/values/TradeJournalSnapshot.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace {

namespace rlf = pryltrade::ledgerfixtures;
using pryltradestorage::TradeCommittedPlanRecovery;
using pryltradestorage::TradeJournalActionIntent;
using pryltradestorage::TradeJournalActionRecord;
using pryltradestorage::TradeJournalError;
using pryltradestorage::TradeJournalPhase;
using pryltradestorage::TradeJournalPlan;
using pryltradestorage::TradeJournalSnapshot;
using RecoveryMutation = pryltrade::ServiceLedgerTradeMutation;
using RecoveryBytes = std::vector<std::uint8_t>;

constexpr std::size_t recoverySlot = 1;
const std::string sealedToken = "0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0";
const std::string freshToken = "1A2B3C4D-5E6F-4071-8293-A4B5C6D7E8F9";

RecoveryBytes recoveryParty(const RecoveryBytes& second)
{
    RecoveryBytes party(600, 0);
    std::fill(party.begin(), party.begin() + 100, std::uint8_t { 0x11 });
    std::ranges::copy(second, party.begin() + recoverySlot * 100);
    std::fill(party.begin() + 200, party.begin() + 300, std::uint8_t { 0x33 });
    return party;
}

// The record received in slot 1: the incoming 0x44 record under another nickname.
RecoveryBytes receivedRecord()
{
    RecoveryBytes record(100, 0x44);
    std::fill(record.begin() + 8, record.begin() + 18, std::uint8_t { 0x80 });
    std::fill(record.begin() + 20, record.begin() + 27, std::uint8_t { 0xff });
    return record;
}

pryltradestorage::TradeServerSaveReceipt recoveryReceipt()
{
    return { journaltests::sampleScope(), std::string(64, 'a'), 5, 6, std::string(64, 'b'), 12,
        pryltradestorage::TradeServerSavePurpose::onlineCheckpoint, std::string(32, 'c'), std::nullopt };
}

TradeJournalPlan sealedPlan()
{
    const auto scope = journaltests::sampleScope();
    return { { recoveryParty(RecoveryBytes(100, 0x22)), 3 }, { recoveryParty(receivedRecord()), 3 },
        receivedRecord(), recoverySlot, sealedToken, 7, scope.romSHA1, scope.lineage, std::string(32, 'f'),
        std::nullopt };
}

TradeJournalPlan freshPlan()
{
    TradeJournalPlan plan = sealedPlan();
    plan.cartridgeToken = freshToken;
    plan.nativeGeneration = 2;
    return plan;
}

// A committed trade whose plan was sealed on an earlier load.
TradeJournalSnapshot preparedSnapshot()
{
    TradeJournalSnapshot snapshot;
    snapshot.scope = journaltests::sampleScope();
    snapshot.baseline.rawImageDigest = std::string(64, '3');
    snapshot.baseline.party = sealedPlan().preimage;
    snapshot.baseline.serverSave = recoveryReceipt();
    snapshot.phase = TradeJournalPhase::deliveryPrepared;
    snapshot.debt = pryltradestorage::TradeJournalDebt { std::string(32, 'e'), std::string(32, 'f'),
        RecoveryBytes(100, 0x44), RecoveryBytes(100, 0x22), 9, std::nullopt };
    snapshot.plan = sealedPlan();
    return snapshot;
}

TradeCommittedPlanRecovery freshRecovery()
{
    return TradeCommittedPlanRecovery::make(
        std::string(32, 'e'), std::string(32, 'f'), recoveryReceipt(), freshToken, 2);
}

// Journaled mutations of the ledger fixtures' player-a.
pryltradestorage::TradeJournalScope recoveryActionScope()
{
    return pryltradestorage::TradeJournalScope::make("account-a", "https://trade.example.net", "/api/v3",
        "player-a", std::string(pryltrade::ServiceLedgerTradeROMs::fireRed), std::string(32, '1'),
        "0000000a");
}

RecoveryMutation recoveryReserve()
{
    return RecoveryMutation::Reserve { rlf::quote(), rlf::operationID('1'), std::nullopt };
}

RecoveryMutation recoveryCancel()
{
    return RecoveryMutation::Cancel { rlf::request(), rlf::request().from.scope, rlf::operationID('3') };
}

RecoveryMutation recoveryDeliver()
{
    return RecoveryMutation::Deliver { rlf::debt(), RecoveryBytes(131072, 0x5c), rlf::operationID('4') };
}

TradeJournalActionRecord recoveryRecord(const RecoveryMutation& mutation, bool answered)
{
    TradeJournalActionRecord record { TradeJournalActionIntent::make(recoveryActionScope(), mutation),
        std::nullopt };
    if (answered)
        record.completion = { record.intent.scope, record.intent.action, record.intent.operationID,
            record.intent.requestDigest,
            { pryltradestorage::TradeJournalActionOutcome::Reserved { std::string(32, 'e') } } };
    return record;
}

// An answered abort of `target`, proving that it did not happen.
TradeJournalActionRecord abortProofOf(const RecoveryMutation& target)
{
    TradeJournalActionRecord record
        = recoveryRecord(RecoveryMutation::abort(target, rlf::operationID('6')), false);
    record.completion
        = { record.intent.scope, record.intent.action, record.intent.operationID, record.intent.requestDigest,
              { pryltradestorage::TradeJournalActionOutcome::Aborted {
                  target.operationID(), std::string(64, '0') } } };
    return record;
}

using RecoveryChange
    = std::function<void(TradeJournalSnapshot&, TradeJournalPlan&, TradeCommittedPlanRecovery&)>;

struct RecoveryCase {
    const char* name;
    RecoveryChange change;
    bool admitted;
};

// The journal after the sealed plan's save was delivered on this device, with `actions`.
RecoveryChange recoveryAfterLocalDelivery(std::vector<TradeJournalActionRecord> actions)
{
    return [actions = std::move(actions)](auto& prior, auto&, auto&) {
        prior.phase = TradeJournalPhase::delivered;
        prior.deliveredSave = pryltradestorage::TradeDeliveredSaveReceipt {};
        prior.actions = actions;
    };
}

class CommittedPlanRecoveryCheck : public testing::TestWithParam<RecoveryCase> { };

TEST_P(CommittedPlanRecoveryCheck, ReplacesTheSealedPlanOnlyForAnotherLoadOfTheSameTrade)
{
    TradeJournalSnapshot prior = preparedSnapshot();
    TradeJournalPlan plan = freshPlan();
    TradeCommittedPlanRecovery recovery = freshRecovery();
    GetParam().change(prior, plan, recovery);
    if (GetParam().admitted) {
        EXPECT_NO_THROW(recovery.validate(plan, prior));
        return;
    }
    EXPECT_EQ(journaltests::journalErrorOf([&] { recovery.validate(plan, prior); }).errorCase(),
        TradeJournalError::Case::invalidTransition);
}

INSTANTIATE_TEST_SUITE_P(Table, CommittedPlanRecoveryCheck,
    testing::Values(RecoveryCase { "freshLoad", [](auto&, auto&, auto&) {}, true },
        RecoveryCase { "sameLoad",
            [](auto&, auto& plan, auto& recovery) {
                plan.cartridgeToken = recovery.cartridgeToken = sealedToken;
                plan.nativeGeneration = recovery.nativeGeneration = 7;
            },
            false },
        RecoveryCase { "sameTokenNewGeneration",
            [](auto&, auto& plan, auto& recovery) {
                plan.cartridgeToken = recovery.cartridgeToken = sealedToken;
            },
            true },
        RecoveryCase { "newTokenSameGeneration",
            [](auto&, auto& plan, auto& recovery) { plan.nativeGeneration = recovery.nativeGeneration = 7; },
            true },
        RecoveryCase { "generationZeroReadFromARecord",
            [](auto&, auto& plan, auto& recovery) { plan.nativeGeneration = recovery.nativeGeneration = 0; },
            false },
        RecoveryCase { "planForAnotherToken",
            [](auto&, auto& plan, auto&) { plan.cartridgeToken = sealedToken; }, false },
        RecoveryCase { "stillCommitted",
            [](auto& prior, auto&, auto&) {
                prior.phase = TradeJournalPhase::committed;
                prior.plan.reset();
            },
            false },
        RecoveryCase { "alreadyDelivered",
            [](auto& prior, auto&, auto&) {
                prior.deliveredSave = pryltradestorage::TradeDeliveredSaveReceipt {};
            },
            false },
        RecoveryCase { "deliveredWithoutADeliver", recoveryAfterLocalDelivery({}), true },
        RecoveryCase { "deliveredWithAnAbortedDeliver",
            recoveryAfterLocalDelivery(
                { recoveryRecord(recoveryDeliver(), false), abortProofOf(recoveryDeliver()) }),
            true },
        RecoveryCase { "deliveredWithAnUnansweredDeliver",
            recoveryAfterLocalDelivery({ recoveryRecord(recoveryDeliver(), false) }), false },
        RecoveryCase { "deliveredAndSynchronized",
            [](auto& prior, auto& plan, auto& recovery) {
                recoveryAfterLocalDelivery({})(prior, plan, recovery);
                prior.deliveredServerSave = recoveryReceipt();
            },
            false },
        RecoveryCase { "anotherTrade",
            [](auto& prior, auto&, auto&) { prior.debt->tradeID = std::string(32, 'd'); }, false },
        RecoveryCase { "anotherBaseline",
            [](auto&, auto&, auto& recovery) { recovery.baseline.saveCounter = 13; }, false },
        RecoveryCase { "anotherSlot", [](auto&, auto& plan, auto&) { plan.slot = 2; }, false },
        RecoveryCase {
            "anotherReceivedRecord", [](auto&, auto& plan, auto&) { plan.received[30] ^= 1; }, false },
        RecoveryCase { "unansweredDeliver",
            [](auto& prior, auto&, auto&) { prior.actions = { recoveryRecord(recoveryDeliver(), false) }; },
            false },
        RecoveryCase { "answeredReserve",
            [](auto& prior, auto&, auto&) { prior.actions = { recoveryRecord(recoveryReserve(), true) }; },
            true },
        RecoveryCase { "unansweredReserve",
            [](auto& prior, auto&, auto&) { prior.actions = { recoveryRecord(recoveryReserve(), false) }; },
            false },
        RecoveryCase { "unansweredCancelWithAbortProof",
            [](auto& prior, auto&, auto&) {
                prior.actions = { recoveryRecord(recoveryCancel(), false), abortProofOf(recoveryCancel()) };
            },
            true },
        RecoveryCase { "unansweredAbortOfAnsweredTarget",
            [](auto& prior, auto&, auto&) {
                prior.actions = { recoveryRecord(recoveryReserve(), true),
                    recoveryRecord(
                        RecoveryMutation::abort(recoveryReserve(), rlf::operationID('6')), false) };
            },
            true }),
    [](const testing::TestParamInfo<RecoveryCase>& info) { return std::string(info.param.name); });

TEST(CommittedPlanRecoveryCheck, TheFreshPlansOwnRefusalPassesThrough)
{
    TradeJournalPlan plan = freshPlan();
    TradeJournalSnapshot prior = preparedSnapshot();
    plan.tradeID = std::string(32, 'd');
    EXPECT_EQ(journaltests::journalErrorOf([&] { freshRecovery().validate(plan, prior); }).errorCase(),
        TradeJournalError::Case::invalidInput);
}

struct RecoveryInputCase {
    const char* name;
    std::string requestID;
    std::uint64_t nativeGeneration;
};

class CommittedPlanRecoveryInput : public testing::TestWithParam<RecoveryInputCase> { };

TEST_P(CommittedPlanRecoveryInput, RefusesMalformedIdsAndGenerationZero)
{
    EXPECT_EQ(journaltests::journalErrorOf([&] {
        TradeCommittedPlanRecovery::make(GetParam().requestID, std::string(32, 'f'), recoveryReceipt(),
            freshToken, GetParam().nativeGeneration);
    }).errorCase(),
        TradeJournalError::Case::invalidInput);
}

INSTANTIATE_TEST_SUITE_P(Table, CommittedPlanRecoveryInput,
    testing::Values(RecoveryInputCase { "upperCaseRequest", std::string(32, 'E'), 2 },
        RecoveryInputCase { "shortRequest", std::string(31, 'e'), 2 },
        RecoveryInputCase { "longRequest", std::string(33, 'e'), 2 },
        RecoveryInputCase { "generationZero", std::string(32, 'e'), 0 }),
    [](const testing::TestParamInfo<RecoveryInputCase>& info) { return std::string(info.param.name); });

TEST(CommittedPlanRecoveryJson, ReadsBackWhatItWritesAndRefusesAnotherTokenForm)
{
    const TradeCommittedPlanRecovery recovery = freshRecovery();
    nlohmann::json form = pryltradestorage::toJson(recovery);
    EXPECT_EQ(pryltradestorage::recoveryFromJson(form), recovery);
    form["cartridgeToken"] = "1a2b3c4d-5e6f-4071-8293-a4b5c6d7e8f9";
    EXPECT_THROW(pryltradestorage::recoveryFromJson(form), nlohmann::json::exception);
}

} // namespace
