#include "PrylFeatures/nuzlocke/tests/NuzlockeRulesService.hpp"
#include "PrylFeatures/nuzlocke/tests/NuzlockeTestValues.hpp"
#include "tests/support/KillChild.hpp"
#include "tests/support/KillPoints.hpp"
#include "tests/support/TemporaryFolder.hpp"

#include <csignal>

using namespace prylfeatures;
using namespace nuzlocketest;
using pryltradestorage::JournalWriteStage;
namespace killchild = testsupport::killchild;

namespace {

constexpr const char* sessionKillChild = "NuzlockeSessionKillChild.PlaysTheRunUntilItsStep";
constexpr std::int64_t runEvents = 4;

// The steps a run reaches: each stage of each file write and each request sent and answered. The process
// dies by SIGKILL at step `kill` (from 1); 0 lets it live.
class RunSteps {
public:
    explicit RunSteps(std::size_t kill)
        : m_kill(kill)
    {
    }

    void reach(const std::string& step)
    {
        m_reached.push_back(step);
        if (m_reached.size() == m_kill)
            std::raise(SIGKILL);
    }
    pryltradestorage::JournalFault writes()
    {
        return [this](JournalWriteStage stage) {
            // The stages of a whole-file write in their order: a nuzlocke file has no head file.
            static const char* const names[] = { "temporary created", "half written", "file synced",
                "before rename", "renamed", "folder synced" };
            if (stage == JournalWriteStage::temporaryCreated)
                ++m_writes;
            reach("write " + std::to_string(m_writes) + ": " + names[static_cast<std::size_t>(stage)]);
        };
    }
    const std::vector<std::string>& reached() const { return m_reached; }

private:
    std::size_t m_kill;
    std::size_t m_writes = 0;
    std::vector<std::string> m_reached;
};

// A device's run on its folder: the session opened, two events recorded and sent, two more recorded, and
// the session closed, which sends them.
void playRun(const std::filesystem::path& directory, RulesService& service, RunSteps& steps)
{
    service.onStep = [&](const std::string& step) { steps.reach(step); };
    NuzlockeSessionCoordinator coordinator(directory, profile, service.transport(), steps.writes());
    testsupport::runTask(coordinator.openSession());
    for (std::int64_t sequence = 1; sequence <= runEvents; ++sequence) {
        testsupport::runTask(coordinator.record(fireRed, 0, fleeingRunEvent(sequence)));
        if (sequence == 2)
            testsupport::runTask(coordinator.flush());
    }
    testsupport::runTask(coordinator.closeSession());
}

// What a fresh process does with the folder: the session opened again (an interrupted close finished
// first), the events the journal lacks recorded, and the session closed.
void finishRun(const std::filesystem::path& directory, RulesService& service)
{
    NuzlockeSessionCoordinator coordinator(directory, profile, service.transport());
    testsupport::runTask(coordinator.openSession());
    for (std::int64_t sequence = coordinator.currentState().sequence + 1; sequence <= runEvents; ++sequence)
        testsupport::runTask(coordinator.record(fireRed, 0, fleeingRunEvent(sequence)));
    testsupport::runTask(coordinator.closeSession());
}

// The events the service applied, by sequence and content.
std::vector<nlohmann::json> appliedEvents(const fakeservice::FakeNuzlockeRuns& runs)
{
    std::vector<nlohmann::json> events;
    for (const nlohmann::json& request : runs.requests(profile))
        if (request.at("action") == "event")
            events.push_back({ { "sequence", request.at("sequence") }, { "event", request.at("event") } });
    return events;
}

TEST(NuzlockeSessionKillChild, PlaysTheRunUntilItsStep)
{
    const auto orders = killchild::orders();
    if (!orders)
        GTEST_SKIP() << "only run as the child of a kill test";
    RulesService service(profile, orders->at("service").get<std::string>());
    RunSteps steps(orders->at("kill").get<std::size_t>());
    playRun(orders->at("directory").get<std::string>(), service, steps);
    ADD_FAILURE() << "the child was not killed";
}

// Killed at any write of its session file or journal, or with any request sent or answered unseen, a run
// is finished by a fresh process: every event reaches the service exactly once, and the session closes with
// journal and service agreeing.
TEST(NuzlockeSessionKillTest, KilledRunIsFinishedWithEveryEventAppliedOnce)
{
    const testsupport::TemporaryFolder folder;
    RulesService unkilled(profile);
    RunSteps all(0);
    playRun(folder.path() / "unkilled", unkilled, all);
    const std::vector<nlohmann::json> expected = appliedEvents(unkilled.runs());
    ASSERT_EQ(expected.size(), static_cast<std::size_t>(runEvents));

    const std::filesystem::path directory = folder.path() / "Nuzlocke";
    const std::filesystem::path serviceFile = folder.path() / "service.json";
    // Every request is its own kind of moment; a write's moments are its stages.
    const auto kindOf = [](const std::string& step) {
        return step.starts_with("write ") ? step.substr(step.find(':')) : step;
    };
    for (const std::size_t kill : testsupport::killPoints(all.reached(), kindOf)) {
        SCOPED_TRACE(all.reached()[kill - 1]);
        std::filesystem::remove_all(directory);
        std::filesystem::remove(serviceFile);
        ASSERT_TRUE(killchild::diedBySignal(sessionKillChild,
            { { "directory", directory.string() }, { "service", serviceFile.string() }, { "kill", kill } },
            folder.path() / "orders.json"));

        RulesService service(profile, serviceFile);
        finishRun(directory, service);
        EXPECT_EQ(appliedEvents(service.runs()), expected);
        EXPECT_EQ(service.runs().applied(profile), static_cast<std::size_t>(runEvents));
        const nlohmann::json run = service.runs().answer(profile, { { "action", "state" }, { "v", 1 } });
        EXPECT_FALSE(run.contains("session")) << "the service's session was left open";
    }
}

} // namespace
