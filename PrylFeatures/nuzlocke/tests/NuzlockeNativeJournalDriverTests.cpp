#include "PrylFeatures/nuzlocke/NuzlockeNativeJournalDriver.hpp"

#include "PrylCore/tests/ClaimedCartridgeImage.hpp"
#include "PrylFeatures/nuzlocke/NuzlockeRecoveryStore.hpp"
#include "PrylFeatures/nuzlocke/tests/NuzlockeRecoveryTestValues.hpp"
#include "PrylFeatures/nuzlocke/tests/NuzlockeRulesService.hpp"
#include "PrylFeatures/nuzlocke/tests/NuzlockeTestCartridges.hpp"
#include "tests/support/TemporaryFolder.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

using namespace prylfeatures;
using namespace nuzlocketest;
using testsupport::runTask;

namespace {

using SessionCase = NuzlockeSessionError::Case;
using RecoveryCase = NuzlockeRecoveryError::Case;

const NuzlockeSpeciesRules& speciesRules()
{
    static const auto rules
        = NuzlockeSpeciesRules::make(prylcore::ClaimedCartridgeImage::of(inclementEmerald));
    return rules;
}

const NuzlockeEncounter leftOpen = encounter();
const NuzlockeEvent leftOpenStart { NuzlockeEvent::EncounterStart { leftOpen } };
const NuzlockeEvent leftOpenCapture { NuzlockeEvent::CaptureIntent { intent(leftOpen) } };
const NuzlockeEvent leftOpenInterrupted { NuzlockeEvent::EncounterEnd {
    leftOpen.id, NuzlockeOutcome::interrupted } };

class NuzlockeNativeJournalDriverTest : public testsupport::TemporaryFolderTest {
protected:
    void SetUp() override
    {
        session = std::make_unique<NuzlockeSessionCoordinator>(
            folder() / "session", profile, service.transport());
        runTask(session->openSession());
        store = std::make_unique<NuzlockeRecoveryStore>(folder() / "recovery", profile);
    }

    std::unique_ptr<NuzlockeNativeJournalDriver> makeDriver()
    {
        return std::make_unique<NuzlockeNativeJournalDriver>(
            *session, speciesRules(), 1, ownerToken, store.get());
    }
    void recordRun(const std::vector<NuzlockeEvent>& events)
    {
        for (const NuzlockeEvent& event : events)
            runTask(session->record(fireRed, 3, event));
    }
    std::int64_t journaled() const { return session->currentState().sequence; }
    std::size_t sent() const { return service.runs().applied(profile); }

    RulesService service { profile };
    std::unique_ptr<NuzlockeSessionCoordinator> session;
    std::unique_ptr<NuzlockeRecoveryStore> store;
};

TEST_F(NuzlockeNativeJournalDriverTest, ADriverNeedsAGenerationAndAnOwnerTokenThatIsAnIdentifier)
{
    const struct {
        const char* name;
        std::uint64_t generation;
        std::string token;
    } refused[] = {
        { "generation 0", 0, ownerToken },
        { "a token one character short", 1, ownerToken.substr(1) },
        { "a token in capitals", 1, std::string(32, 'A') },
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        expectError(NuzlockeError::Case::invalidBinding, [&] {
            NuzlockeNativeJournalDriver(*session, speciesRules(), c.generation, c.token, store.get());
        });
    }
    EXPECT_NO_THROW(NuzlockeNativeJournalDriver(*session, speciesRules(), 1, ownerToken, nullptr));
}

TEST_F(NuzlockeNativeJournalDriverTest, PreparingWithoutAnOpenEncounterRecordsNothing)
{
    const auto driver = makeDriver();
    runTask(driver->prepareColdOwner(4));
    EXPECT_EQ(journaled(), 0);
}

// The encounter an earlier game session left open ends as interrupted, on the encounter's own cartridge
// and the running save's revision, and waits in the journal for the owner's flush.
TEST_F(NuzlockeNativeJournalDriverTest, PreparingEndsTheEncounterAnEarlierGameLeftOpenOnceWithoutSending)
{
    recordRun({ leftOpenStart });
    const auto driver = makeDriver();
    runTask(driver->prepareColdOwner(4));
    ASSERT_EQ(journaled(), 2);
    EXPECT_FALSE(session->currentState().active);
    EXPECT_EQ(
        runTask(session->recordOrReplay(fireRed, 4, leftOpenInterrupted, 2)).event, leftOpenInterrupted);
    EXPECT_EQ(journaled(), 2) << "the encounter's end differs from the one expected";
    EXPECT_EQ(sent(), 0u);

    EXPECT_EQ(failureOf<NuzlockeSessionError>(driver->prepareColdOwner(4)), SessionCase::operationInProgress);
    EXPECT_EQ(journaled(), 2);
}

// A pending capture must be recovered from its checkpoint first; the driver stays unprepared, so the
// owner may prepare it again once the capture is recovered.
TEST_F(NuzlockeNativeJournalDriverTest, PreparingIsRefusedWhileACaptureIsPending)
{
    recordRun({ leftOpenStart, leftOpenCapture });
    const auto driver = makeDriver();
    for (int attempt = 0; attempt < 2; ++attempt)
        EXPECT_EQ(failureOf<NuzlockeRecoveryError>(driver->prepareColdOwner(4)), RecoveryCase::unavailable);
    EXPECT_EQ(journaled(), 2);
}

} // namespace
