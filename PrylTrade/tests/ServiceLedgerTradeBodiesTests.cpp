/*
 * Checks the exact request bytes the trade codec writes for each action, and the requests it
 * refuses to write. Expected bodies are spelled out as text with their members in byte order, so a
 * change in order, spacing or naming fails a test. The first table pairs actions with bodies; the
 * second pairs a sending player with an action that must end in invalidRequest. A separate test
 * covers the body sent when a side reports itself ready.
 */
#include "PrylTrade/ledger/ServiceLedgerTradeAction.hpp"
#include "PrylTrade/ledger/ServiceLedgerTradeError.hpp"
#include "PrylTrade/tests/LedgerFixtures.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

namespace lf = pryltrade::ledgerfixtures;
using pryltrade::ServiceLedgerTradeAction;
using pryltrade::ServiceLedgerTradeError;
using Action = ServiceLedgerTradeAction;

const std::string fireRed(pryltrade::ServiceLedgerTradeROMs::fireRed);

// A body of player a's scope: the other members go between the scope members where byte order puts them.
std::string scopeBody(const std::string& beforeCampaign, const std::string& beforeLineage,
    const std::string& beforePlayer, const std::string& beforeRom, const std::string& afterRom = "")
{
    // Scope keys sort as account, campaign, lineage, player, rom, and each argument fills one gap:
    // action goes before campaign, digest before lineage, peer before player, revision before rom,
    // and slot or trade after it. The first four fragments must end with a comma and afterRom must
    // begin with one; an empty fragment leaves the body well formed.
    return R"({"account":"account-a",)" + beforeCampaign + R"("campaign":")" + std::string(32, '1') + R"(",)"
        + beforeLineage + R"("lineage":"0000000a",)" + beforePlayer + R"("player":"player-a",)" + beforeRom
        + R"("rom":")" + fireRed + "\"" + afterRom + "}";
}

struct BodyCase {
    const char* name;
    // Called inside the test body, so an exception while building the action is reported against
    // its own case.
    std::function<Action()> action;
    std::string bytes;
};

class LedgerRequestBody : public testing::TestWithParam<BodyCase> { };

TEST_P(LedgerRequestBody, IsTheCanonicalBytes)
{
    // Encoded for player-a, the player that scopeBody writes; comparing whole strings also catches
    // an extra or missing member.
    const auto body = pryltrade::ServiceLedgerTradeCodec::encode(GetParam().action(), "player-a");
    EXPECT_EQ(std::string(body.begin(), body.end()), GetParam().bytes);
}

// The digest expected in bodies made from lf::checkpoint("a", 6, 'a'); the two have to agree.
const std::string digestA(64, 'a');
const std::string preparationID(32, '7');

// Has to equal the trade that lf::debt() names, since the begin_recovery bodies are expected to
// carry it.
const std::string tradeID(32, 'f');

// Work and poll carry no scope, so their bodies hold the action alone. The remaining bodies name
// the scope and add just what identifies the request: a quote adds digest, revision, peer and both
// slots, while a recover adds only the trade.
INSTANTIATE_TEST_SUITE_P(Actions, LedgerRequestBody,
    testing::Values(BodyCase { "work", [] { return Action { Action::Work {} }; }, R"({"action":"work"})" },
        BodyCase { "poll", [] { return Action { Action::Preparation {} }; }, R"({"action":"preparation"})" },
        BodyCase { "quote",
            [] {
                return Action { Action::Quote {
                    lf::checkpoint("a", 6, 'a'), "player-b", 2, 4, std::nullopt } };
            },
            scopeBody(R"("action":"quote",)", R"("digest":")" + digestA + R"(",)",
                R"("peer":"player-b","peer_slot":4,)", R"("revision":6,)", R"(,"slot":2)") },
        BodyCase { "quoteOfPreparation",
            [] {
                // With a preparation given, its member sorts between player and revision; without
                // one, as in the case above, the member is left out rather than written as null.
                return Action { Action::Quote {
                    lf::checkpoint("a", 6, 'a'), "player-b", 0, 5, preparationID } };
            },
            scopeBody(R"("action":"quote",)", R"("digest":")" + digestA + R"(",)",
                R"("peer":"player-b","peer_slot":5,)",
                R"("preparation":")" + preparationID + R"(","revision":6,)", R"(,"slot":0)") },
        BodyCase { "recover",
            [] {
                return Action { Action::Recover { lf::checkpoint("a", 6, 'a').scope, tradeID } };
            },
            scopeBody(R"("action":"recover",)", "", "", "", R"(,"trade":")" + tradeID + "\"") },
        BodyCase { "beginRecoveryCommitted",
            [] {
                // The stage is not written to the body. It decides which receipt is acceptable:
                // here the checkpoint at revision 6, whose digest and revision are sent.
                return Action { Action::BeginRecovery { lf::debt(),
                    pryltrade::ServiceLedgerTradeStage::committed, lf::checkpoint("a", 6, 'a') } };
            },
            scopeBody(R"("action":"begin_recovery",)", R"("digest":")" + digestA + R"(",)", "",
                R"("revision":6,)", R"(,"trade":")" + tradeID + "\"") },
        BodyCase { "beginRecoveryDeliveredNamesTheAcceptedReceipt",
            [] {
                // For the delivered stage the accepted receipt is the delivery's, so the body
                // moves to revision 7 and the digest of 'd' characters.
                return Action { Action::BeginRecovery {
                    lf::debt(), pryltrade::ServiceLedgerTradeStage::delivered, lf::deliveryReceipt() } };
            },
            scopeBody(R"("action":"begin_recovery",)", R"("digest":")" + std::string(64, 'd') + R"(",)", "",
                R"("revision":7,)", R"(,"trade":")" + tradeID + "\"") },
        BodyCase { "operationOfAnAbortNamesTheAbort",
            [] {
                // The reservation and its abort have different operation IDs, '1' and '2', so the
                // expected body shows which of them is sent.
                const pryltrade::ServiceLedgerTradeMutation reserve
                    = pryltrade::ServiceLedgerTradeMutation::Reserve { lf::quote(), lf::operationID('1'),
                          std::nullopt };
                return Action { Action::Operation {
                    pryltrade::ServiceLedgerTradeMutation::abort(reserve, lf::operationID('2')) } };
            },
            scopeBody(
                R"("action":"operation",)", "", R"("operation":")" + lf::operationID('2') + R"(",)", "") },
        BodyCase { "inspectPreparation",
            [] {
                // Uses the same action word as the poll case, "preparation"; the scope and the
                // preparation ID tell the two bodies apart.
                return Action { Action::InspectPreparation {
                    lf::checkpoint("a", 6, 'a').scope, preparationID } };
            },
            scopeBody(R"("action":"preparation",)", "", "", R"("preparation":")" + preparationID + R"(",)") },
        BodyCase { "cancelPreparation",
            [] {
                return Action { Action::CancelPreparation {
                    lf::checkpoint("a", 6, 'a').scope, preparationID } };
            },
            scopeBody(R"("action":"cancel_preparation",)", "", "",
                R"("preparation":")" + preparationID + R"(",)") },
        BodyCase { "socialPrepare",
            [] {
                // Purpose falls between preparation and revision in byte order, so all three go
                // into the gap before rom.
                return Action { Action::Prepare {
                    lf::checkpoint("a", 6, 'a'), "player-b", preparationID, "social" } };
            },
            scopeBody(R"("action":"prepare",)", R"("digest":")" + digestA + R"(",)", R"("peer":"player-b",)",
                R"("preparation":")" + preparationID + R"(","purpose":"social","revision":6,)") }),
    [](const auto& info) { return std::string(info.param.name); });

struct RefusedBodyCase {
    const char* name;
    // The player who sends the request, kept apart from the action so that a case can send one
    // player's action as another.
    std::string player;
    std::function<Action()> action;
};

class RefusedLedgerRequestBody : public testing::TestWithParam<RefusedBodyCase> { };

TEST_P(RefusedLedgerRequestBody, IsAnInvalidRequest)
{
    try {
        pryltrade::ServiceLedgerTradeCodec::encode(GetParam().action(), GetParam().player);
        // Reached only when encode returns normally; an exception of another type is not caught
        // here and fails the test as well.
        FAIL() << "a body was written";
    } catch (const ServiceLedgerTradeError& error) {
        EXPECT_EQ(error.errorCase(), ServiceLedgerTradeError::Case::invalidRequest);
    }
}

// A quote from player a's checkpoint at revision 6. Slots are signed 64-bit, which lets a case
// pass -1 through to the encoder.
Action quote(
    std::string peer, std::int64_t slot, std::int64_t peerSlot, std::optional<std::string> preparation)
{
    return Action { Action::Quote {
        lf::checkpoint("a", 6, 'a'), std::move(peer), slot, peerSlot, std::move(preparation) } };
}

// A preparation still in progress, with side a at revision 6 and side b at revision 9; the ready
// cases are measured against these two checkpoints.
pryltrade::ServiceLedgerTradePreparation openPreparation()
{
    return { preparationID, lf::checkpoint("a", 6, 'a'), lf::checkpoint("b", 9, 'b'), std::nullopt,
        std::nullopt, 1700000000, pryltrade::ServiceLedgerTradePreparationState::preparing, std::nullopt,
        std::nullopt };
}

// Derives the receipt that directly follows `initial`: from revision 6 it makes revision 7 with
// base revision 6, the base digest taken from `initial` and the counter raised by one. Scope and
// purpose are kept, so a case can spoil one property and leave the rest consistent.
pryltrade::ServiceSaveReceipt readyAfter(pryltrade::ServiceSaveReceipt initial)
{
    pryltrade::ServiceSaveReceipt ready = initial;
    ready.revision = initial.revision + 1;
    ready.baseRevision = initial.revision;
    ready.baseDigest = initial.digest;
    ready.digest = std::string(64, '5');
    ready.counter = initial.counter + 1;
    ready.transactionID = std::string(32, '6');
    return ready;
}

// Each case breaks one rule and keeps the rest valid, so that a refusal points at that rule. In
// anotherPlayersScope, for example, player-b sends player a's checkpoint but the peer is player-c,
// which rules out the quote-of-oneself refusal.
INSTANTIATE_TEST_SUITE_P(Refusals, RefusedLedgerRequestBody,
    testing::Values(
        RefusedBodyCase { "longPlayer", std::string(65, 'p'), [] { return Action { Action::Work {} }; } },
        RefusedBodyCase { "emptyPlayer", "", [] { return Action { Action::Work {} }; } },
        RefusedBodyCase { "playerWithSpace", "player a", [] { return Action { Action::Work {} }; } },
        RefusedBodyCase {
            "anotherPlayersScope", "player-b", [] { return quote("player-c", 0, 0, std::nullopt); } },
        RefusedBodyCase { "anotherPlayersMutation", "player-a",
            [] {
                return Action { Action::Mutate { pryltrade::ServiceLedgerTradeMutation::Accept {
                    lf::request(), lf::operationID('3'), std::nullopt } } };
            } },
        RefusedBodyCase {
            "quoteOfOneself", "player-a", [] { return quote("player-a", 0, 0, std::nullopt); } },
        RefusedBodyCase { "slotSix", "player-a", [] { return quote("player-b", 6, 0, std::nullopt); } },
        RefusedBodyCase {
            "negativePeerSlot", "player-a", [] { return quote("player-b", 0, -1, std::nullopt); } },
        RefusedBodyCase {
            "shortPreparation", "player-a", [] { return quote("player-b", 0, 0, std::string(31, '7')); } },
        RefusedBodyCase { "upperCaseTrade", "player-a",
            [] {
                // Has the full 32 characters, so the upper-case F is the only thing wrong with it.
                return Action { Action::Recover {
                    lf::checkpoint("a", 6, 'a').scope, std::string(31, 'f') + "F" } };
            } },
        RefusedBodyCase { "deliveredStageWithTheBaseline", "player-a",
            [] {
                // The same checkpoint is accepted for the committed stage in the table above; only
                // the stage differs.
                return Action { Action::BeginRecovery { lf::debt(),
                    pryltrade::ServiceLedgerTradeStage::delivered, lf::checkpoint("a", 6, 'a') } };
            } },
        RefusedBodyCase { "committedStageWithAnotherCounter", "player-a",
            [] {
                auto receipt = lf::checkpoint("a", 6, 'a');
                // Everything but the counter still matches the checkpoint that the committed stage
                // accepts, so a check of digest and revision alone would miss it.
                receipt.counter += 1;
                return Action { Action::BeginRecovery {
                    lf::debt(), pryltrade::ServiceLedgerTradeStage::committed, receipt } };
            } },
        RefusedBodyCase { "readyOfNeitherSide", "player-a",
            [] {
                auto receipt = readyAfter(lf::checkpoint("a", 6, 'a'));
                // The receipt still follows a's checkpoint in revision, base and counter, but its
                // campaign is no longer the one in that checkpoint's scope.
                receipt.scope.campaignID = std::string(32, '3');
                return Action { Action::Ready { openPreparation(), receipt } };
            } },
        RefusedBodyCase { "readySkippingACounter", "player-a",
            [] {
                auto receipt = readyAfter(lf::checkpoint("a", 6, 'a'));
                // readyAfter has already added one, so the counter now stands two above the
                // checkpoint's.
                receipt.counter += 1;
                return Action { Action::Ready { openPreparation(), receipt } };
            } },
        RefusedBodyCase { "prepareForAnotherPurpose", "player-a",
            [] {
                return Action { Action::Prepare {
                    lf::checkpoint("a", 6, 'a'), "player-b", preparationID, "battle" } };
            } }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LedgerReadyBody, NamesThePreparationAndTheReadinessReceipt)
{
    const auto receipt = readyAfter(lf::checkpoint("a", 6, 'a'));
    const auto body = pryltrade::ServiceLedgerTradeCodec::encode(
        Action { Action::Ready { openPreparation(), receipt } }, "player-a");
    // The readiness receipt is named by its transaction ID alone, written as receipt_operation;
    // its digest, revision and counter stay out of the body.
    EXPECT_EQ(std::string(body.begin(), body.end()),
        scopeBody(R"("action":"ready",)", "", "",
            R"("preparation":")" + preparationID + R"(","receipt_operation":")" + std::string(32, '6')
                + R"(",)"));
}

} // namespace
