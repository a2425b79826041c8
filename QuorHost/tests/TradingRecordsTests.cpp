/*
 * Checks what makes two trading contexts, cards or advisories equal, and how a card is read out of
 * an encrypted party record. A helper builds the same admitted context afresh on every call, so a
 * test can alter its own copy and compare it with an untouched one. The inequality checks differ
 * from their counterpart in one respect at a time, so a comparison that overlooks it fails.
 */
#include "QuorHost/trading/QuorTradingRecords.hpp"

#include "PrylTrade/tests/RecordFixtures.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace quorhost::trading;

Context admittedContext()
{
    const prylsavecoordinator::SaveReconciliationAccount account { 7, "player-1", "https://example.invalid",
        "" };
    const prylsavecoordinator::SaveReconciliationSelection selection {
        QUuid::fromString(QStringLiteral("{6f1c2f0e-8a51-4c7e-9a63-0d4e7b1c2a10}")),
        "41cb23d8dccc8ebd7c649cd8fbb58eeace6e2fdc", 3
    };
    prylsavecoordinator::ReconciledSaveSession session;
    session.selection = selection;
    session.account = account;
    session.head.revision = 12;
    session.sessionID = "session-1";
    session.presence.connectionGeneration = 4;
    return { account, selection, session };
}

// Each field a context is made of, changed alone, makes another context.
TEST(TradingRecords, everyFieldOfTheContextCounts)
{
    const struct {
        const char* field;
        std::function<void(Context&)> change;
    } cases[] = {
        { "cartridge generation", [](auto& c) { ++c.selection.generation; } },
        { "credential revision", [](auto& c) { ++c.account.credentialRevision; } },
        { "admission on one side", [](auto& c) { c.admission.reset(); } },
        { "save head", [](auto& c) { ++c.admission->head.revision; } },
        { "session id", [](auto& c) { c.admission->sessionID = "session-2"; } },
        { "presence connection", [](auto& c) { ++c.admission->presence.connectionGeneration; } },
    };
    const auto context = admittedContext();
    EXPECT_EQ(context, admittedContext());
    for (const auto& each : cases) {
        // The change is made to a context built anew, so the cases do not add up: on one shared
        // object everything after the first change would differ anyway and prove nothing.
        auto changed = admittedContext();
        each.change(changed);
        EXPECT_NE(context, changed) << each.field;
    }
    auto withoutAdmission = admittedContext();
    withoutAdmission.admission.reset();
    auto other = withoutAdmission;
    EXPECT_EQ(withoutAdmission, other)
        << "two contexts without an admission compare by account and selection";
}

TEST(TradingRecords, aCardIsReadFromThePartyRecordInFieldOrder)
{
    pryltrade::fixtures::MonFields fields;
    fields.species = 54;
    fields.level = 33;
    fields.heldItem = 139;
    // The empty slot, 0, is left out of the card and the later moves close up: 10, 0, 55, 93 reads
    // as 10, 55, 93.
    fields.moves = { 10, 0, 55, 93 };
    fields.personality = 0x1234ABCD;
    const auto card = CardSummary::of(pryltrade::fixtures::encryptedMon(fields));
    // Nature is the personality modulo 25, here 305441741 % 25 = 16. The test sets no stats, so
    // the expected ones rest on what the fixture's record holds.
    const CardSummary expected { .species = 54,
        .level = 33,
        .item = 139,
        .nature = 0x1234ABCD % 25,
        .moves = { 10, 55, 93 },
        .stats = { 20, 11, 9, 14, 10, 10 } };
    EXPECT_EQ(card, expected);

    auto reordered = expected;
    std::swap(reordered.moves[0], reordered.moves[1]);
    EXPECT_NE(card, reordered) << "the same moves in another order are another card";
}

TEST(TradingRecords, anAdvisoryComparesSpeciesAndLevel)
{
    EXPECT_EQ((Advisory { 25, 12 }), (Advisory { 25, 12 }));
    EXPECT_NE((Advisory { 25, 12 }), (Advisory { 25, 13 }));
    EXPECT_NE((Advisory { 25, 12 }), (Advisory { 26, 12 }));
}

} // namespace
