/*
 * Builds the JSON documents that the tests use as their valid starting point, and turns documents
 * or raw text into the bytes a decoder takes. Each call returns a fresh document, so a test may
 * change its copy freely. The ended nuzlocke profile is the plain profile with fields replaced, so
 * a change to the plain one reaches both.
 */
#include "ProfileSamples.hpp"

namespace prylservices::samples {

Json leader(std::int64_t rank, std::int64_t value, const std::string& username)
{
    return Json { { "rank", rank }, { "username", username }, { "value", value } };
}

Json worldActivity()
{
    // Two leaders with the same value share rank 1, so the sample also covers a tie.
    Json board = Json::array({ leader(1, 40, "misty"), leader(1, 40, "brock") });
    Json region { { "region", "kanto" }, { "online", 3 }, { "characters", 10 }, { "saved_characters", 4 },
        { "ranking_available", true }, { "collectors_available", true }, { "collectors", board },
        { "explorers", Json::array() }, { "badge_leaders", Json::array({ leader(1, 8) }) } };
    Json mode { { "mode", "normal" }, { "characters", 10 }, { "ranking_available", false },
        { "collectors_available", false }, { "collectors", Json::array() }, { "explorers", Json::array() },
        { "badge_leaders", Json::array({ leader(1, 32) }) } };
    return Json { { "generated_at", 1700000000 }, { "regions", Json::array({ region }) },
        { "modes", Json::array({ mode }) } };
}

Json gameProfile(const std::string& id, const std::string& username)
{
    return Json { { "profile", id }, { "username", username }, { "region", "kanto" }, { "rom", kantoROM },
        { "region_revision", 1 }, { "state", "initialized" }, { "resume_mode", "authoritative_continue" },
        { "campaign", "campaign-1" }, { "save_counter", 7 }, { "save_revision", 3 },
        { "stats", { { "status", "available" }, { "badges", 2 }, { "pokedex_seen", 30 } } } };
}

// Region and game are replaced together, and the run card names the same region, so the parts of
// the document agree with one another.
Json endedNuzlockeProfile()
{
    Json profile = gameProfile();
    profile["region"] = "kanto-radical";
    profile["rom"] = radicalROM;
    profile["nuzlocke"] = true;
    profile["run_ended"] = true;
    profile["seed_version"] = 1;
    profile["rules_version"] = 1;
    profile["run_card"] = { { "badges", 3 }, { "deaths", 12 }, { "ended", true },
        { "end_reason", "wiped_out" }, { "regions", { "kanto-radical" } } };
    return profile;
}

Json migrationObedience(const std::string& profile, const std::string& rom, std::int64_t regionRevision)
{
    // The two entries share a "pid" and differ only in "ot", so neither field alone tells this
    // pair apart.
    return Json { { "v", 1 }, { "revision", 2 }, { "profile", profile }, { "rom", rom },
        { "region_revision", regionRevision }, { "scope_digest", std::string(63, '0') + "1" },
        { "provenance_digest", std::string(64, 'f') },
        { "trainer", { { "id", 1 }, { "name", "bbccddeeff00ffff" }, { "gender", 0 } } },
        { "entries", Json::array({ { { "pid", 1 }, { "ot", 2 } }, { { "pid", 1 }, { "ot", 3 } } }) } };
}

// Carries no "state"; a test adds the one that its request expects.
Json capabilities()
{
    return Json { { "email_recovery", true }, { "signup_email_required", true },
        { "policies_required", true }, { "terms_version", "2026-01" }, { "privacy_version", "2026-02" },
        { "terms_url", "https://tellurim.app/terms" }, { "privacy_url", "https://play.example.org/privacy" },
        { "support_email", "support@tellurim.app" } };
}

std::vector<std::uint8_t> bytes(const Json& document)
{
    return bytes(document.dump());
}

// Copies the text as it is, so malformed JSON can be passed too. A bare string literal converts
// equally well to Json and to std::string, which makes the call ambiguous, so callers wrap
// literals in std::string.
std::vector<std::uint8_t> bytes(const std::string& text)
{
    return { text.begin(), text.end() };
}

} // namespace prylservices::samples
