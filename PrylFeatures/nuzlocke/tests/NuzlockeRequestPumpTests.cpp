/*
 * Plays the outside driver of a request pump: it begins a command, polls until the pump asks for a
 * request or has an outcome, and carries the request to the service fake. A command refused at
 * begin throws, while one that has started reports its failure in the poll's error. Most tests
 * carry a job through to its end, and two stop at the first request to fail or cancel it. Profile
 * and generation go with every call and must match those the pump was made with.
 */
#include "PrylFeatures/nuzlocke/NuzlockeRecoveryError.hpp"
#include "PrylFeatures/nuzlocke/NuzlockeRecoveryStore.hpp"
#include "PrylFeatures/nuzlocke/pump/NuzlockeRequestPump.hpp"
#include "PrylFeatures/nuzlocke/tests/NuzlockePumpTestDriver.hpp"
#include "PrylFeatures/nuzlocke/tests/NuzlockeRecoveryTestValues.hpp"
#include "PrylFeatures/nuzlocke/tests/NuzlockeRulesService.hpp"
#include "PrylFeatures/nuzlocke/tests/NuzlockeTestValues.hpp"
#include "tests/support/TemporaryFolder.hpp"

#include <fstream>

using namespace prylfeatures;
using namespace nuzlocketest;
using Command = NuzlockePumpCommand;
using Kind = NuzlockePumpCommand::Kind;
using Status = NuzlockePumpPoll::Status;
using PumpCase = NuzlockePumpFailure::Case;

namespace {

constexpr std::int64_t pumpGeneration = 2;

// Each new command in a test needs its own digit: a finished id gives back its old outcome, and an
// id reused for another kind is refused.
Command pumpCommand(char digit, Kind kind)
{
    return { .id = identifier(digit), .kind = kind };
}

// Holds a pump whose session is still closed; a test that needs an open one runs an open command
// first.
class NuzlockeRequestPumpTest : public testsupport::TemporaryFolderTest {
protected:
    // Tests call settled after begin, respond or cancel, and poll only where the state must
    // already be there.
    NuzlockePumpPoll poll() const { return pump->poll(profile, pumpGeneration); }
    NuzlockePumpPoll settled() const { return settledPoll(*pump, pumpGeneration); }
    // Runs `job` to its outcome, carrying each of its requests to the service.
    NuzlockePumpPoll run(const Command& job)
    {
        pump->begin(job, profile, pumpGeneration);
        return carriedOutcome(*pump, pumpGeneration, service, job.id);
    }
    NuzlockePumpResult result(const Command& job) { return expectedResult(run(job)); }
    // Empty when the job succeeded, so a comparison with an expected case fails then too.
    std::optional<PumpCase> jobFailure(const Command& job) { return run(job).error; }

    RulesService service { profile };
    std::unique_ptr<NuzlockeRequestPump> pump
        = std::make_unique<NuzlockeRequestPump>(folder(), profile, pumpGeneration);
};

// Uses no fixture, because it makes its own pumps and needs a folder that none of them has
// touched.
TEST(NuzlockeRequestPumpConstructionTest, AnUnusableOwnerTouchesNoFileAndAHeldFolderIsRefused)
{
    const testsupport::TemporaryFolder folder;
    // Generations below 1, a profile one character short and a profile with a capital letter. Each
    // row keeps its other value usable, so one fault alone is enough.
    const struct {
        std::string profile;
        std::int64_t generation;
    } unusable[]
        = { { profile, 0 }, { profile, -1 }, { profile.substr(1), 1 }, { "A" + profile.substr(1), 1 } };
    for (const auto& owner : unusable) {
        EXPECT_EQ(pumpFailureOf(
                      [&] { NuzlockeRequestPump(folder.path() / "run", owner.profile, owner.generation); }),
            PumpCase::staleOwner)
            << owner.profile << " " << owner.generation;
        // Checked after every refusal, so an owner must be turned down before the run's folder is
        // created.
        EXPECT_FALSE(std::filesystem::exists(folder.path() / "run"));
    }
    // Stays alive while a second pump is made with the same owner and folder, so only the hold can
    // cause the conflict. That error comes from the recovery store's type and not from the pump's.
    const NuzlockeRequestPump held(folder.path() / "run", profile, 1);
    expectRecoveryError(NuzlockeRecoveryError::Case::conflict,
        [&] { NuzlockeRequestPump(folder.path() / "run", profile, 1); });
}

TEST_F(NuzlockeRequestPumpTest, ARunOpensShowsItsSeedAndClosesThroughTheOutsideDriver)
{
    // With no session open the job starts and then fails, without sending anything; the list of
    // actions below proves it.
    EXPECT_EQ(jobFailure(pumpCommand('0', Kind::state)), PumpCase::recoveryRequired);

    const NuzlockePumpResult opened = result(pumpCommand('1', Kind::open));
    // Both values are dereferenced below.
    ASSERT_TRUE(opened.binding && opened.state);
    EXPECT_EQ(*opened.binding, pump->coordinator().binding());
    EXPECT_EQ(*opened.state, pump->coordinator().currentState());
    EXPECT_EQ(opened.serverSequence, 0);
    EXPECT_EQ(opened.reconciledSequence, 0);
    EXPECT_EQ(opened.terminal, false);
    // Opening takes two requests in this order, and they are the only ones since the pump was
    // made.
    EXPECT_EQ(service.actions(), (std::vector<std::string> { "state", "open_session" }));

    const NuzlockePumpResult seeded
        = result(Command { .id = identifier('2'), .kind = Kind::seed, .rom = fireRed });
    EXPECT_EQ(seeded.seed, opened.binding->seed(fireRed));
    // A result carries only what its command asks for, so the seed comes without a state.
    EXPECT_FALSE(seeded.state);

    const NuzlockePumpResult recovery = result(pumpCommand('3', Kind::recoveryState));
    EXPECT_EQ(recovery.state, opened.state);
    // The state is there but no recovery, as no checkpoint has been recorded in this run.
    EXPECT_FALSE(recovery.recovery);

    const NuzlockePumpResult closed = result(pumpCommand('4', Kind::close));
    EXPECT_TRUE(closed.state);
    EXPECT_FALSE(closed.binding);
    // Nothing was saved between opening and closing, so the revision is unchanged.
    EXPECT_EQ(closed.saveRevision, opened.saveRevision);

    // After a close this command still succeeds, only with nothing in it, unlike the state command
    // that failed before the opening.
    const NuzlockePumpResult unopened = result(pumpCommand('5', Kind::recoveryState));
    EXPECT_FALSE(unopened.state || unopened.recovery) << "a closed session still shows a state";
}

TEST_F(NuzlockeRequestPumpTest, TheSameCommandRunsOnceAndItsIdCannotBeReused)
{
    const Command opening = pumpCommand('1', Kind::open);
    pump->begin(opening, profile, pumpGeneration);
    // Beginning the running command again is accepted and changes nothing.
    pump->begin(opening, profile, pumpGeneration);
    ASSERT_EQ(settled().status, Status::request);
    // The id is compared before the pump looks at whether it is busy: a known id with another kind
    // is invalid, and only a new id is told to wait.
    EXPECT_EQ(pumpFailureOf([&] { pump->begin(pumpCommand('1', Kind::flush), profile, pumpGeneration); }),
        PumpCase::invalidCommand);
    EXPECT_EQ(pumpFailureOf([&] { pump->begin(pumpCommand('2', Kind::flush), profile, pumpGeneration); }),
        PumpCase::busy);

    // Answers the request by hand with a failure in place of a reply. The service is never asked,
    // so its list of bodies stays empty.
    pump->respond(
        profile, pumpGeneration, opening.id, *poll().request, std::nullopt, PumpCase::credentialRejected);
    EXPECT_EQ(settled().error, PumpCase::credentialRejected);
    EXPECT_EQ(service.sent.size(), 0u);
    pump->begin(opening, profile, pumpGeneration);
    // A plain poll is enough, because the stored outcome is there without any further work.
    EXPECT_EQ(poll().error, PumpCase::credentialRejected) << "a finished command ran again";

    pump->retire();
    // Even on a retired pump the malformed id is reported as such; only a well-formed command gets
    // as far as the stale owner.
    EXPECT_EQ(pumpFailureOf(
                  [&] { pump->begin(Command { .id = "x", .kind = Kind::state }, profile, pumpGeneration); }),
        PumpCase::invalidCommand);
    EXPECT_EQ(pumpFailureOf([&] { pump->begin(pumpCommand('3', Kind::state), profile, pumpGeneration); }),
        PumpCase::staleOwner);
}

TEST_F(NuzlockeRequestPumpTest, ACommandCancelledWhileItsReplyIsAwaitedEndsCancelled)
{
    const Command opening = pumpCommand('1', Kind::open);
    pump->begin(opening, profile, pumpGeneration);
    ASSERT_EQ(settled().status, Status::request);
    // The open request is never answered, so the cancel alone must bring the job to its end.
    pump->cancel(profile, pumpGeneration, opening.id);
    const NuzlockePumpPoll outcome = settled();
    EXPECT_EQ(outcome.error, PumpCase::cancelled);
    EXPECT_FALSE(outcome.result);
}

TEST_F(NuzlockeRequestPumpTest, StepsThatNeedADriverOrARecordRefuseWithoutThem)
{
    const std::filesystem::path roms = folder() / "roms";
    std::filesystem::create_directories(roms);
    std::ofstream(roms / "empty.gba");
    std::ofstream(roms / "plain.gba") << "not a cartridge with runs";
    // Exactly the largest size allowed. This file passes the checks on the file and fails later,
    // for want of an open session, while one byte more in large.gba is already an invalid command.
    std::filesystem::resize_file(roms / "plain.gba", NuzlockePumpDriverOwner::maximumRomBytes);
    std::ofstream(roms / "large.gba");
    std::filesystem::resize_file(roms / "large.gba", NuzlockePumpDriverOwner::maximumRomBytes + 1);
    // Points at the file that passes those checks, so the refusal is for the link itself.
    std::filesystem::create_symlink(roms / "plain.gba", roms / "link.gba");
    const struct {
        std::filesystem::path rom;
        PumpCase failure;
    } attaches[] = {
        { roms, PumpCase::invalidCommand },
        { roms / "empty.gba", PumpCase::invalidCommand },
        { roms / "large.gba", PumpCase::invalidCommand },
        { roms / "link.gba", PumpCase::invalidCommand },
        { roms / "plain.gba", PumpCase::recoveryRequired },
    };
    // Counts on through the whole test: 1 to 5 for the attaches, then 6 to 8. The two processing
    // commands take b and c, so no id repeats.
    char digit = '1';
    for (const auto& c : attaches) {
        const Command attach { .id = identifier(digit++),
            .kind = Kind::attachDriver,
            .romPath = c.rom.string(),
            .ownerToken = identifier('a'),
            .ownerGeneration = 1 };
        EXPECT_EQ(jobFailure(attach), c.failure) << c.rom;
    }
    EXPECT_EQ(
        jobFailure(Command { .id = identifier(digit++), .kind = Kind::prepareColdOwner, .revision = 0 }),
        PumpCase::recoveryRequired);
    prylcore::NuzlockeNativeEvent caught = nativeEvent(17);
    caught.kind = prylcore::NuzlockeNativeEvent::Kind::caught;
    // Without an attached driver the event is refused in the same way with and without a
    // checkpoint.
    for (const bool withCheckpoint : { false, true }) {
        Command processing { .id = identifier(withCheckpoint ? 'c' : 'b'),
            .kind = Kind::processNative,
            .revision = 3,
            .event = caught };
        // Made from the same event, so that ROM, sequence and kind agree and a mismatch cannot be
        // the cause.
        if (withCheckpoint)
            processing.checkpoint = nativeCheckpoint(*processing.event);
        EXPECT_EQ(jobFailure(processing), PumpCase::recoveryRequired) << "checkpoint: " << withCheckpoint;
    }

    // Opens the session first, so that the seal below is not refused merely because the run is
    // closed.
    result(pumpCommand(digit++, Kind::open));
    const Command sealing { .id = identifier(digit++),
        .kind = Kind::sealRecovery,
        .recovered = prylcoretests::sampleRecoveredSave(),
        .sealedRequest = std::vector<std::uint8_t> { 1 },
        .receiptDigest = std::string(64, 'd'),
        .receiptOperation = identifier('e') };
    EXPECT_EQ(jobFailure(sealing), PumpCase::invalidCommand);
    // The refused seal must leave no record behind in the recovery store.
    EXPECT_FALSE(pump->recovery().current());
}

} // namespace
