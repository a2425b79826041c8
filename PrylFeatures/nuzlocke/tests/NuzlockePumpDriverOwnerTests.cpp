/*
 * Drives the pump's driver owner through whole commands and compares each decision with the
 * journal, the recovery store and the rules service. An image is attached first, then the run is
 * opened and the driver prepared, and after that native events are processed. A command starts in
 * the mailbox, runs as a pump job on the shared owner, coordinator and store, and its outcome is
 * read back from the mailbox. The coordinator sends its own requests through that same mailbox.
 */
#include "PrylFeatures/nuzlocke/pump/NuzlockePumpDriverOwner.hpp"

#include "PrylCore/tests/ClaimedCartridgeImage.hpp"
#include "PrylFeatures/nuzlocke/NuzlockeRecoveryStore.hpp"
#include "PrylFeatures/nuzlocke/NuzlockeSessionCoordinator.hpp"
#include "PrylFeatures/nuzlocke/pump/NuzlockePumpDispatch.hpp"
#include "PrylFeatures/nuzlocke/pump/NuzlockePumpMailbox.hpp"
#include "PrylFeatures/nuzlocke/tests/NuzlockeDriverTestEvents.hpp"
#include "PrylFeatures/nuzlocke/tests/NuzlockePumpTestDriver.hpp"
#include "PrylFeatures/nuzlocke/tests/NuzlockeTestCartridges.hpp"
#include "tests/support/TemporaryFolder.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

using namespace prylfeatures;
using namespace nuzlocketest;
using prylcore::NuzlockeNativeEvent;

namespace {

// The run's profile, not the namespace of the record fixtures.
using nuzlocketest::profile;

using Command = NuzlockePumpCommand;
using PumpCase = NuzlockePumpFailure::Case;
using NativeKind = NuzlockeNativeEvent::Kind;

// The mailbox is built with this generation, so starting a job and reading its outcome have to
// present the same number.
constexpr std::int64_t ownerTestGeneration = 3;

// The pump's components built as the pump builds them, its jobs run by its dispatcher. The driver owner is
// attached to a cartridge image directly: a cartridge that carries runs is known by its digest, so no file a
// test can write attaches one.
class NuzlockePumpDriverOwnerTest : public testsupport::TemporaryFolderTest {
protected:
    // Goes round the mailbox, so a refusal is thrown to the caller instead of arriving as a poll's
    // error.
    void attach(const prylcore::CartridgeImage& image)
    {
        owner->attach(image, attachCommand(), coordinator, store);
    }
    static Command attachCommand()
    {
        return { .id = identifier('0'),
            .kind = Command::Kind::attachDriver,
            .romPath = "/roms/missing.gba",
            .ownerToken = ownerToken,
            .ownerGeneration = driverGeneration };
    }
    // Gives the command a fresh identifier, because the mailbox answers a repeated one with false
    // and the start expectation would fail. Validation comes before the start, so a malformed
    // command throws here, whereas a refusal by the job comes back in the poll's error.
    NuzlockePumpPoll run(Command command)
    {
        command.id = identifier(nextID++);
        command.validate();
        EXPECT_TRUE(mailbox->start(command, profile, ownerTestGeneration));
        runNuzlockePumpJob({ command, owner, coordinator, store, mailbox }, {});
        return carriedOutcome(*mailbox, ownerTestGeneration, service, command.id);
    }
    NuzlockePumpResult result(Command command) { return expectedResult(run(std::move(command))); }
    // Opens the run and prepares the attached driver at save revision 3.
    void openPrepared()
    {
        result({ .kind = Command::Kind::open });
        result({ .kind = Command::Kind::prepareColdOwner, .revision = 3 });
    }
    // Uses the save revision that openPrepared set. The checkpoint is built from the command's
    // event, because the parameter has been moved from by then.
    static Command processing(NuzlockeNativeEvent event, bool withCheckpoint = false,
        std::optional<std::string> authorization = std::nullopt)
    {
        Command command { .kind = Command::Kind::processNative, .revision = 3, .event = std::move(event) };
        if (withCheckpoint)
            command.checkpoint = nativeCheckpoint(*command.event);
        command.authorization = std::move(authorization);
        return command;
    }
    std::int64_t journaled() const { return coordinator->currentState().sequence; }

    // Counts up from '1', leaving '0' to the attach command that goes straight to the owner.
    char nextID = '1';
    RulesService service { profile };
    std::shared_ptr<NuzlockePumpMailbox> mailbox
        = std::make_shared<NuzlockePumpMailbox>(profile, ownerTestGeneration);
    std::shared_ptr<NuzlockeRecoveryStore> store = std::make_shared<NuzlockeRecoveryStore>(folder(), profile);
    // The callback holds its own shared pointer, which keeps the mailbox alive as long as the
    // callback. Members are initialised in declaration order, so the mailbox has to stay declared
    // above this one for the capture to copy a pointer that is already set.
    std::shared_ptr<NuzlockeSessionCoordinator> coordinator = std::make_shared<NuzlockeSessionCoordinator>(
        folder(), profile,
        [mailbox = mailbox](std::vector<std::uint8_t> body) { return mailbox->request(std::move(body)); });
    std::shared_ptr<NuzlockePumpDriverOwner> owner = std::make_shared<NuzlockePumpDriverOwner>();
};

// Each event's decision comes back with the run state after it; an authorised start reaches the service
// within its own command.
TEST_F(NuzlockePumpDriverOwnerTest, NativeEventsAreDecidedJournaledAndAnAuthorisedStartIsAcknowledged)
{
    attach(fireRedTables().image(fireRed));
    openPrepared();
    // The rows share one run, so their order matters: the journal goes from 1 to 2, while the
    // service's count stays at 1 after the unauthorised flee.
    const struct {
        const char* name;
        Command command;
        NuzlockePumpNativeDecision decision;
        std::int64_t journaled;
        std::size_t applied;
    } steps[] = {
        { "an authorised wild start",
            processing(monEvent(1, NativeKind::wildStart, 9), true, identifier('7')), { true, false, false },
            1, 1 },
        { "it flees, told without a checkpoint", processing(battleEnd(2, 9, 4)),
            { std::nullopt, true, false }, 2, 1 },
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        const NuzlockePumpResult processed = result(step.command);
        ASSERT_TRUE(processed.nativeDecision && processed.state);
        EXPECT_EQ(processed.nativeDecision->captureAllowed, step.decision.captureAllowed);
        EXPECT_EQ(processed.nativeDecision->requestSave, step.decision.requestSave);
        EXPECT_EQ(processed.nativeDecision->runEnded, step.decision.runEnded);
        EXPECT_EQ(*processed.state, coordinator->currentState());
        EXPECT_EQ(processed.state->sequence, step.journaled);
        EXPECT_EQ(service.runs().applied(profile), step.applied);
        EXPECT_FALSE(processed.binding || processed.recovery || processed.acquisitionRequired);
    }
    // The second row brought no checkpoint, so the record still holds the first row's event.
    const std::optional<NuzlockeRecoveryRecord> record = store->current();
    ASSERT_TRUE(record) << "the start's checkpoint was not kept";
    EXPECT_EQ(record->event, *steps[0].command.event);

    // The image is the one already attached, and it is refused all the same.
    const Command again = attachCommand();
    EXPECT_EQ(
        pumpFailureOf([&] { owner->attach(fireRedTables().image(fireRed), again, coordinator, store); }),
        PumpCase::invalidCommand);
}

TEST_F(NuzlockePumpDriverOwnerTest, AReplacementCartridgeGetsTheDriverThatTakesNoCheckpoints)
{
    attach(prylcore::ClaimedCartridgeImage::of(redux));
    openPrepared();
    const auto plain = pryltrade::fixtures::plaintextBytes(ivysaur());
    const NuzlockeNativeEvent start
        = monEvent(1, NativeKind::wildStart, 9, std::vector<std::uint8_t>(plain.begin(), plain.end()), redux);

    // The command passes validation inside run, so this refusal comes from the job and not from
    // the command's shape.
    EXPECT_EQ(run(processing(start, true)).error, PumpCase::invalidCommand);
    Command acquisitions { .kind = Command::Kind::prepareAcquisitions,
        .revision = 3,
        .event = start,
        .checkpoint = nativeCheckpoint(start) };
    acquisitions.recovered = rebuiltSave(start, *acquisitions.checkpoint);
    EXPECT_EQ(run(acquisitions).error, PumpCase::invalidCommand);
    EXPECT_EQ(journaled(), 0);
    EXPECT_FALSE(store->current());

    // A second attach is refused before its file is looked at, and the first driver stays.
    EXPECT_EQ(run(attachCommand()).error, PumpCase::invalidCommand);
    // The same start goes in without its checkpoint and gets sequence 1, so the refusals used up
    // neither the event nor a number.
    const NuzlockePumpResult processed = result(processing(start));
    ASSERT_TRUE(processed.nativeDecision);
    EXPECT_EQ(processed.nativeDecision->captureAllowed, true);
    EXPECT_EQ(processed.state->sequence, 1);
    EXPECT_EQ(journaled(), 1);
}

} // namespace
