// The player who receives a trade plays in a process of his own, which is killed while it puts the
// delivered save on the device; started again, his app resolves the trade, and each game holds the other's
// Pokémon exactly once, in agreement with the ledger.

#include "QuorHost/tests/PlayerWorldTradersFixture.hpp"

#include "Platform/DurableFile.hpp"
#include "tests/support/KillChild.hpp"

#include <csignal>
#include <fstream>

namespace quorhost::testing {
namespace {

namespace fs = std::filesystem;

constexpr const char* childTest = "PlayerWorldTradeKillChild.ReceivesTheTrade";
constexpr auto childDeadline = std::chrono::seconds(240);

// While one lives, the first flush of a file written anywhere under `folder` (written, not yet renamed)
// ends the process by SIGKILL; every other flush is skipped, as a SIGKILL loses nothing the kernel holds.
class KillAtFirstFileWrittenUnder {
public:
    explicit KillAtFirstFileWrittenUnder(fs::path folder)
    {
        s_folder = std::move(folder);
        m_kept = platform::exchangeFlushCalls({ &fileFlush, &folderFlush });
    }
    ~KillAtFirstFileWrittenUnder() { platform::exchangeFlushCalls(m_kept); }
    KillAtFirstFileWrittenUnder(const KillAtFirstFileWrittenUnder&) = delete;
    KillAtFirstFileWrittenUnder& operator=(const KillAtFirstFileWrittenUnder&) = delete;

private:
    static int fileFlush(int descriptor)
    {
        std::error_code error;
        const fs::path path = fs::read_symlink("/proc/self/fd/" + std::to_string(descriptor), error);
        if (!error && path.string().starts_with(s_folder.string() + "/"))
            std::raise(SIGKILL);
        return 0;
    }
    static int folderFlush(int) { return 0; }

    static inline fs::path s_folder;
    platform::FlushCalls m_kept {};
};

// In the child: Gary's app on the folder the parent made plays, walks to be met and tells the parent by a
// file "walked"; when his menu opens on a request he accepts it. Told to "kill", the process dies once the
// delivered save is written beside the stored one; otherwise it plays until the trade is in its stored save.
TEST(PlayerWorldTradeKillChild, ReceivesTheTrade)
{
    const auto orders = testsupport::killchild::orders();
    if (!orders)
        GTEST_SKIP() << "only run as the child of a kill test";
    WorldTrader gary("Gary", orders->at("root").get<std::string>());
    auto credential = std::make_shared<prylservices::doubles::ScriptedCredentialStorage>();
    const std::string record = orders->at("credential");
    credential->record = std::vector<std::uint8_t>(record.begin(), record.end());
    prylservices::ServiceGameProfile character;
    character.id = orders->at("id");
    character.username = orders->at("username");
    character.state = static_cast<prylservices::ServiceGameProfile::State>(orders->at("state").get<int>());
    gary.makeModel(character, orders->at("authority"), credential,
        std::make_shared<prylnetwork::URLSessionHTTPClient>(),
        std::make_shared<prylnetwork::SystemSpeechScheduler>());
    gary.play();
    if (!orders->at("kill").get<bool>()) {
        ASSERT_TRUE(waitFor([&] {
            return gary.storedSpecies() == std::vector<std::int64_t> { 7, 1 } && gary.hub().admission()
                && !gary.model->paused();
        })) << gary.describe();
        return;
    }
    gary.walkToBeMet();
    std::ofstream(gary.root / "walked") << "walked";
    ASSERT_TRUE(waitFor([&] { return gary.menu.title() == QStringLiteral("TRADE REQUEST"); }))
        << gary.describe();
    const KillAtFirstFileWrittenUnder kill(gary.supportDirectory() / "Tellurim" / "Saves");
    gary.choose(QStringLiteral("accept"));
    // Living on, the process sees the trade land in its stored save, which it never should.
    waitFor([&] { return gary.storedSpecies() == std::vector<std::int64_t> { 7, 1 }; });
    ADD_FAILURE() << "the delivered save was put in place without the process dying; " << gary.describe();
}

class PlayerWorldTradeKillTest : public PlayerWorldTradersTest {
protected:
    nlohmann::json garyOrders(bool kill) const
    {
        const auto& record = garyCharacter.credential->record.value();
        return { { "root", garyFolder.path().string() },
            { "credential", std::string(record.begin(), record.end()) }, { "id", garyCharacter.profile.id },
            { "username", garyCharacter.profile.username },
            { "state", static_cast<int>(garyCharacter.profile.state) },
            { "authority", garyCharacter.authority }, { "kill", kill } };
    }
};

TEST_F(
    PlayerWorldTradeKillTest, AReceiverKilledWhileStoringTheDeliveredSaveHoldsTheTradeOnceAfterItsNextStart)
{
    ash.play();
    {
        testsupport::killchild::Child receiver(
            childTest, garyOrders(true), garyFolder.path() / "orders.json");
        ASSERT_TRUE(waitFor([&] { return fs::exists(garyFolder.path() / "walked") || !receiver.running(); }));
        ASSERT_TRUE(receiver.running()) << "Gary's app ended before it was met";
        meet();
        offerTrade();
        ASSERT_TRUE(receiver.diedBySignal(childDeadline)) << "Gary's app was not killed";
    }
    EXPECT_EQ(fake.ledger().committedTrades(), 1u) << "Gary's acceptance reached the ledger";
    EXPECT_EQ(gary.storedSpecies(), (std::vector<std::int64_t> { 7, 25 }))
        << "the delivered save is not in place";

    EXPECT_FALSE(testsupport::killchild::diedBySignal(
        childTest, garyOrders(false), garyFolder.path() / "orders.json", childDeadline));
    EXPECT_EQ(gary.storedSpecies(), (std::vector<std::int64_t> { 7, 1 }));
    EXPECT_EQ(fake.ledger().committedTrades(), 1u);
    ASSERT_TRUE(waitFor([&] {
        return ash.storedSpecies() == std::vector<std::int64_t> { 25, 4 };
    })) << ash.describe();
    for (WorldTrader* trader : { &ash, &gary }) {
        SCOPED_TRACE(trader->name);
        const auto stored = trader->batteryStore().load(worldprofile::romSHA1());
        ASSERT_TRUE(stored);
        EXPECT_EQ(worldprofile::saveProfile().validate(stored->image.bytes()).digest,
            fake.ledger().current(trader->id).digest)
            << "the stored save is not the ledger's head";
    }
}

} // namespace
} // namespace quorhost::testing
