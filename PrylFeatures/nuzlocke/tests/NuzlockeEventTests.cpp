/*
 * Turns each listed kind of rule event into JSON and back, and pins the written form of several of
 * them. everyCase() supplies the samples, and the tests pick them by position, so its order
 * matters. The reader proves strict about form, with one known case key and no missing or unknown
 * members, yet it accepts values that break other rules, such as an id of the wrong length.
 */
#include "PrylFeatures/nuzlocke/NuzlockeEvent.hpp"
#include "PrylFeatures/nuzlocke/tests/NuzlockeTestValues.hpp"

#include <nlohmann/json.hpp>

using namespace prylfeatures;
using namespace nuzlocketest;

namespace {

// Tests below take entries 0, 1, 2, 5 and 6 by index, so a new case belongs at the end.
std::vector<NuzlockeEvent> everyCase()
{
    // The static id fills a member that a plain encounter leaves out, so the round trip covers it
    // too.
    const NuzlockeEncounter met = encounter(encounterID, NuzlockeArea { fireRed, 0, "script-8a2f-3-1-2" });
    return { { NuzlockeEvent::EncounterStart { met } },
        { NuzlockeEvent::AuthorizedEncounterStart { met, identifier('a') } },
        { NuzlockeEvent::CapturePermission { met.id, identifier('b') } },
        { NuzlockeEvent::CaptureIntent { intent(met) } },
        { NuzlockeEvent::CaptureFinalized { finalized(met) } },
        { NuzlockeEvent::EncounterEnd { met.id, NuzlockeOutcome::defeated } },
        { NuzlockeEvent::Death { { 5, 6, true }, 292, NuzlockeCause::poison } },
        { NuzlockeEvent::Wipe { NuzlockeCause::whiteout } } };
}

TEST(NuzlockeEvent, EveryCaseReadsBackAsWritten)
{
    for (const NuzlockeEvent& event : everyCase()) {
        const nlohmann::json stored = event;
        ASSERT_EQ(stored.size(), 1U);
        EXPECT_EQ(stored.get<NuzlockeEvent>(), event) << stored.dump();
    }
    const std::vector<NuzlockeEvent> events = everyCase();
    // The JSON library keeps object keys sorted, so "authorization" comes before "encounter"
    // whatever order the writer adds them in.
    EXPECT_EQ(nlohmann::json(events[2]).dump(),
        R"({"capturePermission":{"authorization":")" + identifier('b') + R"(","encounter":")" + encounterID
            + R"("}})");
    EXPECT_EQ(nlohmann::json(events[5]).dump(),
        R"({"encounterEnd":{"id":")" + encounterID + R"(","outcome":"defeated"}})");
    const nlohmann::json authorized = nlohmann::json(events[1])["authorizedEncounterStart"];
    // The encounter has no name of its own in the event and is stored under "_0", beside the named
    // authorization.
    EXPECT_EQ(authorized["_0"]["area"]["static_id"], "script-8a2f-3-1-2");
    EXPECT_EQ(authorized["authorization"], identifier('a'));
    EXPECT_EQ(nlohmann::json(events[6])["death"]["pokemon"]["shedinja"], true);
}

TEST(NuzlockeEvent, ReaderNeedsExactlyOneCaseKey)
{
    // The inputs have no key, one unknown key and two known keys. The value of the known ones is
    // readable, so only the number of keys can fail.
    const nlohmann::json wipe = nlohmann::json { { "cause", "battle" } };
    for (const nlohmann::json& json : { nlohmann::json::object(), nlohmann::json { { "other", 1 } },
             nlohmann::json { { "wipe", wipe }, { "death", wipe } } }) {
        try {
            json.get<NuzlockeEvent>();
            ADD_FAILURE() << json.dump();
        } catch (const nlohmann::json::type_error& error) {
            EXPECT_NE(std::string(error.what()).find("Invalid number of keys found, expected one."),
                std::string::npos);
        }
    }
    // Only known case keys are counted: "note" is passed over, which leaves one.
    const nlohmann::json extra { { "wipe", wipe }, { "note", "ignored" } };
    EXPECT_EQ(extra.get<NuzlockeEvent>(), (NuzlockeEvent { NuzlockeEvent::Wipe { NuzlockeCause::battle } }));
}

TEST(NuzlockeEvent, ReaderFailsOnMissingAndUnknownMembersButChecksNoRule)
{
    nlohmann::json death = everyCase()[6];
    death["death"].erase("cause");
    EXPECT_THROW(death.get<NuzlockeEvent>(), nlohmann::json::out_of_range);
    // The member is back, so this time the unknown name is what fails.
    death["death"]["cause"] = "drowned";
    EXPECT_THROW(death.get<NuzlockeEvent>(), nlohmann::json::exception);

    nlohmann::json start = everyCase()[0];
    // Reading keeps the 31-character id as it stands; length is not the reader's to check.
    start["encounterStart"]["_0"]["id"] = std::string(31, 'a');
    EXPECT_EQ(std::get<NuzlockeEvent::EncounterStart>(start.get<NuzlockeEvent>().value).encounter.id,
        std::string(31, 'a'));
}

} // namespace
