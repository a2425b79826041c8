/*
 * Checks the rules of FerryRecoveryAnchor, which is made from a context reply, a status reply and
 * a scope: what can make one, which requests it lets through and which later statuses it accepts.
 * The tables pair an input with the case it must throw, or with nothing when it is accepted, and
 * verdict() turns a call into that same form for comparison. Input that belongs to another journey
 * gives scopeChanged; another begin, or a change to a journey already over, gives conflict.
 */
#include "FerryJournalFixture.hpp"

#include "PrylFerry/FerryCodec.hpp"
#include "PrylFerry/FerryError.hpp"
#include "PrylFerry/FerryRecoveryAnchor.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace prylferry::fixtures {
namespace {

using Case = FerryError::Case;

// What a check gives: nothing when it accepts, else the case it throws.
std::optional<Case> verdict(const std::function<void()>& check)
{
    // Only a FerryError becomes a value; an unrelated exception passes through and fails the test.
    try {
        check();
        return std::nullopt;
    } catch (const FerryError& error) {
        return error.errorCase();
    }
}

class FerryRecoveryAnchorTest : public FerryJournalTest {
protected:
    FerryRecoveryAnchor anchor() const
    {
        return FerryRecoveryAnchor(
            contextReply(journeyTransfer, beginOp), statusPending(journeyTransfer), scope());
    }

    // A status by transfer reporting the journey cancelled by `target`'s cancellation.
    FerryResponse cancelledStatus(const std::string& transfer, const std::string& target) const
    {
        // The selector and the cancelled operation are set apart, so a test can vary the target
        // while the transfer still fits the anchor.
        const FerryRequest request = status("transfer", transfer);
        return FerryResponse(
            reply(request,
                FerryValue::Object { { "kind", "cancel" }, { "state", "cancelled" },
                    { "operation", cancelOp }, { "target_operation", target }, { "transfer", transfer } }),
            request);
    }
};

TEST_F(FerryRecoveryAnchorTest, AcceptsOnlyMutationsOfItsOwnJourney)
{
    const FerryRecoveryAnchor anchored = anchor();
    const std::string otherTransfer = hex('e', 32);
    // A cancel must match both the begin's operation and its intent: the third row has the right
    // operation but intent(4) and is still refused.
    const struct {
        const char* name;
        FerryRequest request;
        std::optional<Case> expected;
    } cases[] = {
        { "cancelOfTheBegin", cancel(cancelOp, beginOp, intent()), std::nullopt },
        { "cancelOfAnotherOperation", cancel(cancelOp, hex('c', 32), intent()), Case::scopeChanged },
        { "cancelOfAnotherIntent", cancel(cancelOp, beginOp, intent(4)), Case::scopeChanged },
        { "stageOfTheTransfer", stage(journeyTransfer, cancelOp), std::nullopt },
        { "stageOfAnotherTransfer", stage(otherTransfer, cancelOp), Case::scopeChanged },
        { "anotherBegin", begin(hex('c', 32)), Case::conflict },
    };
    for (const auto& item : cases)
        EXPECT_EQ(verdict([&] { anchored.validateMutation(item.request); }), item.expected) << item.name;
}

TEST_F(FerryRecoveryAnchorTest, AJourneyReportedOverTakesNoMutation)
{
    // Both requests below are accepted by the pending anchor in the test above, so the cancelled
    // status alone turns them into conflicts.
    const FerryRecoveryAnchor over(
        contextReply(journeyTransfer, beginOp), cancelledStatus(journeyTransfer, beginOp), scope());
    EXPECT_EQ(verdict([&] { over.validateMutation(stage(journeyTransfer, cancelOp)); }), Case::conflict);
    EXPECT_EQ(verdict([&] { over.validateMutation(cancel(cancelOp, beginOp, intent())); }), Case::conflict);
}

TEST_F(FerryRecoveryAnchorTest, AcceptsOnlyStatusesThatFollowFromItsIntent)
{
    const FerryRecoveryAnchor anchored = anchor();
    // Naming the right journey is not enough. "selectedByOperation" names the anchor's own begin
    // but is not selected by transfer, and "notAStatus" carries the right transfer in a reply to a
    // begin.
    const struct {
        const char* name;
        FerryResponse status;
        std::optional<Case> expected;
    } cases[] = {
        { "pendingAsIntended", statusPending(journeyTransfer), std::nullopt },
        { "otherRegionRevision", statusPending(journeyTransfer, 4), Case::scopeChanged },
        { "otherTransfer", statusPending(hex('e', 32)), Case::scopeChanged },
        { "selectedByOperation", statusCancelled(beginOp), Case::scopeChanged },
        { "cancelledByItsBegin", cancelledStatus(journeyTransfer, beginOp), std::nullopt },
        { "cancelledAnotherBegin", cancelledStatus(journeyTransfer, hex('c', 32)), Case::scopeChanged },
        { "notAStatus", begun(begin(beginOp), journeyTransfer), Case::scopeChanged },
    };
    for (const auto& item : cases)
        EXPECT_EQ(verdict([&] { anchored.validateStatus(item.status); }), item.expected) << item.name;
}

TEST_F(FerryRecoveryAnchorTest, IsMadeOnlyFromAContextAndStatusOfTheScopesJourney)
{
    // The working combination comes first, so each refusal below can be put down to the one input
    // it changes.
    EXPECT_EQ(verdict([&] { anchor(); }), std::nullopt);
    // The profile is the part under test: the account stays the same and the context belongs to
    // another character.
    const FerryJournalScope otherCharacter
        = FerryJournalScope::make("https://quor.example", "", account, "blue_3");
    EXPECT_EQ(verdict([&] {
        FerryRecoveryAnchor(
            contextReply(journeyTransfer, beginOp), statusPending(journeyTransfer), otherCharacter);
    }),
        Case::scopeChanged);
    EXPECT_EQ(verdict([&] {
        FerryRecoveryAnchor(contextReply(journeyTransfer, beginOp), statusPending(hex('e', 32)), scope());
    }),
        Case::scopeChanged);
    // The status has the right transfer, but its region revision of 5 does not follow from the
    // context's intent.
    EXPECT_EQ(verdict([&] {
        FerryRecoveryAnchor(
            contextReply(journeyTransfer, beginOp), statusPending(journeyTransfer, 5), scope());
    }),
        Case::scopeChanged);
}

} // namespace
} // namespace prylferry::fixtures
