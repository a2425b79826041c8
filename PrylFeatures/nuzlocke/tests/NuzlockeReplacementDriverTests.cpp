/*
 * Feeds hand-made native events to a replacement driver and follows each through three places: the
 * decision handed back, the session's journal, and the rule event that reaches the service fake
 * after a flush. The fixture owns the service and the session, and each test makes its driver over
 * that session. A driver must therefore be gone before startRun replaces the session. Rules are
 * built once per ROM and shared by the tests of a process.
 */
#include "PrylFeatures/nuzlocke/NuzlockeReplacementDriver.hpp"

#include "PrylFeatures/nuzlocke/tests/NuzlockeDriverTestEvents.hpp"
#include "PrylFeatures/nuzlocke/tests/NuzlockeRulesService.hpp"
#include "PrylFeatures/nuzlocke/tests/NuzlockeTestCartridges.hpp"
#include "tests/support/TemporaryFolder.hpp"

#include <gtest/gtest.h>

#include <map>
#include <memory>

using namespace prylfeatures;
using namespace nuzlocketest;
using prylcore::NuzlockeNativeEvent;
using pryltrade::fixtures::MonFields;
using testsupport::runTask;

namespace {

// The run's profile, not the namespace of the record fixtures.
using nuzlocketest::profile;

using Kind = NuzlockeNativeEvent::Kind;
using RuleCase = NuzlockeError::Case;

// Builds a ROM's rules on the first request and keeps them. The references stay valid while other
// ROMs are added, because a std::map does not move its elements.
const NuzlockeSpeciesRules& rulesOf(const std::string& rom)
{
    static std::map<std::string, NuzlockeSpeciesRules> rules;
    if (!rules.contains(rom))
        rules.emplace(rom, NuzlockeSpeciesRules::make(prylcore::ClaimedCartridgeImage::of(rom)));
    return rules.at(rom);
}

// The replacement cartridges keep their records unencrypted.
std::vector<std::uint8_t> plainMon(const MonFields& fields)
{
    const auto bytes = pryltrade::fixtures::plaintextBytes(fields);
    return { bytes.begin(), bytes.end() };
}

// Ivysaur's event on Crystal Advance Redux, the player's trainer bytes with it.
NuzlockeNativeEvent reduxEvent(
    std::uint64_t sequence, Kind kind, std::uint64_t battle, const MonFields& mon = ivysaur())
{
    NuzlockeNativeEvent event = monEvent(sequence, kind, battle, plainMon(mon), redux);
    event.trainer = std::vector<std::uint8_t>(13, 0x42);
    event.trainer->at(8) = 0;
    return event;
}

// Keeps one run per test. The service is declared before the session, so it is destroyed after it;
// the session's transport holds a pointer to the service.
class NuzlockeReplacementDriverTest : public testsupport::TemporaryFolderTest {
protected:
    void SetUp() override { startRun(); }

    // A fresh run on an empty folder and service.
    void startRun()
    {
        // The session goes first because it works on the folder and the service, which are both
        // replaced next. Assigning to the same service object keeps its address, and the new
        // transport is taken only afterwards.
        session.reset();
        std::filesystem::remove_all(folder());
        service = RulesService(profile);
        session = std::make_unique<NuzlockeSessionCoordinator>(folder(), profile, service.transport());
        runTask(session->openSession());
    }
    std::unique_ptr<NuzlockeReplacementDriver> preparedDriver(const std::string& rom = redux)
    {
        // Every driver here is prepared before it gets an event, with the same 3 that process
        // passes on.
        auto driver = std::make_unique<NuzlockeReplacementDriver>(*session, rulesOf(rom), 4, ownerToken);
        runTask(driver->prepareColdOwner(3));
        return driver;
    }
    NuzlockeNativeDecision process(NuzlockeReplacementDriver& driver, const NuzlockeNativeEvent& event)
    {
        // The empty last argument means that no checkpoint comes with the event.
        return runTask(driver.process(event, 3, std::nullopt));
    }
    // Doubles as the number of rule events recorded, since a fresh run starts at 0 and each
    // recorded event adds one.
    std::int64_t journaled() const { return session->currentState().sequence; }
    // The wire form of the last rule event sent.
    nlohmann::json lastSentEvent() const
    {
        // Reads the last body whatever its action, so callers flush first to make the rule event
        // the last one sent.
        const auto& body = service.sent.back();
        return nlohmann::json::parse(body.begin(), body.end()).at("event");
    }

    RulesService service { profile };
    std::unique_ptr<NuzlockeSessionCoordinator> session;
};

TEST_F(NuzlockeReplacementDriverTest, ADriverIsMadeOnlyForAReplacementCartridge)
{
    // FireRed and Emerald both have complete species rules, so their refusal comes from the ROM
    // itself.
    const NuzlockeSpeciesRules emeraldRules
        = NuzlockeSpeciesRules::make(NativeTables(emeraldOffsets).image(emerald));
    // The last two rows keep Redux's rules and change one value each: the generation or the token.
    const struct {
        const char* name;
        const NuzlockeSpeciesRules& species;
        std::uint64_t generation;
        std::string token;
    } refused[] = {
        { "FireRed", fireRedRules(), 4, ownerToken },
        { "Emerald", emeraldRules, 4, ownerToken },
        { "generation 0", rulesOf(redux), 0, ownerToken },
        { "a token in capitals", rulesOf(redux), 4, std::string(32, 'A') },
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        expectError(RuleCase::invalidBinding,
            [&] { NuzlockeReplacementDriver(*session, c.species, c.generation, c.token); });
    }
    // The same generation and token pass for every replacement ROM, which shows that the rows
    // above fail for the value they change.
    for (const std::string& rom : NuzlockeBinding::replacementRoms())
        EXPECT_NO_THROW(NuzlockeReplacementDriver(*session, rulesOf(rom), 4, ownerToken)) << rom;
}

// Without a checkpoint the delivered catch is saved with the battle's end, not on its own.
TEST_F(NuzlockeReplacementDriverTest, EachEventGetsItsDecisionAndAtMostOneRuleEvent)
{
    const MonFields fainted = ivysaur([](auto& mon) { mon.currentHP = 0; });
    // The steps form one story on a single driver and must stay in order, since the catch needs
    // its encounter and the delivery needs its catch. The decision's second value is false at the
    // delivery and true at the battle's end, where the save falls due.
    const struct {
        const char* name;
        NuzlockeNativeEvent event;
        NuzlockeNativeDecision decision;
        std::optional<std::string> rule;
    } steps[] = {
        { "a wild encounter begins", reduxEvent(1, Kind::wildStart, 9), { true, false, false },
            "encounter_start" },
        { "it is caught", reduxEvent(2, Kind::caught, 9), { std::nullopt, false, false }, "capture_intent" },
        { "the catch goes into the party",
            changed(reduxEvent(3, Kind::captureDelivered, 9), [](auto& e) { e.sourceObject = 2; }),
            { std::nullopt, false, false }, "capture_finalized" },
        { "its battle ends as a capture", battleEnd(4, 9, 7, redux), { std::nullopt, true, false },
            std::nullopt },
        { "a Pokémon dies", reduxEvent(5, Kind::death, 9, fainted), { std::nullopt, true, false }, "death" },
        { "the party is down", reduxEvent(6, Kind::wipe, 9, fainted), { std::nullopt, true, true }, "wipe" },
    };
    const auto driver = preparedDriver();
    std::int64_t expected = 0;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        EXPECT_EQ(process(*driver, step.event), step.decision);
        // Runs 1, 2, 3, 3, 4, 5 over the six steps: the battle's end gets a decision but records
        // nothing.
        expected += step.rule ? 1 : 0;
        EXPECT_EQ(journaled(), expected);
        runTask(session->flush());
        // The service must have applied exactly what the journal holds, so an event sent twice or
        // left behind fails at its own step.
        EXPECT_EQ(service.runs().applied(profile), static_cast<std::size_t>(expected));
        if (step.rule)
            EXPECT_EQ(lastSentEvent().at("kind"), *step.rule);
    }
}

TEST_F(NuzlockeReplacementDriverTest, ACatchWithoutTheTrainerIsRefusedAndRecordsNothing)
{
    const auto driver = preparedDriver();
    // Opens the encounter first, so that the missing trainer is the only reason left for the
    // refusal.
    process(*driver, reduxEvent(1, Kind::wildStart, 9));
    const NuzlockeNativeEvent theCatch = reduxEvent(2, Kind::caught, 9);
    // The task goes to refusalOf unrun, because the process helper would let the error escape.
    EXPECT_EQ(
        refusalOf(driver->process(changed(theCatch, [](auto& e) { e.trainer.reset(); }), 3, std::nullopt)),
        DriverRefusal(RuleCase::encounterMissing));
    EXPECT_EQ(journaled(), 1);
    // The same event, with the same sequence, is accepted once it carries its trainer: the refusal
    // used nothing up.
    EXPECT_EQ(process(*driver, theCatch), (NuzlockeNativeDecision { std::nullopt, false, false }));
    EXPECT_EQ(journaled(), 2);
}

// Each cartridge's own threshold decides: Redux's 255 takes a shiny value of 200, Radical Red's 8 does not.
TEST_F(NuzlockeReplacementDriverTest, ShinyByTheCartridgesThreshold)
{
    const struct {
        std::string rom;
        bool shiny;
    } cartridges[] = { { redux, true }, { radicalRed, false } };
    // Ivysaur's personality halves XOR to 0xb9f9: this trainer id makes the shiny value 200.
    const MonFields mon = ivysaur([](auto& fields) { fields.otId = 0xB9F9u ^ 200u; });
    for (const auto& cartridge : cartridges) {
        SCOPED_TRACE(cartridge.rom);
        // Each cartridge needs its own run, as both use sequence 1 and battle 9 and leave the
        // encounter open. The driver of the pass before is already destroyed here.
        startRun();
        const auto driver = preparedDriver(cartridge.rom);
        process(*driver, monEvent(1, Kind::wildStart, 9, plainMon(mon), cartridge.rom));
        runTask(session->flush());
        EXPECT_EQ(lastSentEvent().at("shiny"), cartridge.shiny);
    }
}

// A capture an earlier game session left pending ends with its encounter, as interrupted.
TEST_F(NuzlockeReplacementDriverTest, PreparingEndsAnEncounterWithAPendingCapture)
{
    const NuzlockeEncounter leftOpen = encounter(encounterID, area(1, redux));
    // Both events are recorded straight through the session, as if a driver that is now gone had
    // left them.
    runTask(session->record(redux, 3, { NuzlockeEvent::EncounterStart { leftOpen } }));
    runTask(session->record(redux, 3, { NuzlockeEvent::CaptureIntent { intent(leftOpen) } }));
    // The returned driver is dropped at once; only what preparing wrote to the session counts.
    preparedDriver();
    // Two events recorded by hand and one added by preparing, which closes the encounter and the
    // capture together.
    EXPECT_EQ(journaled(), 3);
    EXPECT_FALSE(session->currentState().active);
    EXPECT_FALSE(session->currentState().pendingCapture);
}

} // namespace
