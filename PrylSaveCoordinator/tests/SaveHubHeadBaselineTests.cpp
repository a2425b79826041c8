/*
 * Asks the hub to prepare a trade baseline for a given head while no session is admitted, and
 * checks which stored bytes may prove that head. The device's battery save is one proof and a
 * reservation in the trade journal is the other; with neither, the call is refused as
 * invalidBaseline. Tests fill those two places with storeSave() and reserveFrom(), then call
 * baseline() for the result or refusal() for the error's case. The identity port counts its calls,
 * which lets a test change the hub or the running cartridge in the middle of a preparation.
 */
#include "SaveHubFixture.hpp"

#include "Platform/DurableFile.hpp"
#include "PrylSaveCoordinator/request/TradeRequestError.hpp"
#include "PrylSaveCoordinator/tests/TradeBaselineFixture.hpp"

#include <gtest/gtest.h>

#include <QUrl>

namespace savehubtests {
namespace {

namespace fixtures = prylsavecoordinator::fixtures;
using prylsavecoordinator::TradeRequestBaseline;
using prylsavecoordinator::TradeRequestError;
using BaselineCase = TradeRequestError::Case;
using Bytes = std::vector<std::uint8_t>;

// The hub of a FireRed game online for "red", nothing admitted: the head of the baseline inputs' save,
// signed for red, is the one a trade is bound to.
class SaveHubHeadBaselineTest : public SaveHubTest {
protected:
    void SetUp() override
    {
        SaveHubTest::SetUp();
        path(platform::NetworkPathStatus::satisfied);
        // A fatal failure here, directly in SetUp, also skips the test body; currentAccount()
        // below would throw without the online policy.
        ASSERT_TRUE(testsupport::waitUntil(
            [&] { return services->savePolicy() == prylservices::QuorServices::SavePolicy::online; }));
        hub = makeHub(headPorts());
        inputs.account = hub->currentAccount();
        // The player's ID goes into the head before the session takes its copy, so that both name
        // the signed-in player and the same head.
        inputs.head.scope.playerID = inputs.account.playerID;
        inputs.session->account = inputs.account;
        inputs.session->head = inputs.head;
    }

    prylsavecoordinator::SaveTradeCoordinatorPorts headPorts()
    {
        prylsavecoordinator::SaveTradeCoordinatorPorts made = ports();
        made.identity = [this]() -> QCoro::Task<prylsavecoordinator::SaveReconciliationSelection> {
            // Counted before the hook runs, so the hook sees 1 on the first call, and a change it
            // makes to `running` is already in the answer of that same call.
            ++identities;
            if (duringIdentity)
                duringIdentity(identities);
            co_return prylsavecoordinator::SaveReconciliationSelection(running);
        };
        return made;
    }

    // Each save is made from the one stored before it.
    void storeSave(const Bytes& bytes)
    {
        const auto& rom = fixtures::fireRed().romSHA1();
        const std::optional<prylruntime::LoadedBatterySave> previous = store->load(rom);
        store->commit({ prylruntime::BatterySaveImage(rom, bytes, std::nullopt), 1, 0,
            previous ? std::optional(previous->image.digest()) : std::nullopt });
    }

    // Reserves a trade in the hub's journal from `from`'s head and save.
    void reserveFrom(const fixtures::BaselineInputs& from)
    {
        // The baseline comes from the inputs directly, not from the hub, so a reservation can
        // exist without the hub having prepared anything. The journal is opened on the hub's own
        // folder, where the hub will look for it.
        const TradeRequestBaseline baseline = from.make();
        pryltradestorage::TradeJournal(
            QUrl::fromLocalFile(QString::fromStdString((support.path() / "Tellurim" / "Trades").string()))
                .toString()
                .toStdString())
            .reserve(baseline.scope(), platform::randomUuid(),
                pryltradestorage::TradeJournalIntent::request("player-2", 1),
                baseline.journalBaseline(baseline.mon(0)), std::nullopt);
    }

    TradeRequestBaseline baseline(const pryltrade::ServiceSaveReceipt& head)
    {
        return testsupport::runTask(hub->prepareTradeBaseline(head, std::nullopt, false));
    }
    std::optional<BaselineCase> refusal(const pryltrade::ServiceSaveReceipt& head)
    {
        return fixtures::refusal<TradeRequestError>([&] { baseline(head); });
    }

    fixtures::BaselineInputs inputs;
    // Must stay declared after `inputs`, since members are initialised in declaration order.
    prylsavecoordinator::SaveReconciliationSelection running = inputs.selection;
    int identities = 0;
    std::function<void(int)> duringIdentity;
};

TEST_F(SaveHubHeadBaselineTest, TheDeviceBatterySaveProvesTheHead)
{
    storeSave(inputs.save);
    const TradeRequestBaseline made = baseline(inputs.head);
    EXPECT_EQ(made.saveBytes(), inputs.save);
    // The digest is that of the stored image, so the baseline is tied to the save as the device
    // holds it.
    EXPECT_EQ(made.storageDigest(), store->load(fixtures::fireRed().romSHA1())->image.digest());
    EXPECT_EQ(made.head(), inputs.head);
    EXPECT_FALSE(made.session()) << "no session is admitted";
    EXPECT_FALSE(made.controlled());
    EXPECT_FALSE(hub->preparedTradeBaseline()) << "the head road keeps nothing";
}

TEST_F(SaveHubHeadBaselineTest, AReservationMadeFromTheHeadProvesItWhenTheDeviceCannot)
{
    // The newer save is one counter past the baseline's. The invalid one keeps the size of a real
    // save, so its content and not its length is at fault.
    const struct {
        const char* name;
        std::optional<Bytes> stored;
    } cases[] = {
        { "a newer save", fixtures::partySave(2, fixtures::baselineCounter + 1) },
        { "no save", std::nullopt },
        { "a save that does not validate", Bytes(inputs.save.size(), 0xff) },
    };
    // One reservation serves all the cases, so preparing a baseline from it must not use it up.
    reserveFrom(inputs);
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        if (testCase.stored)
            storeSave(*testCase.stored);
        const TradeRequestBaseline made = baseline(inputs.head);
        EXPECT_EQ(made.saveBytes(), inputs.save);
        EXPECT_EQ(made.storageDigest(), inputs.storageDigest) << "the reservation's recorded digest";
    }
}

TEST_F(SaveHubHeadBaselineTest, WithoutProofOfTheHeadTheBaselineIsInvalid)
{
    storeSave(fixtures::partySave(2, fixtures::baselineCounter + 1));
    EXPECT_EQ(refusal(inputs.head), BaselineCase::invalidBaseline) << "nothing reserved";
    fixtures::BaselineInputs other = inputs;
    // Only the transaction differs; player and cartridge still match, which must not be enough for
    // a reservation to prove the head.
    other.head.transactionID = std::string(32, '6');
    other.session->head = other.head;
    reserveFrom(other);
    EXPECT_EQ(refusal(inputs.head), BaselineCase::invalidBaseline) << "reserved from another head";
}

TEST_F(SaveHubHeadBaselineTest, AHeadOfAnotherPlayerOrCartridgeIsInvalidThoughTheDeviceHoldsItsImage)
{
    storeSave(inputs.save);
    // Changed on a copy, so the later check uses the right player's head and fails because of the
    // running cartridge alone.
    pryltrade::ServiceSaveReceipt otherPlayer = inputs.head;
    otherPlayer.scope.playerID = "gary";
    EXPECT_EQ(refusal(otherPlayer), BaselineCase::invalidBaseline);
    running.romSHA1 = std::string(40, 'a');
    EXPECT_EQ(refusal(inputs.head), BaselineCase::invalidBaseline);
}

TEST_F(SaveHubHeadBaselineTest, ARetirementOrAnotherCartridgeDuringTheWaitsEndsTheCall)
{
    storeSave(inputs.save);
    duringIdentity = [&](int call) {
        if (call == 1)
            hub->retire();
    };
    EXPECT_EQ(refusal(inputs.head), BaselineCase::invalidBaseline) << "retired before the first check";
    // Restarts the count so that the next preparation again sees its first identity call as 1.
    identities = 0;
    // The first answer still names the old token and the second a new one, so the selection
    // changes between two checks of one call. That gives retired, whereas a call that fails its
    // first check gives invalidBaseline.
    duringIdentity = [&](int call) {
        if (call == 2)
            running.token = QUuid::createUuid();
    };
    EXPECT_EQ(refusal(inputs.head), BaselineCase::retired) << "the cartridge was replaced meanwhile";
}

} // namespace
} // namespace savehubtests
