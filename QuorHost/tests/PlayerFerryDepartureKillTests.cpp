// The traveller's app departs on the durable ferry in a process of its own and is killed (SIGKILL) at each
// step of the departure that writes a file or whose request the service took: the source save made by the
// game, its registration, the quote and the journaled begin. Started again, the character is in one place
// only: either no journey, and its source game plays on from the save the service holds, or the one journey
// the service holds, which the journal settles.

#include "QuorHost/tests/RegionStandIn.hpp"
#include "QuorHost/tests/WorldTraderChild.hpp"

#include "QuorHost/lobby/QuorProfileLobbyModel.hpp"

#include "PrylNetwork/ServiceProfileError.hpp"
#include "PrylServices/ferry/ServiceFerryDeparture.hpp"
#include "tests/support/KillPoints.hpp"

#include <algorithm>
#include <csignal>
#include <fstream>
#include <mutex>
#include <regex>

namespace quorhost::testing {
namespace {

using prylferry::FerryAction;
using prylferry::FerryResponse;
using prylservices::ServiceGameRegion;
using prylservices::ferry::ServiceFerryDeparture;

constexpr const char* departureChild = "PlayerFerryDepartureKillChild.DepartsUntilItsStep";
constexpr auto departureDeadline = std::chrono::seconds(120);

// The destination's cartridge: the world cartridge's second region stands in for Johto's game.
QCoro::Task<std::vector<std::uint8_t>> johtoCartridge()
{
    co_return worldprofile::secondregion::cartridgeROM();
}

// The steps of a departure in the child, in the order reached: each file written under the player's folder,
// before its rename ("<folder> written") and once renamed into place ("<folder> in place"), and each save
// or ferry request once the service answered it, before the answer is read ("answered <road> <action>").
// The ferry journal's writes are numbered, as each holds another moment of the journey. While armed, the
// `occurrence`-th step named `kill` ends the process by SIGKILL. Flushes are skipped: a SIGKILL loses
// nothing the kernel holds. Steps come from any thread.
class DepartureSteps {
public:
    DepartureSteps(std::filesystem::path root, std::optional<std::pair<std::string, int>> kill)
    {
        s_root = (root / "").string();
        s_kill = std::move(kill);
        m_kept = platform::exchangeFlushCalls({ &fileFlush, &folderFlush });
    }
    ~DepartureSteps() { platform::exchangeFlushCalls(m_kept); }
    DepartureSteps(const DepartureSteps&) = delete;
    DepartureSteps& operator=(const DepartureSteps&) = delete;

    void arm()
    {
        const std::lock_guard lock(s_mutex);
        s_armed = true;
    }
    std::vector<std::string> reached() const
    {
        const std::lock_guard lock(s_mutex);
        return s_reached;
    }

    static void reach(const std::string& step)
    {
        const std::lock_guard lock(s_mutex);
        if (!s_armed)
            return;
        s_reached.push_back(step);
        if (s_kill && s_kill->first == step && ++s_counted == s_kill->second)
            std::raise(SIGKILL);
    }

private:
    // The folder under the root that `descriptor` is or holds its file in, its long hexadecimal runs
    // (accounts, digests, which differ from one character to the next) as "*"; none outside the root.
    static std::optional<std::string> folderOf(int descriptor, bool isFolder)
    {
        std::error_code error;
        const auto path = std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(descriptor), error);
        if (error || !path.string().starts_with(s_root))
            return std::nullopt;
        static const std::regex digest("[0-9a-f]{32,}");
        return std::regex_replace(
            (isFolder ? path : path.parent_path()).lexically_relative(s_root).string(), digest, "*");
    }
    // The ferry journal's folder, with the number of the journal's write.
    static std::string named(const std::string& folder, bool newWrite)
    {
        if (folder.find("FerryDepartures") == std::string::npos)
            return folder;
        const std::lock_guard lock(s_mutex);
        return folder + " " + std::to_string(newWrite ? ++s_journalWrites : s_journalWrites);
    }
    static int fileFlush(int descriptor)
    {
        if (const auto folder = folderOf(descriptor, false))
            reach(named(*folder, true) + " written");
        return 0;
    }
    static int folderFlush(int descriptor)
    {
        if (const auto folder = folderOf(descriptor, true))
            reach(named(*folder, false) + " in place");
        return 0;
    }

    static inline std::mutex s_mutex;
    static inline std::string s_root;
    static inline std::optional<std::pair<std::string, int>> s_kill;
    static inline bool s_armed = false;
    static inline int s_counted = 0;
    static inline int s_journalWrites = 0;
    static inline std::vector<std::string> s_reached;
    platform::FlushCalls m_kept {};
};

// The HTTPS client of the child's save and ferry requests: a request on the save or ferry road is a step
// once the service answered it, before the answer is read.
class AnsweredRequests final : public prylnetwork::SpeechHTTPClient {
public:
    prylnetwork::SpeechCancellation start(prylnetwork::HTTPRequest request, prylnetwork::SpeechTLSPolicy tls,
        prylnetwork::HTTPEventHandler event) override
    {
        std::string step;
        const std::string path = request.url.path().toStdString();
        for (const char* road : { "/v2/save", "/v2/ferry" }) {
            if (!path.ends_with(road))
                continue;
            const auto body = nlohmann::json::parse(request.body, nullptr, false);
            step = std::string("answered ") + road + " "
                + (body.is_object() ? body.value("action", std::string()) : std::string());
        }
        return m_http->start(std::move(request), std::move(tls),
            [step, event = std::move(event)](const prylnetwork::HTTPEvent& each) {
                if (!step.empty() && std::holds_alternative<prylnetwork::HTTPEvent::Response>(each.value))
                    DepartureSteps::reach(step);
                event(each);
            });
    }

private:
    std::shared_ptr<prylnetwork::SpeechHTTPClient> m_http
        = std::make_shared<prylnetwork::URLSessionHTTPClient>();
};

// In the child: Ash's app on the folder the parent made plays the world cartridge, Kanto's game, until its
// save is the service's; then, with the steps armed, the game is prepared as the source of a departure to
// Johto, the departure quoted and begun. Told to kill at a step, the process dies there; otherwise it writes
// the steps it reached to the orders' "steps" file.
TEST(PlayerFerryDepartureKillChild, DepartsUntilItsStep)
{
    const auto orders = testsupport::killchild::orders();
    if (!orders)
        GTEST_SKIP() << "only run as the child of a kill test";
    const RegionStandIn johto(ServiceGameRegion::johto, worldprofile::secondregion::romSHA1());
    std::optional<std::pair<std::string, int>> kill;
    if (!orders->at("kill").is_null())
        kill = { orders->at("kill").at("step"), orders->at("kill").at("occurrence") };
    const std::filesystem::path root = orders->at("root").get<std::string>();
    DepartureSteps steps(root, kill);
    WorldTrader ash("Ash", root);
    makeChildModel(ash, *orders, std::make_shared<AnsweredRequests>());
    ash.play();
    // The game became Kanto's once admitted, so that it plays without a regional policy.
    const RegionStandIn kanto(ServiceGameRegion::kanto, worldprofile::romSHA1());
    const auto server = ash.model->services()->account()->profile();
    ASSERT_TRUE(server);
    ash.model->configureFerryAccount(std::make_shared<QuorFerryAccountAccess>(
        *server, childLogin(*orders), ash.model->joinedProfile()->profile, [] { return true; },
        [] { return std::make_shared<AnsweredRequests>(); },
        [] { return std::make_shared<prylnetwork::SystemSpeechScheduler>(); }, true));

    steps.arm();
    // The harbour's ticket menu is the model's road to its ferry source; the source is taken here directly.
    auto* source = const_cast<FerryCompanion&>(ash.model->ferry()).ferrySource();
    ASSERT_TRUE(source);
    const auto departure = testsupport::runTask(
        source->prepareFerryDeparture(prylferry::FerryRegion::johto), departureDeadline);
    const FerryResponse begun = testsupport::runTask(departure->begin(&johtoCartridge), departureDeadline);
    ASSERT_EQ(begun.state(), "pending") << ash.describe();
    if (kill)
        ADD_FAILURE() << "the departure ended without the process dying at " << kill->first;
    std::ofstream(orders->at("steps").get<std::string>()) << nlohmann::json(steps.reached()).dump();
}

// A traveller of its own for each kill: Ash of a new account, on a folder of his own, whose Kanto save of a
// party of two the service holds as his head and his device as its battery save.
class PlayerFerryDepartureKillTest : public PlayerWorldTradersTest {
protected:
    void SetUp() override { fake.setFerryMode("enabled"); }

    struct Traveller {
        testsupport::TemporaryFolder folder;
        WorldTrader trader { "Ash", folder.path() };
        JoinedWorldCharacter character;
    };

    std::unique_ptr<Traveller> traveller()
    {
        auto made = std::make_unique<Traveller>();
        const int number = ++m_travellers;
        const std::string login = "ash_" + std::to_string(number);
        made->character = join(made->trader, signedIn(login), login + "_trainer",
            static_cast<std::uint64_t>(number), { 1, 4 }, { 0x39, 0x30, 0x31, 0xD4 });
        return made;
    }

    // Runs the child over `traveller`'s folder, killed at the `occurrence`-th step named `step` when one is
    // given; whether it died by a signal.
    bool depart(Traveller& traveller, const std::optional<std::pair<std::string, int>>& kill)
    {
        auto orders = worldTraderOrders(traveller.character, traveller.folder.path());
        orders["kill"] = kill ? nlohmann::json { { "step", kill->first }, { "occurrence", kill->second } }
                              : nlohmann::json();
        orders["steps"] = (traveller.folder.path() / "steps.json").string();
        // The service names Kanto's and Johto's games as the child does while it departs.
        const RegionStandIn kanto(ServiceGameRegion::kanto, worldprofile::romSHA1());
        return testsupport::killchild::diedBySignal(
            departureChild, orders, traveller.folder.path() / "orders.json", departureDeadline);
    }

    std::shared_ptr<prylferry::FerryJournal> journal(const Traveller& traveller) const
    {
        return QuorProfileLobbyModel::ferryJournal(traveller.trader.root / "support",
            fake.serverProfile().origin, fakeservice::FakeProfileService::pathPrefix,
            traveller.character.login.account, traveller.character.profile.id);
    }

    // What the next start does with a journaled journey: the departure's recovery, with no source game,
    // settles it with the service's status; a begin the service never received is sent again, the same
    // bytes, as the arrival's resume does. The reply that settled it.
    FerryResponse settleJourney(const Traveller& traveller)
    {
        const auto access = std::make_shared<QuorFerryAccountAccess>(
            fake.serverProfile(traveller.character.profile.id), traveller.character.login,
            traveller.character.profile, [] { return true; },
            [] { return std::make_shared<prylnetwork::URLSessionHTTPClient>(); },
            [] { return std::make_shared<prylnetwork::SystemSpeechScheduler>(); }, true);
        const auto journaled = journal(traveller);
        prylservices::ferry::ServiceFerryDeparturePorts ports;
        ports.snapshot = []() -> QCoro::Task<prylservices::ferry::ServiceFerrySourceSnapshot> {
            throw prylservices::ferry::ServiceFerrySourceError(
                prylservices::ferry::ServiceFerrySourceError::Case::ownerChanged);
        };
        ports.hold = []() -> QCoro::Task<> { co_return; };
        ports.releaseUnsent = []() -> QCoro::Task<> { co_return; };
        ports.query = [access](prylferry::FerryRequest request) { return access->queryDeparture(request); };
        ports.perform = [access](prylferry::FerryRequest request, std::shared_ptr<prylferry::FerryJournal> on,
                            prylservices::ferry::ServiceFerryDeparturePorts::Image destination) {
            return access->performDeparture(std::move(request), std::move(on), std::move(destination));
        };
        const auto departure = ServiceFerryDeparture::create(journaled, std::move(ports));
        const auto capabilities = testsupport::runTask(access->capabilities(), departureDeadline);
        const auto pending = journaled->pending();
        try {
            return testsupport::runTask(departure->recover(capabilities), departureDeadline);
        } catch (const prylnetwork::ServiceProfileError& error) {
            if (!pending || pending->action() != FerryAction::begin
                || error != prylnetwork::ServiceProfileError::server("journey_not_found"))
                throw;
        }
        testsupport::runTask(departure->retryBegin(&johtoCartridge, capabilities), departureDeadline);
        return testsupport::runTask(departure->recover(capabilities), departureDeadline);
    }

    // The save the device holds is the service's head.
    void expectStoredSaveIsTheHead(const Traveller& traveller)
    {
        const auto stored = traveller.trader.batteryStore().load(worldprofile::romSHA1());
        ASSERT_TRUE(stored);
        EXPECT_EQ(worldprofile::saveProfile().validate(stored->image.bytes()).digest,
            fake.ledger().current(traveller.character.profile.id).digest);
    }

    // After the kill, the character is in one place: with no journey journaled, the service holds none and
    // the source game plays again from the service's head; with one, the service holds it alone, the journal
    // settles it, and it carries the very save the device and the service hold.
    void expectInOnePlace(Traveller& traveller)
    {
        const std::string& id = traveller.character.profile.id;
        bool journeyJournaled = false;
        {
            // The journal's records name Kanto's game as the child did.
            const RegionStandIn kanto(ServiceGameRegion::kanto, worldprofile::romSHA1());
            journeyJournaled = journal(traveller)->hasUnresolvedJourney();
        }
        if (!journeyJournaled) {
            EXPECT_EQ(fake.ferry().journeys(id), 0u) << "a journey left that the device does not know of";
            auto& played = traveller.trader;
            played.makeModel(traveller.character.profile, traveller.character.authority,
                traveller.character.credential, serviceHTTP, clock, traveller.character.login.account);
            played.play();
            expectLedgerSaveAdmittedAndStored(played);
            EXPECT_FALSE(played.model->hasHeldFerrySource());
            return;
        }
        const RegionStandIn kanto(ServiceGameRegion::kanto, worldprofile::romSHA1());
        const FerryResponse settled = settleJourney(traveller);
        EXPECT_EQ(settled.state(), "pending");
        EXPECT_EQ(fake.ferry().journeys(id), 1u);
        EXPECT_FALSE(journal(traveller)->pending()) << "the journal does not hold the begin's answer";
        expectStoredSaveIsTheHead(traveller);
        const auto entries = journal(traveller)->entries();
        ASSERT_FALSE(entries.empty());
        const auto begin = prylferry::FerryRequest::recovered(entries.front().request);
        const auto* source = begin.member("intent") ? begin.member("intent")->member("source") : nullptr;
        ASSERT_TRUE(source && source->member("digest"));
        EXPECT_EQ(*source->member("digest")->string(), fake.ledger().current(id).digest)
            << "the journey does not carry the save the service holds";
    }

    const RegionStandIn m_johto { ServiceGameRegion::johto, worldprofile::secondregion::romSHA1() };
    int m_travellers = 0;
};

// Killed at each step of the departure that writes a file or that the service took, a fresh process finds
// the character in one place: no journey and the source game playing from the save the service holds, or
// the one journey the service holds.
TEST_F(PlayerFerryDepartureKillTest, ADepartureKilledAtItsStepsLeavesTheCharacterInOnePlace)
{
    std::vector<std::string> steps;
    {
        const auto unkilled = traveller();
        ASSERT_FALSE(depart(*unkilled, std::nullopt)) << "the departure died unkilled";
        steps = nlohmann::json::parse(std::ifstream(unkilled->folder.path() / "steps.json"));
        ASSERT_EQ(fake.ferry().journeys(unkilled->character.profile.id), 1u);
        expectInOnePlace(*unkilled);
    }
    // Each kind of step is killed at once; the ferry journal's writes are each a moment of their own.
    const auto kills = testsupport::killPoints(steps, [](const std::string& step) { return step; });
    for (const std::size_t kill : kills) {
        const std::string& step = steps[kill - 1];
        const int occurrence = static_cast<int>(std::count(steps.begin(), steps.begin() + kill, step));
        SCOPED_TRACE(::testing::Message() << "killed at step " << kill << ": " << step << " #" << occurrence);
        const auto killed = traveller();
        ASSERT_TRUE(depart(*killed, std::pair(step, occurrence))) << "the child was not killed";
        expectInOnePlace(*killed);
    }
    RecordProperty("steps", static_cast<int>(steps.size()));
    RecordProperty("kills", static_cast<int>(kills.size()));
}

} // namespace
} // namespace quorhost::testing
