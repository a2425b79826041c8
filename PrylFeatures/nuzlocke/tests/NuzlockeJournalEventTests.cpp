/*
 * Follows a rule event from NuzlockeJournalEvent::make, which checks the entry's fields, to the
 * JSON it is sent and stored as. wireEvent() gives the event's own object, and request() puts it
 * in a body with the operation, the ROM, the sequence and the session of a binding. The stored
 * form is separate and has its own key names. Bad fields are refused when the entry is made, but a
 * bad binding only when a request is built.
 */
#include "PrylFeatures/nuzlocke/NuzlockeBinding.hpp"
#include "PrylFeatures/nuzlocke/NuzlockeJournalEvent.hpp"
#include "PrylFeatures/nuzlocke/tests/NuzlockeTestValues.hpp"

#include <nlohmann/json.hpp>

#include <functional>

using namespace prylfeatures;
using namespace nuzlocketest;
using Event = NuzlockeEvent;

namespace {

const std::string operationID = identifier('7');

std::string text(const std::vector<std::uint8_t>& bytes)
{
    return { bytes.begin(), bytes.end() };
}

// The last value has to be 1: request() refuses a binding that holds 2.
NuzlockeBinding binding()
{
    return NuzlockeBinding::make(profile, session, 1);
}

TEST(NuzlockeJournalEvent, MakeChecksItsFieldsAndTheEncounterCasesAgainstTheROM)
{
    const Event start { Event::EncounterStart { encounter() } };
    // Sequence 1 and save revision 0 are the lowest values accepted.
    EXPECT_NO_THROW(NuzlockeJournalEvent::make(operationID, 1, fireRed, 0, start));
    // Other cases are the run state's to check.
    EXPECT_NO_THROW(
        NuzlockeJournalEvent::make(operationID, 1, fireRed, 0, Event { Event::CaptureIntent {} }));
    // Each call departs from an accepted one in a single point. The first four have a sequence of
    // 0, a negative revision, an operation id one character short and one in capitals.
    const std::vector<std::function<void()>> refusals {
        [&] { NuzlockeJournalEvent::make(operationID, 0, fireRed, 0, start); },
        [&] { NuzlockeJournalEvent::make(operationID, 1, fireRed, -1, start); },
        [&] { NuzlockeJournalEvent::make(std::string(31, '7'), 1, fireRed, 0, start); },
        [&] { NuzlockeJournalEvent::make(std::string(32, 'A'), 1, fireRed, 0, start); },
        [&] { NuzlockeJournalEvent::make(operationID, 1, std::string(40, '0'), 0, start); },
        [&] { NuzlockeJournalEvent::make(operationID, 1, radicalRed, 0, start); },
        [&] {
            // The encounter took place on FireRed, so an entry for another ROM contradicts it,
            // with or without an authorization.
            NuzlockeJournalEvent::make(operationID, 1, radicalRed, 0,
                Event { Event::AuthorizedEncounterStart { encounter(), identifier('a') } });
        },
        [&] {
            // The ROM matches here, which leaves the one-letter authorization as the reason.
            NuzlockeJournalEvent::make(
                operationID, 1, fireRed, 0, Event { Event::AuthorizedEncounterStart { encounter(), "a" } });
        },
        [&] {
            // The authorization is well formed; the encounter id is too short.
            NuzlockeJournalEvent::make(
                operationID, 1, fireRed, 0, Event { Event::CapturePermission { "e", identifier('a') } });
        },
    };
    for (const auto& refusal : refusals)
        expectError(NuzlockeError::Case::invalidEvent, refusal);
}

TEST(NuzlockeJournalEvent, RequestBodyIsExact)
{
    // Sequence 4 and revision 3 differ, so the exact text would show them swapped.
    const NuzlockeJournalEvent start = NuzlockeJournalEvent::make(
        operationID, 4, fireRed, 3, Event { Event::EncounterStart { encounter() } });
    // Keys come out sorted and without spaces. Numbers are decimal: the personality 0x11223344 is
    // written as 287454020 and the ot_id 0x55667788 as 1432778632.
    const std::string expected = R"({"action":"event","event":{"area":1,"encounter":")" + encounterID
        + R"(","kind":"encounter_start","line":1,"ot_id":1432778632,"personality":287454020,"shiny":false,)"
          R"("species":1},"operation":")"
        + operationID + R"(","rom":")" + fireRed + R"(","save_revision":3,"sequence":4,"session":")" + session
        + R"(","v":1})";
    EXPECT_EQ(text(start.request(binding())), expected);
    // A copy gives the same bytes, so the body depends on the entry's values and not on the object
    // that holds them.
    EXPECT_EQ(start.request(binding()), NuzlockeJournalEvent(start).request(binding()));
}

TEST(NuzlockeJournalEvent, WireEventsLeaveOutWhatTheyDoNotHave)
{
    const NuzlockeEncounter roamer = encounter(encounterID, NuzlockeArea { fireRed, 0, "roamer-1" }, 292);
    const Event authorized { Event::AuthorizedEncounterStart { roamer, identifier('a') } };
    const nlohmann::json authorizedWire
        = NuzlockeJournalEvent::make(operationID, 1, fireRed, 0, authorized).wireEvent();
    EXPECT_EQ(authorizedWire["kind"], "encounter_start");
    EXPECT_EQ(authorizedWire["static_id"], "roamer-1");
    EXPECT_EQ(authorizedWire["authorization"], identifier('a'));
    // The ROM is sent once, beside the event in the body, and not again inside it.
    EXPECT_FALSE(authorizedWire.contains("rom") || authorizedWire.contains("shedinja"));

    const nlohmann::json plain = NuzlockeJournalEvent::make(operationID, 1, fireRed, 0,
        Event { Event::EncounterStart {
            encounter() } }).wireEvent();
    // contains() is also true for a null member, so these must be absent and not just empty.
    EXPECT_FALSE(plain.contains("static_id") || plain.contains("authorization"));

    const nlohmann::json party = NuzlockeJournalEvent::make(operationID, 1, fireRed, 0,
        Event { Event::CaptureFinalized { finalized(
            encounter()) } }).wireEvent();
    EXPECT_EQ(party["destination"], (nlohmann::json { { "kind", "party" }, { "slot", 2 } }));
    EXPECT_EQ(party["kind"], "capture_finalized");

    const nlohmann::json death = NuzlockeJournalEvent::make(
        operationID, 1, fireRed, 0, Event { Event::Death { { 5, 6, true }, 292, NuzlockeCause::poison } })
                                     .wireEvent();
    // Comparing the whole object also proves that the Shedinja flag, set in this event, is not
    // sent.
    EXPECT_EQ(death,
        (nlohmann::json { { "kind", "death" }, { "personality", 5 }, { "ot_id", 6 }, { "species", 292 },
            { "cause", "poison" } }));
}

TEST(NuzlockeJournalEvent, SlashesOfBase64AreEscapedInTheBody)
{
    NuzlockeCaptureIntent capture = intent(encounter());
    // Three bytes of 0xff become "////" in Base64, so the body is sure to hold slashes. The first
    // eight bytes, the personality and OT id in this record format, are kept.
    std::fill(capture.source.begin() + 8, capture.source.end(), 0xff);
    const NuzlockeJournalEvent event
        = NuzlockeJournalEvent::make(operationID, 2, fireRed, 0, Event { Event::CaptureIntent { capture } });
    const std::string body = text(event.request(binding()));
    EXPECT_NE(body.find(R"(\/\/\/\/)"), std::string::npos);
    // Looking one character back is within bounds, because the body starts with a brace and no
    // slash can be at position 0.
    for (std::size_t at = body.find('/'); at != std::string::npos; at = body.find('/', at + 1))
        EXPECT_EQ(body[at - 1], '\\');
    // The escaped body still reads back as the same event.
    EXPECT_EQ(nlohmann::json::parse(body)["event"], event.wireEvent());
}

TEST(NuzlockeJournalEvent, RequestRefusesAMalformedBinding)
{
    const NuzlockeJournalEvent event = NuzlockeJournalEvent::make(
        operationID, 1, fireRed, 0, Event { Event::Wipe { NuzlockeCause::battle } });
    // Built as plain values, without NuzlockeBinding::make, so that malformed ones get as far as
    // request(). The first has a wrong last value, the second a session in capitals.
    for (const NuzlockeBinding& broken :
        { NuzlockeBinding { profile, session, 2 }, NuzlockeBinding { profile, std::string(32, 'F'), 1 } })
        expectError(NuzlockeError::Case::invalidBinding, [&] { event.request(broken); });
}

TEST(NuzlockeJournalEvent, StoredFormReadsBackAsWritten)
{
    const NuzlockeJournalEvent event = NuzlockeJournalEvent::make(operationID, 9, radicalRed, 12,
        Event { Event::EncounterEnd { encounterID, NuzlockeOutcome::interrupted } });
    const nlohmann::json stored = event;
    // The stored key is "saveRevision", while the request body uses "save_revision", so neither
    // form can be read as the other.
    EXPECT_EQ(stored["saveRevision"], 12);
    EXPECT_EQ(stored.get<NuzlockeJournalEvent>(), event);
    nlohmann::json missing = stored;
    // A missing member fails the read; no default takes its place.
    missing.erase("rom");
    EXPECT_THROW(missing.get<NuzlockeJournalEvent>(), nlohmann::json::exception);
}

} // namespace
