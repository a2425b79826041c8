#include "PrylSaveCoordinator/tests/TradeKillDevice.hpp"
#include "PrylSaveCoordinator/tests/TradeRecoveryTraders.hpp"
#include "tests/support/KillPoints.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace prylsavecoordinator::deliverykilltests {
namespace {

namespace fs = std::filesystem;
using fixtures::Trader;
using pryltradestorage::TradeJournalActionOutcome;
using pryltradestorage::TradeJournalPhase;

constexpr const char* childTest = "TradeKillLoopChild.DiesAtItsStep";

// The moment a step stands for, whichever mutation it belongs to.
std::string momentOf(const std::string& step)
{
    for (const std::string moment : { " journaled, not sent", " answered, answer not journaled" })
        if (step.ends_with(moment))
            return moment;
    return step;
}

// In the child: the device of the orders recovers and delivers, the steps of its "armed" part counted, and
// dies by SIGKILL at step "kill".
TEST(TradeKillLoopChild, DiesAtItsStep)
{
    const auto orders = killchild::orders();
    if (!orders)
        GTEST_SKIP() << "only run as the child of a kill test";
    killdevice::FlushesSkipped flushes;
    killdevice::KillSteps steps(orders->at("kill"));
    const auto& device = orders->at("device");
    const std::string armed = device.at("armed");
    const auto outcome
        = killdevice::TradeDevice(device, steps).finish(armed == "recovery", armed == "delivery");
    ADD_FAILURE() << "the child was not killed; it ended " << outcome;
}

// Both players of the fake with a trade committed between them, each with its game's battery save in a
// file: ash asked for gary's second Pokémon against its own first and gary accepted. Ash then withdrew its
// request, but the cancel it journaled never left: its recovery aborts it, journals the peer's debt and
// restores its save. Each kill replays the story from that start.
class TradeKillLoopTest : public fixtures::TradeRecoveryLedgerTest {
protected:
    void SetUp() override
    {
        TradeRecoveryLedgerTest::SetUp();
        for (Trader* trader : { &ash, &gary })
            platform::replaceFile(battery(*trader), trader->inputs.save, ".battery-");
        tell();
        start = fake.ledger().held();
        for (Trader* trader : { &ash, &gary })
            fs::copy(trader->folder.path(), startFolder(*trader), fs::copy_options::recursive);
    }

    // The story up to where each kill replays it.
    virtual void tell()
    {
        const auto asked = request(ash, gary);
        testsupport::runTask(gary.coordinator->accept(inspect(gary)));
        const auto requested = *ash.latest();
        const pryltrade::ServiceLedgerTradeMutation cancel(pryltrade::ServiceLedgerTradeMutation::Cancel {
            asked.request, asked.request.from.scope, std::string(32, 'c') });
        ash.journal->prepareAction(pryltradestorage::TradeJournalActionIntent::make(requested.scope, cancel),
            requested.scope, requested.token);
    }

    static fs::path battery(const Trader& trader) { return trader.folder.path() / "battery.sav"; }
    fs::path startFolder(const Trader& trader) const
    {
        return stories.path() / (&trader == &ash ? "ash" : "gary");
    }

    // The ledger, journals and battery saves back at the story's start.
    void startAgain()
    {
        fake.ledger().restore(start);
        for (Trader* trader : { &ash, &gary }) {
            for (const auto& entry : fs::directory_iterator(trader->folder.path()))
                fs::remove_all(entry.path());
            fs::copy(startFolder(*trader), trader->folder.path(), fs::copy_options::recursive);
        }
    }

    nlohmann::json device(Trader& trader, const char* armed) const
    {
        auto orders = killchild::traderOrders(trader);
        orders["battery"] = battery(trader).string();
        orders["armed"] = armed;
        return orders;
    }

    // The trader's device recovers and delivers in this process, with the steps of `part` counted in
    // `steps`; what came of it.
    std::string finish(Trader& trader, const char* part, killdevice::KillSteps& steps)
    {
        const std::string armed = part;
        return killdevice::TradeDevice(device(trader, part), steps)
            .finish(armed == "recovery", armed == "delivery");
    }

    // How many answers of `Outcome` the trader's journal holds.
    template <typename Outcome> static long answered(const pryltradestorage::TradeJournalSnapshot& snapshot)
    {
        return std::ranges::count_if(snapshot.actions, [](const auto& record) {
            return record.completion && std::holds_alternative<Outcome>(record.completion->outcome.value);
        });
    }

    // The trade ended exactly once: each Pokémon is in one game, the other's; the ledger holds no work and
    // each player's current save is its battery save, the delivered one; each journal answered one deliver
    // (none where the delivery was taken over) and one collect and holds no open trade.
    void expectEndedOnce(const std::vector<std::string>& outcomes)
    {
        for (const auto& outcome : outcomes)
            EXPECT_TRUE(outcome == "collected" || outcome == "clear") << outcome;
        EXPECT_EQ(killdevice::batterySpecies(battery(ash)), (std::vector<std::int64_t> { 8, 26 }));
        EXPECT_EQ(killdevice::batterySpecies(battery(gary)), (std::vector<std::int64_t> { 7, 25 }));
        EXPECT_EQ(fake.ledger().committedTrades(), 1u);
        for (Trader* trader : { &ash, &gary }) {
            SCOPED_TRACE(trader->player());
            EXPECT_TRUE(ledgerIdle(*trader));
            std::ifstream file(battery(*trader), std::ios::binary);
            const std::vector<std::uint8_t> saved { std::istreambuf_iterator<char>(file), {} };
            const auto current = fake.ledger().current(trader->player());
            EXPECT_EQ(prylruntime::GameSaveProfile::savedIdentity(current.scope.romSHA1, saved).imageDigest,
                current.digest);
            EXPECT_EQ(current.purpose, pryltrade::ServiceSavePurpose::tradeDelivery);
            pryltradestorage::TradeJournal journal(trader->journalRoot());
            EXPECT_TRUE(journal.inspectActiveRecovery().empty());
            const auto ended = journal.load(trader->baseline->scope(), std::nullopt);
            ASSERT_TRUE(ended);
            EXPECT_EQ(ended->phase, TradeJournalPhase::collected);
            EXPECT_EQ(answered<TradeJournalActionOutcome::Delivered>(*ended), trader == takenOver ? 0 : 1);
            EXPECT_EQ(answered<TradeJournalActionOutcome::Collected>(*ended), 1);
        }
    }

    // Enumerates the steps of the armed device by a run that is not killed, then kills a child at each
    // chosen one in turn; after each kill both players finish here, on fresh devices over what the child
    // left on disk.
    void killAtItsSteps(Trader& armed, const char* part)
    {
        killdevice::KillSteps dry(0);
        ASSERT_EQ(finish(armed, part, dry), "collected");
        const auto steps = dry.reached();
        const auto kills = testsupport::killPoints(steps, momentOf);
        for (const std::size_t kill : kills) {
            SCOPED_TRACE(testing::Message() << "killed at step " << kill << ": " << steps[kill - 1]);
            startAgain();
            ASSERT_TRUE(killchild::diedBySignal(childTest,
                { { "device", device(armed, part) }, { "kill", static_cast<int>(kill) } },
                stories.path() / "orders.json"))
                << "the child was not killed";
            killdevice::KillSteps unarmed(0);
            expectEndedOnce({ finish(gary, "none", unarmed), finish(ash, "none", unarmed) });
        }
        RecordProperty("steps", static_cast<int>(steps.size()));
        RecordProperty("kills", static_cast<int>(kills.size()));
    }

    killdevice::FlushesSkipped flushes;
    testsupport::TemporaryFolder stories;
    fakeservice::FakeLedgerState start;
    // The trader whose device took over a delivery it never made.
    const Trader* takenOver = nullptr;
};

// Killed at the journaled steps of gary's delivery, a fresh process recovers and delivers, and the trade
// ends exactly once.
TEST_F(TradeKillLoopTest, ADeliveryKilledAtItsStepsEndsExactlyOnce)
{
    killAtItsSteps(gary, "delivery");
}

// Killed at the journaled steps of ash's recovery (the cancel's abort, the peer's debt, the restored save),
// a fresh process recovers and delivers, and the trade ends exactly once.
TEST_F(TradeKillLoopTest, ARecoveryKilledAtItsStepsEndsExactlyOnce)
{
    killAtItsSteps(ash, "recovery");
}

// Ash asked for gary's second Pokémon against its own first and gary accepted. Gary's device delivered the
// trade and was gone before it collected it, its journal with it; gary's other device, whose battery holds
// the save before the trade, finishes the trade from the delivered save the service holds.
class TradeKillTakenOverDeliveryTest : public TradeKillLoopTest {
protected:
    void tell() override
    {
        request(ash, gary);
        testsupport::runTask(gary.coordinator->accept(inspect(gary)));
        const auto accepted = fake.ledger().held();
        const fs::path before = stories.path() / "accepted";
        fs::copy(gary.folder.path(), before, fs::copy_options::recursive);
        killdevice::KillSteps dry(0);
        ASSERT_EQ(finish(gary, "delivery", dry), "collected");
        const auto collecting = std::ranges::find(dry.reached(), "collect journaled, not sent");
        ASSERT_NE(collecting, dry.reached().end());

        fake.ledger().restore(accepted);
        fs::remove_all(gary.folder.path());
        fs::copy(before, gary.folder.path(), fs::copy_options::recursive);
        ASSERT_TRUE(killchild::diedBySignal(childTest,
            { { "device", device(gary, "delivery") },
                { "kill", static_cast<int>(collecting - dry.reached().begin()) + 1 } },
            stories.path() / "orders.json"));
        for (const auto& entry : fs::directory_iterator(gary.folder.path()))
            fs::remove_all(entry.path());
        leaveTheFinishingDevice(before);
        takenOver = &gary;
    }

    // What gary's device that finishes the trade holds, given its folder as it was when gary accepted: none
    // of the trade, and the battery save before it.
    virtual void leaveTheFinishingDevice(const fs::path&)
    {
        platform::replaceFile(battery(gary), gary.inputs.save, ".battery-");
    }
};

// Killed at the journaled steps of the recovery that takes the delivery over (the journaled trade, the
// restored delivered save), a fresh process finishes it, and the trade ends exactly once.
TEST_F(TradeKillTakenOverDeliveryTest, ATakeOverKilledAtItsStepsEndsExactlyOnce)
{
    killAtItsSteps(gary, "recovery");
}

// Killed at the steps of the collection that follows, a fresh process finishes it, and the trade ends
// exactly once.
TEST_F(TradeKillTakenOverDeliveryTest, ItsCollectionKilledAtItsStepsEndsExactlyOnce)
{
    killAtItsSteps(gary, "delivery");
}

// The same delivery, but the device that finishes it is the one on which gary accepted: it holds its own
// committed reservation of the trade, which that delivery overtook.
class TradeKillOvertakenReservationTest : public TradeKillTakenOverDeliveryTest {
protected:
    void leaveTheFinishingDevice(const fs::path& accepted) override
    {
        fs::copy(accepted, gary.folder.path(), fs::copy_options::recursive);
    }
};

// Killed at the journaled steps of the recovery that takes the delivery over in place of its own
// reservation (the journaled trade, the restored delivered save), a fresh process finishes it, and the
// trade ends exactly once.
TEST_F(TradeKillOvertakenReservationTest, ATakeOverKilledAtItsStepsEndsExactlyOnce)
{
    killAtItsSteps(gary, "recovery");
}

} // namespace
} // namespace prylsavecoordinator::deliverykilltests
