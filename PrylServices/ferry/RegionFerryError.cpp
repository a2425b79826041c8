/*
 * Gives each ferry failure two texts: message() builds the sentence the player reads, and what()
 * returns a fixed line naming the kind of failure. Both switch on the stored case. Only message()
 * uses the stored text, either as it stands or as a service code looked up by serverMessage().
 */
#include "PrylServices/ferry/RegionFerryError.hpp"

#include <map>
#include <string_view>

namespace prylservices::ferry {
namespace {

constexpr const char* unavailable = "The ferry is not available right now.";
constexpr const char* unreachable
    = "The ferry office could not be reached. Check your connection and try again.";

// What the player is told for the service's codes that have words of their own.
std::string serverMessage(const std::string& code)
{
    // Built on the first call and then kept; the keys view string literals, so they stay valid for
    // the life of the program.
    static const std::map<std::string_view, const char*> known {
        { "reach_region_ferry",
            "Board at your region's harbor: stand next to the ferry attendant and save first." },
        { "save_changed_requote", "Your save changed. Open the ferry again." },
        { "destination_changed_requote", "Your save changed. Open the ferry again." },
        { "trade_recovery_required", "Finish your trade first." },
        { "battle_in_progress", "Finish your battle first." },
        { "fresh_save_required", "The new region could not be prepared. Try again." },
    };
    if (const auto found = known.find(code); found != known.end())
        return found->second;
    // A code without an entry stays visible to the player: "http_503" gives "The ferry is not
    // available right now (http_503)."
    return "The ferry is not available right now (" + code + ").";
}

} // namespace

std::string RegionFerryError::message() const
{
    switch (case_) {
    case Case::refused:
        return text_;
    case Case::server:
        return serverMessage(text_);
    case Case::credentialRejected:
        return "Sign in again to take the ferry.";
    case Case::timedOut:
    case Case::network:
        return unreachable;
    // These cases leave the switch for the shared sentence below, so the player is not told which
    // one occurred.
    case Case::invalidRequest:
    case Case::invalidResponse:
    case Case::busy:
        break;
    }
    return unavailable;
}

// Returns literals only, which keeps it noexcept; the status and the text do not appear in it.
const char* RegionFerryError::what() const noexcept
{
    switch (case_) {
    case Case::refused:
        return "The region ferry refused the journey.";
    case Case::server:
        return "The region ferry answered with an error.";
    case Case::invalidRequest:
        return "The region ferry request could not be built.";
    case Case::invalidResponse:
        return "The region ferry's reply was not acceptable.";
    case Case::credentialRejected:
        return "The region ferry rejected the sign-in.";
    case Case::busy:
        return "A region ferry request is already running.";
    case Case::timedOut:
        return "The region ferry did not answer in time.";
    case Case::network:
        return "The region ferry could not be reached.";
    }
    return "The region ferry failed.";
}

} // namespace prylservices::ferry
