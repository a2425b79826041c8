#include "PrylTrade/ledger/ServiceLedgerTradeFields.hpp"
#include "PrylTrade/tests/LedgerFixtures.hpp"
#include "PrylTradeStorage/tests/JournalTestFixtures.hpp"
#include "PrylTradeStorage/values/JournalCodec.hpp"
#include "PrylTradeStorage/values/TradeHeadReconciliation.hpp"
#include "PrylTradeStorage/values/TradeJournalActionCompletion.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

namespace clf = pryltrade::ledgerfixtures;
using pryltradestorage::TradeJournalActionCompletion;
using pryltradestorage::TradeJournalActionIntent;
using pryltradestorage::TradeJournalError;
using CompletionMutation = pryltrade::ServiceLedgerTradeMutation;
using Outcome = pryltradestorage::TradeJournalActionOutcome;

pryltradestorage::TradeJournalScope completionScope()
{
    return pryltradestorage::TradeJournalScope::make("account-a", "https://trade.example.net", "/api/v3",
        "player-a", std::string(pryltrade::ServiceLedgerTradeROMs::fireRed), std::string(32, '1'),
        "0000000a");
}

const std::vector<std::uint8_t> deliveredImage(131072, 0x5c);

TradeJournalActionIntent intentOf(const CompletionMutation& mutation)
{
    return TradeJournalActionIntent::make(completionScope(), mutation);
}

TradeJournalActionIntent deliverIntent()
{
    return intentOf(CompletionMutation::Deliver { clf::debt(), deliveredImage, clf::operationID('4') });
}

// The service's receipt for the delivered image, as the journal holds it.
pryltradestorage::TradeServerSaveReceipt deliveredServerReceipt()
{
    return { completionScope(), pryltradestorage::JournalCodec::digest(deliveredImage), 6, 7,
        std::string(64, 'a'), 41, pryltradestorage::TradeServerSavePurpose::tradeDelivery,
        clf::operationID('4'), std::string(32, 'f') };
}

TradeJournalActionIntent cancelIntent()
{
    return intentOf(
        CompletionMutation::Cancel { clf::request(), clf::request().from.scope, clf::operationID('3') });
}

TradeJournalActionIntent abortIntent()
{
    return intentOf(CompletionMutation::abort(
        CompletionMutation::Deliver { clf::debt(), deliveredImage, clf::operationID('4') },
        clf::operationID('6')));
}

struct CompletionCase {
    const char* name;
    std::function<TradeJournalActionIntent()> intent;
    std::function<Outcome()> outcome;
    bool valid;
};

class CompletionCheck : public testing::TestWithParam<CompletionCase> { };

TEST_P(CompletionCheck, AcceptsOnlyTheAnswerToItsIntent)
{
    const TradeJournalActionIntent intent = GetParam().intent();
    const Outcome outcome = GetParam().outcome();
    if (GetParam().valid) {
        const auto completion = TradeJournalActionCompletion::make(intent, outcome);
        EXPECT_EQ(pryltradestorage::completionFromJson(pryltradestorage::toJson(completion)), completion);
        return;
    }
    EXPECT_EQ(journaltests::journalErrorOf([&] {
        TradeJournalActionCompletion::make(intent, outcome);
    }).errorCase(),
        TradeJournalError::Case::invalidInput);
}

template <typename Change> std::function<Outcome()> deliveredWith(Change change)
{
    return [=] {
        auto receipt = deliveredServerReceipt();
        change(receipt);
        return Outcome { Outcome::Delivered { receipt } };
    };
}

const std::function<TradeJournalActionIntent()> reserveIntent = [] {
    return intentOf(CompletionMutation::Reserve { clf::quote(), clf::operationID('1'), std::nullopt });
};

INSTANTIATE_TEST_SUITE_P(Table, CompletionCheck,
    testing::Values(CompletionCase { "reserved", reserveIntent,
                        [] { return Outcome { Outcome::Reserved { std::string(32, 'b') } }; }, true },
        CompletionCase { "reservedUpperCase", reserveIntent,
            [] { return Outcome { Outcome::Reserved { std::string(32, 'B') } }; }, false },
        CompletionCase { "reservedShort", reserveIntent,
            [] { return Outcome { Outcome::Reserved { std::string(31, 'b') } }; }, false },
        CompletionCase { "reserveAnsweredAsCancelled", reserveIntent,
            [] { return Outcome { Outcome::Cancelled { std::string(32, 'b') } }; }, false },
        CompletionCase { "cancelled", cancelIntent,
            [] { return Outcome { Outcome::Cancelled { std::string(32, 'e') } }; }, true },
        CompletionCase { "cancelledOtherRequest", cancelIntent,
            [] { return Outcome { Outcome::Cancelled { std::string(32, 'd') } }; }, false },
        CompletionCase { "delivered", deliverIntent, deliveredWith([](auto&) {}), true },
        CompletionCase { "deliveredCheckpoint", deliverIntent, deliveredWith([](auto& r) {
                            r.purpose = pryltradestorage::TradeServerSavePurpose::onlineCheckpoint;
                            r.tradeID.reset();
                        }),
            false },
        CompletionCase { "deliveredOtherTransaction", deliverIntent,
            deliveredWith([](auto& r) { r.transactionID = clf::operationID('9'); }), false },
        CompletionCase { "deliveredOtherTrade", deliverIntent,
            deliveredWith([](auto& r) { r.tradeID = std::string(32, '0'); }), false },
        CompletionCase { "deliveredOtherBase", deliverIntent, deliveredWith([](auto& r) {
                            r.previousRevision = 7;
                            r.acceptedRevision = 8;
                        }),
            false },
        CompletionCase { "deliveredOtherBaseDigest", deliverIntent,
            deliveredWith([](auto& r) { r.baseDigest = std::string(64, 'b'); }), false },
        CompletionCase { "deliveredOtherImage", deliverIntent,
            deliveredWith([](auto& r) { r.rawImageDigest = std::string(64, 'c'); }), false },
        CompletionCase { "aborted", abortIntent,
            [] {
                const CompletionMutation original
                    = CompletionMutation::Deliver { clf::debt(), deliveredImage, clf::operationID('4') };
                return Outcome { Outcome::Aborted { clf::operationID('4'),
                    pryltradestorage::JournalCodec::digest(original.canonicalBody()) } };
            },
            true },
        CompletionCase { "abortedOtherDigest", abortIntent,
            [] {
                return Outcome { Outcome::Aborted { clf::operationID('4'), std::string(64, '0') } };
            },
            false }),
    [](const testing::TestParamInfo<CompletionCase>& info) { return info.param.name; });

TEST(TradeJournalActionCompletion, IsBoundToTheIdentityOfItsIntent)
{
    const auto intent = cancelIntent();
    const auto completion
        = TradeJournalActionCompletion::make(intent, Outcome { Outcome::Cancelled { std::string(32, 'e') } });
    const std::vector<std::function<void(TradeJournalActionCompletion&)>> changes {
        [](auto& c) { c.scope.pathPrefix = "/api/v4"; },
        [](auto& c) { c.action = pryltradestorage::TradeJournalAction::accept; },
        [](auto& c) { c.operationID = clf::operationID('8'); },
        [](auto& c) { c.requestDigest = std::string(64, '0'); },
    };
    for (const auto& change : changes) {
        auto changed = completion;
        change(changed);
        EXPECT_EQ(journaltests::journalErrorOf([&] { changed.validate(intent); }).errorCase(),
            TradeJournalError::Case::invalidInput);
    }
    // Checked against another intent of the same scope, it fails on the differing identity.
    EXPECT_EQ(journaltests::journalErrorOf([&] { completion.validate(deliverIntent()); }).errorCase(),
        TradeJournalError::Case::invalidInput);
}

TEST(TradeJournalActionOutcome, ReadsExactlyOneCaseKey)
{
    const nlohmann::json delivered
        = pryltradestorage::toJson(Outcome { Outcome::Delivered { deliveredServerReceipt() } });
    EXPECT_TRUE(delivered.at("delivered").contains("_0"));
    EXPECT_EQ(pryltradestorage::outcomeFromJson(delivered),
        Outcome { Outcome::Delivered { deliveredServerReceipt() } });
    // A member the writer never writes is refused with the case key, as in the case's own members.
    nlohmann::json extra = pryltradestorage::toJson(Outcome { Outcome::Reserved { std::string(32, 'b') } });
    extra["unknown"] = 1;
    EXPECT_THROW(pryltradestorage::outcomeFromJson(extra), nlohmann::json::type_error);
    extra.erase("unknown");
    extra["reserved"]["unknown"] = 1;
    EXPECT_THROW(pryltradestorage::outcomeFromJson(extra), nlohmann::json::type_error);
    for (const nlohmann::json& broken : { nlohmann::json::object(),
             nlohmann::json {
                 { "reserved", { { "requestID", "x" } } }, { "cancelled", { { "requestID", "x" } } } } }) {
        try {
            pryltradestorage::outcomeFromJson(broken);
            ADD_FAILURE() << broken.dump();
        } catch (const nlohmann::json::type_error& error) {
            EXPECT_NE(std::string(error.what()).find("Invalid number of keys found, expected one."),
                std::string::npos);
        }
    }
    auto otherCounter = deliveredServerReceipt();
    otherCounter.saveCounter += 1;
    EXPECT_NE(Outcome { Outcome::Delivered { otherCounter } },
        Outcome { Outcome::Delivered { deliveredServerReceipt() } });
}

} // namespace

namespace {

TEST(TradeHeadReconciliation, ReadsBackEachKindUnderItsOwnKey)
{
    const auto completion = TradeJournalActionCompletion::make(
        cancelIntent(), Outcome { Outcome::Cancelled { std::string(32, 'e') } });
    const pryltradestorage::TradeCancelledHeadReconciliation cancelled { completion, deliveredServerReceipt(),
        "0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0" };
    const nlohmann::json json = pryltradestorage::toJson(cancelled);
    EXPECT_TRUE(json.contains("cancellation"));
    EXPECT_EQ(pryltradestorage::cancelledReconciliationFromJson(json), cancelled);
    EXPECT_THROW(pryltradestorage::collectedReconciliationFromJson(json), nlohmann::json::exception);

    const pryltradestorage::TradeCollectedHeadReconciliation collected { completion, deliveredServerReceipt(),
        cancelled.reconciliationID };
    EXPECT_EQ(
        pryltradestorage::collectedReconciliationFromJson(pryltradestorage::toJson(collected)), collected);
    const pryltradestorage::TradeAbortedHeadReconciliation aborted { completion, deliveredServerReceipt(),
        cancelled.reconciliationID };
    EXPECT_EQ(pryltradestorage::abortedReconciliationFromJson(pryltradestorage::toJson(aborted)), aborted);

    auto otherID = cancelled;
    otherID.reconciliationID = "0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F1";
    EXPECT_NE(otherID, cancelled);
    const std::vector<std::function<void(nlohmann::json&)>> breaks {
        [](auto& o) { o.erase("reconciliationID"); },
        [](auto& o) { o["cancellation"] = "x"; },
        [](auto& o) { o["currentServerHead"] = 1; },
        [](auto& o) { o["reconciliationID"] = "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0"; },
    };
    for (const auto& change : breaks) {
        nlohmann::json broken = json;
        change(broken);
        EXPECT_THROW(pryltradestorage::cancelledReconciliationFromJson(broken), nlohmann::json::exception)
            << broken.dump();
    }
}

} // namespace
