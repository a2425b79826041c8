/*
 * Feeds service replies through NuzlockeServerSnapshot::parse as bytes, starting from a valid
 * reply and changing a small part of it per case. The tables separate two kinds of failure: a
 * well-formed reply that breaks a rule gives NuzlockeError with invalidEvent, while a missing
 * member, a wrong type or broken JSON gives the JSON reader's exception. A further table holds the
 * neighbouring cases that must pass, and the last test fixes the size limit to the byte.
 */
#include "PrylFeatures/nuzlocke/NuzlockeLimits.hpp"
#include "PrylFeatures/nuzlocke/NuzlockeServerSnapshot.hpp"
#include "PrylFeatures/nuzlocke/tests/NuzlockeSnapshotJson.hpp"

#include <functional>

using namespace prylfeatures;
using namespace nuzlocketest;
using nlohmann::json;

namespace {

// A named edit of the valid reply. The same type serves the refused, the accepted and the
// malformed cases.
struct Change {
    const char* name;
    std::function<void(json&)> apply;
};

NuzlockeServerSnapshot parsed(const json& reply)
{
    // The span passed to parse owns nothing, so the text needs a name that keeps it alive until
    // parse has returned.
    const std::string text = reply.dump();
    return NuzlockeServerSnapshot::parse(
        std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

// Changes the first record, which holds area 7 in the unchanged reply. The key "area:9" therefore
// collides with the record that is already there for area 9, while the other keys fail on their
// form or range.
void setAreaKey(json& reply, const std::string& key)
{
    reply["areas"][0]["area_key"] = key;
}

// Uses the personality and OT ID of the Pokémon that is already dead in the reply. Species 30 thus
// repeats the same identity and is refused, whereas 292 counts as Shedinja, a different Pokémon
// with the same two values.
void addDead(json& reply, std::int64_t species)
{
    reply["dead"].push_back(
        { { "personality", 1 }, { "ot_id", 2 }, { "species", species }, { "pending_cleanup", false } });
}

TEST(NuzlockeServerSnapshot, ReadsAReplyThatKeepsEveryRule)
{
    const NuzlockeServerSnapshot snapshot = parsed(snapshotJson());
    EXPECT_EQ(snapshot.sequence, 5);
    // Must stop the test on failure, because the next lines index into the records.
    ASSERT_EQ(snapshot.areas.size(), 3U);
    // A "static:" key turns into area number 0 plus the static ID, an "area:" key into its number.
    EXPECT_EQ(snapshot.areas[1].area(), (NuzlockeArea { fireRed, 0, "roamer-1" }));
    EXPECT_EQ(snapshot.areas[0].area(), area(7));
    // Both optionals are dereferenced below, so the test can't go on without them.
    ASSERT_TRUE(snapshot.activeEncounter && snapshot.pendingCapture);
    EXPECT_EQ(snapshot.activeEncounter->nuzlockeEncounter(), encounter(activeID, area(9), 16));
    EXPECT_EQ(*snapshot.pendingCapture, intent(encounter(activeID, area(9), 16)));
}

TEST(NuzlockeServerSnapshot, RefusesEveryBrokenRuleOfItsShape)
{
    // Each entry should break one rule and leave the rest of the reply valid; otherwise another
    // check could refuse it and the intended one would go untested.
    const std::vector<Change> changes {
        { "v 2", [](json& r) { r["v"] = 2; } },
        { "other state", [](json& r) { r["state"] = "nuzlocke_run"; } },
        { "rules version 0", [](json& r) { r["rules_version"] = 0; } },
        { "seed version 2", [](json& r) { r["seed_version"] = 2; } },
        { "negative sequence", [](json& r) { r["sequence"] = -1; } },
        { "reconciled past sequence", [](json& r) { r["reconciled_sequence"] = 6; } },
        { "negative reconciled", [](json& r) { r["reconciled_sequence"] = -1; } },
        { "negative save revision", [](json& r) { r["save_revision"] = -1; } },
        { "terminal without ended", [](json& r) { r["terminal"] = true; } },
        { "ended with active",
            [](json& r) {
                r["ended"] = true;
                // Removing the capture leaves the active encounter as the one thing that
                // contradicts the ended run.
                r.erase("pending_capture");
            } },
        { "session not identifier", [](json& r) { r["session"] = "ABC"; } },
        { "caught line twice",
            [](json& r) {
                // A braced list becomes a JSON array, here [25, 25]. The duplicate has to be
                // refused while reading, since a set would silently swallow it.
                r["caught_lines"] = { 25, 25 };
            } },
        { "caught line 0", [](json& r) { r["caught_lines"] = { 0 }; } },
        { "caught line 494", [](json& r) { r["caught_lines"] = { 494 }; } },
        { "cleanup flag without dead", [](json& r) { r["pending_cleanup"] = true; } },
        { "dead cleanup without flag", [](json& r) { r["dead"][0]["pending_cleanup"] = true; } },
        { "dead species 0", [](json& r) { r["dead"][0]["species"] = 0; } },
        { "dead twice", [](json& r) { addDead(r, 30); } },
        { "capture of a blocked encounter", [](json& r) { r["active_encounter"]["catchable"] = false; } },
        { "capture of another encounter",
            [](json& r) { r["pending_capture"]["encounter"] = identifier('f'); } },
        { "capture without encounter", [](json& r) { r.erase("active_encounter"); } },
        { "capture breaks its rules", [](json& r) { r["pending_capture"]["kind"] = "capture"; } },
        { "area encounter not identifier", [](json& r) { r["areas"][0]["encounter"] = "1"; } },
        { "area species 494", [](json& r) { r["areas"][0]["species"] = 494; } },
        { "area status capitalised", [](json& r) { r["areas"][0]["status"] = "Caught"; } },
        { "area key 07", [](json& r) { setAreaKey(r, "area:07"); } },
        { "area key +7", [](json& r) { setAreaKey(r, "area:+7"); } },
        { "area key 256", [](json& r) { setAreaKey(r, "area:256"); } },
        { "area key -1", [](json& r) { setAreaKey(r, "area:-1"); } },
        { "area key empty", [](json& r) { setAreaKey(r, "area:"); } },
        { "area key spaced", [](json& r) { setAreaKey(r, "area: 7"); } },
        { "static key empty", [](json& r) { setAreaKey(r, "static:"); } },
        { "static key capitalised", [](json& r) { setAreaKey(r, "static:Roamer"); } },
        { "other key prefix", [](json& r) { setAreaKey(r, "map:7"); } },
        { "area of unknown cartridge", [](json& r) { r["areas"][0]["rom"] = std::string(40, '0'); } },
        { "area used twice", [](json& r) { setAreaKey(r, "area:9"); } },
        { "active species 387 on FireRed", [](json& r) { r["active_encounter"]["species"] = 387; } },
        { "active line 0", [](json& r) { r["active_encounter"]["line"] = 0; } },
        { "active area 256", [](json& r) { r["active_encounter"]["area"] = 256; } },
        { "active static id capitalised", [](json& r) { r["active_encounter"]["static_id"] = "Roamer"; } },
        { "active encounter not identifier",
            [](json& r) {
                r["active_encounter"]["encounter"] = "e";
                // The pending capture refers to the encounter by its ID. If it stayed, the
                // mismatch between the two could cause the refusal instead of the malformed ID.
                r.erase("pending_capture");
            } },
    };
    for (const Change& change : changes) {
        // A fresh reply for each case, so that edits don't add up.
        json reply = snapshotJson();
        change.apply(reply);
        SCOPED_TRACE(change.name);
        // A JSON exception would not do here: the values have the right types, and it is the
        // snapshot's own rules that must refuse them.
        expectError(NuzlockeError::Case::invalidEvent, [&] { parsed(reply); });
    }
}

TEST(NuzlockeServerSnapshot, AcceptsWhatItsRulesAllow)
{
    // These sit right beside the refused cases, so that a check made too strict shows up as well.
    // A reconciled sequence of 5 passes at sequence 5, for instance, where 6 is refused.
    const std::vector<Change> changes {
        { "reconciled equals sequence", [](json& r) { r["reconciled_sequence"] = 5; } },
        { "no caught lines", [](json& r) { r["caught_lines"] = json::array(); } },
        { "Shedinja beside its twin", [](json& r) { addDead(r, 292); } },
        { "cleanup pending",
            [](json& r) {
                r["dead"][0]["pending_cleanup"] = true;
                // The flag of the reply and those of its dead have to agree; either one without
                // the other is among the refused cases.
                r["pending_cleanup"] = true;
            } },
        { "active species 387 on a replacement cartridge",
            [](json& r) {
                // Species 387 is refused on FireRed, so the cartridge has to change along with the
                // species.
                r["active_encounter"]["rom"] = radicalRed;
                r["active_encounter"]["species"] = 387;
            } },
        { "active encounter without an area record", [](json& r) { r["areas"].erase(2); } },
        { "ended run",
            [](json& r) {
                // An ended run may have neither an active encounter nor a pending capture, and
                // "terminal" is valid only together with "ended". The four edits therefore belong
                // together.
                r.erase("active_encounter");
                r.erase("pending_capture");
                r["ended"] = true;
                r["terminal"] = true;
            } },
        { "absent optional members as null",
            [](json& r) {
                // For optional members null means the same as leaving them out, also inside an
                // area record.
                r["session"] = nullptr;
                r["pending_capture"] = nullptr;
                r["areas"][0]["status"] = nullptr;
            } },
    };
    for (const Change& change : changes) {
        json reply = snapshotJson();
        change.apply(reply);
        EXPECT_NO_THROW(parsed(reply)) << change.name;
    }
}

TEST(NuzlockeServerSnapshot, MalformedRepliesFailWithTheReadersError)
{
    const std::vector<Change> changes {
        { "missing member", [](json& r) { r.erase("save_revision"); } },
        { "negative personality", [](json& r) { r["dead"][0]["personality"] = -1; } },
        { "personality past 32 bits", [](json& r) { r["active_encounter"]["personality"] = 4294967296; } },
        { "text for a number", [](json& r) { r["sequence"] = "5"; } },
        { "fraction for a line", [](json& r) { r["caught_lines"] = { 25.5 }; } },
    };
    for (const Change& change : changes) {
        json reply = snapshotJson();
        change.apply(reply);
        EXPECT_THROW(parsed(reply), json::exception) << change.name;
    }
    // Ends in the middle of an object, as a reply that was cut off would.
    const std::string notJson = "{\"v\":";
    EXPECT_THROW(NuzlockeServerSnapshot::parse(
                     std::span(reinterpret_cast<const std::uint8_t*>(notJson.data()), notJson.size())),
        json::exception);
}

TEST(NuzlockeServerSnapshot, BodyOverTheReplyLimitIsRefusedBeforeReading)
{
    std::string body = snapshotJson().dump();
    // Spaces after a JSON value are legal, so the body grows to exactly the limit without changing
    // its meaning.
    body.resize(static_cast<std::size_t>(NuzlockeLimits::responseBytes), ' ');
    // Builds the span anew on each call, because push_back may move the string's buffer and leave
    // an older span dangling.
    const auto bytes
        = [&] { return std::span(reinterpret_cast<const std::uint8_t*>(body.data()), body.size()); };
    EXPECT_NO_THROW(NuzlockeServerSnapshot::parse(bytes()));
    body.push_back(' ');
    // With one more space the body is still valid JSON, so the refusal can only come from its
    // length.
    expectError(NuzlockeError::Case::invalidEvent, [&] { NuzlockeServerSnapshot::parse(bytes()); });
}

} // namespace
