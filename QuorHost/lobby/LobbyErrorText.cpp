/*
 * Turns caught exceptions into the sentences the player reads. An error is rethrown and matched by
 * type; service errors are then split by kind, and those of kind server by their code through a
 * table. Whatever has no sentence of its own falls back to one of two fixed texts, and the
 * predicates compare against these to tell a specific message from a fallback. Friends errors take
 * a separate path with their own table and fallback.
 */
#include "QuorHost/lobby/LobbyErrorText.hpp"

#include "QuorHost/ferry/FerryRefusals.hpp"
#include "QuorHost/lobby/AccountNameCheck.hpp"
#include "QuorHost/lobby/QuorRequiredGameFiles.hpp"
#include "QuorHost/player/renewal/ParkingRefusal.hpp"
#include "QuorHost/support/ChosenFile.hpp"

#include "Platform/Keychain.hpp"
#include "PrylNetwork/ServiceProfileError.hpp"
#include "PrylRuntime/library/LibraryError.hpp"
#include "PrylRuntime/library/LiquidCrystalPatch.hpp"
#include "PrylRuntime/library/RegionPatch.hpp"
#include "PrylRuntime/session/WatchedGame.hpp"
#include "PrylServices/ServiceCredentialStorage.hpp"
#include "PrylServices/ServiceGameProfile.hpp"

#include <map>

namespace quorhost {

namespace {

using prylnetwork::ServiceProfileError;

// Used for transport failures and unlisted server codes. isGeneralLobbyText compares by content,
// so a reworded copy elsewhere would no longer be recognised.
constexpr const char* serviceUnavailableText = "The account service is unavailable right now. Please retry.";
// Returned for exception types without a handler, and the mark by which describedInGeneral knows
// them.
constexpr const char* generalFailureText
    = "Quor could not complete this step. Your saved progress has been kept. Please retry.";

// Looks up the exact code, with case mattering. For example, "run_ended" gives the sentence about
// the ended run, while a code absent from the table gives serviceUnavailableText, so a newly
// introduced code needs an entry here to be explained.
std::string serviceCodeText(const std::string& code)
{
    // Built once, on the first call, and only read afterwards. If a key were listed twice, the map
    // would keep just one of the entries without any complaint.
    static const std::map<std::string, std::string> texts {
        { "profile_confirmation_mismatch",
            "This character changed after confirmation. Refresh it before deleting." },
        { "profile_active",
            "This character is still active. Save and return to character selection on every device before "
            "deleting it." },
        { "battle_in_progress", "Finish this character’s battle before deleting it." },
        { "character_deletion_unavailable",
            "Character deletion is unavailable right now. Finish any open game or recovery, then refresh and "
            "try "
            "again." },
        { "profile_unavailable", "This character is no longer available. Refresh your characters." },
        { "profile_reset",
            "This Nuzlocke run was reset for the wild encounter update. Your account and character name are "
            "kept. Select the fresh character to begin again." },
        { "nuzlocke_recovery_update_required",
            "Final-save recovery needs an update with full Nuzlocke recovery support. Your finished run is "
            "preserved." },
        { "nuzlocke_recovery_pending",
            "Final run synchronization is not confirmed yet. Refresh this character; do not create a "
            "replacement run." },
        { "nuzlocke_recovery_unavailable",
            "Final run synchronization is not confirmed yet. Refresh this character; do not create a "
            "replacement run." },
        { "run_ended", "This Nuzlocke run has ended. Its final results are preserved." },
        { "update_required", "Update Quor to play this character’s Nuzlocke mode." },
        { "nuzlocke_unavailable", "Nuzlocke mode is not available on this server yet." },
        { "email_password_rejected",
            "Check your current password, then try adding your recovery email again." },
        { "invalid_email", "Enter a valid email address." },
        { "email_verification_required",
            "Verify your email in Account Settings before joining. Your characters and saves are kept." },
        { "policy_review_changed",
            "The policies changed while you were reviewing them. Read the current versions and choose your "
            "agreement again." },
        { "policies_required",
            "Review the current Terms and Privacy Notice in Account & Recovery before creating or linking a "
            "character." },
        { "ferry_recovery_required",
            "This character has a saved journey to finish. Choose Check Saved Travel before joining." },
        { "ferry_species_unavailable",
            "A Pokémon in your party or PC cannot live in that region's game, so the ferry cannot carry your "
            "Pokémon there. Nothing travelled: your game goes on where you are." },
        { "ferry_pc_full",
            "A first visit moves your party into your PC, which has no room for it. Make room in your PC's "
            "boxes, then talk to the Ferry Transport clerk again." },
        { "candidate_unavailable",
            "The ferry could not carry your save into that region's game. Nothing travelled: your game goes "
            "on "
            "where you are." },
        { "security_unavailable", "Account recovery is not available on this server yet. Please try later." },
        { "email_already_verified",
            "This account already has a verified email address. Contact support to change it." },
        { "name_unavailable", "That username is already in use. Choose another username." },
        { "invalid_name", accountNameRules },
        { "invalid_password", "Check your username and password. Passwords need at least 12 characters." },
        { "profile_limit", "This account already has the maximum number of game profiles." },
        { "recovery_required", "Finish the pending save or trade on your existing profile, then retry." },
        { "legacy_server_mismatch",
            "Your existing profile belongs to a different server and cannot be linked here." },
        { "legacy_region_unavailable",
            "Your existing profile has no saved game in that region. Choose a region you have played." },
        { "profile_already_claimed", "This game profile is already linked to another account." },
        { "region_closed",
            "New characters now start in Kanto, Johto or Hoenn. Your existing characters are kept." },
        { "region_locked",
            "This profile’s region is already selected. Travel between regions happens in the game." },
    };
    auto found = texts.find(code);
    // Testing for the end first matters, as dereferencing it would be undefined.
    return found == texts.end() ? serviceUnavailableText : found->second;
}

// Picks the sentence from the error's kind; the code is consulted for the server kind alone.
std::string serviceErrorText(const ServiceProfileError& error)
{
    using Case = ServiceProfileError::Case;
    switch (error.kind()) {
    case Case::unavailable:
        return "Connect to the internet to access your account.";
    // Both mean that the request lost its connection or session rather than being refused, so they
    // share a text that asks for a retry.
    case Case::cancelled:
    case Case::sessionChanged:
        return "The connection changed. Please retry.";
    // Reads the same as the table's "invalid_password" entry, so the two should be changed
    // together.
    case Case::invalidRequest:
        return "Check your username and password. Passwords need at least 12 characters.";
    case Case::credentialRejected:
        return "Your login was not accepted or has expired. Please sign in again.";
    // The sentence is put together from the move carried by the error: the region title first,
    // then the username under which the character goes on.
    case Case::moved: {
        auto move = error.move();
        return "This character moved to " + prylservices::regionTitle(move)
            + ". Your Pokémon are waiting in the PC of the new " + move.username
            + ". Open it to keep playing.";
    }
    case Case::server:
        return serviceCodeText(error.code());
    // These kinds do not differ for the player and count as a general text in isGeneralLobbyText.
    case Case::httpStatus:
    case Case::network:
    case Case::busy:
    case Case::timedOut:
    case Case::invalidResponse:
    case Case::responseTooLarge:
        return serviceUnavailableText;
    }
    // Reached only if the kind matches none of the cases above. With no default label, a compiler
    // can warn when a new enumerator is left out of the switch.
    return serviceUnavailableText;
}

} // namespace

// The pointer must hold an exception, since rethrowing a null one is undefined. Handlers are tried
// from top to bottom and the first match wins, so a type derived from another listed type has to
// stand above it.
std::string describeLobbyError(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const RequiredFileError& failure) {
        return failure.what();
    } catch (const ferryrefusals::FerryRefusal& failure) {
        return failure.what();
    } catch (const ChosenFileError& failure) {
        return failure.what();
    } catch (const QuorRequiredGameFiles::ImportError& failure) {
        return failure.what();
    } catch (const prylruntime::LiquidCrystalPatch::Failure& failure) {
        return failure.what();
    } catch (const prylruntime::RegionPatch::Failure& failure) {
        return failure.what();
    } catch (const prylruntime::LibraryError& failure) {
        // A missing game gets a sentence that says where to import it; the other library errors
        // keep their own text.
        if (failure.errorCase() == prylruntime::LibraryError::Case::missingGame)
            return "Import the game file for this profile’s region in Manage Game Files.";
        return failure.what();
    } catch (const ServiceProfileError& failure) {
        // The one type whose text is chosen here by kind instead of being taken from the
        // exception.
        return serviceErrorText(failure);
    } catch (const prylservices::ServiceCredentialStorageError& failure) {
        return failure.what();
    } catch (const platform::KeychainError& failure) {
        return failure.what();
    } catch (const prylruntime::UnresponsiveGameError& failure) {
        return failure.what();
    } catch (const KeptFerryJourney& kept) {
        return kept.what();
    } catch (const ParkingRefusal& refusal) {
        return refusal.what();
    } catch (const DeletedCharacter& deleted) {
        return deleted.what();
    } catch (...) {
        // Includes standard exceptions without a handler above, whose own what() text is not shown
        // to the player.
        return generalFailureText;
    }
}

// Works by comparing the finished text, so it follows the handlers above without a list of its
// own. A timed-out service call gives false, because it is described by serviceUnavailableText; an
// exception of an unlisted type gives true.
bool describedInGeneral(std::exception_ptr error)
{
    return describeLobbyError(std::move(error)) == generalFailureText;
}

// Wider than describedInGeneral: it takes text already described and accepts either fallback, so
// the same timed-out call gives true here.
bool isGeneralLobbyText(const std::string& text)
{
    return text == generalFailureText || text == serviceUnavailableText;
}

// The flag changes only the middle part. With true the text says "Choose Check Saved Travel to
// finish it", with false "Select Join Server to finish it"; both go on with the note about the
// other characters.
KeptFerryJourney::KeptFerryJourney(bool travelling)
    : m_text(std::string("The ferry journey could not be finished and is saved. ")
        + (travelling ? "Choose Check Saved Travel to finish it" : "Select Join Server to finish it")
        + "; your other characters can be joined now.")
{
}

// The sentence about the kept save appears only when a path is given. Username Red without a path
// gives "Red was deleted on another device, so it can no longer be played. Choose another
// character or create one."
DeletedCharacter::DeletedCharacter(
    const std::string& username, const std::optional<std::filesystem::path>& keptSave)
    : m_text(username + " was deleted on another device, so it can no longer be played."
        + (keptSave ? " Its save on this computer is kept as " + keptSave->string() + "." : std::string())
        + " Choose another character or create one.")
{
}

// Separates failures to get a usable answer from answers that decide something. As in
// describeLobbyError, the pointer must not be null.
bool reachesNoService(std::exception_ptr error)
{
    using Case = ServiceProfileError::Case;
    try {
        std::rethrow_exception(error);
    } catch (const ServiceProfileError& failure) {
        switch (failure.kind()) {
        case Case::unavailable:
        case Case::cancelled:
        case Case::sessionChanged:
        // An HTTP status without a service code counts as not reaching the service, even though
        // something did answer.
        case Case::httpStatus:
        case Case::network:
        case Case::busy:
        case Case::timedOut:
        case Case::invalidResponse:
        case Case::responseTooLarge:
            return true;
        // Covers invalid requests, rejected credentials, moved characters and coded server
        // refusals. A new kind also lands here and gives false until it is listed above.
        default:
            return false;
        }
    } catch (...) {
        // An error of another type says nothing about the service, so it does not count.
        return false;
    }
}

// Kept apart from serviceCodeText because the same code can need other words here:
// "profile_unavailable" is about the player's own character there, but about a username being
// looked up here.
std::string describeSocialError(std::exception_ptr error)
{
    static const std::map<std::string, std::string> texts {
        { "social_unavailable", "Friends are not available on this server yet." },
        { "friends_unavailable", "Friends are not available on this server yet." },
        { "profile_unavailable", "That character could not be found. Check their exact username." },
        { "friend_unavailable", "That character could not be found. Check their exact username." },
        { "friend_required", "Accept a friend request before sending private messages." },
        { "request_unavailable", "That request has changed. Refresh your friends and try again." },
        { "friend_limit", "Your friend list is full. Remove a friend or cancel a pending request first." },
        { "chat_muted", "Private messaging is currently unavailable for this character." },
        { "policies_required",
            "Return to your account and review the current policies before using Friends." },
        { "rate_limited", "Please wait a moment before trying again." },
        { "invalid_message", "Use 1–280 characters for your message." },
        { "self_friend", "Choose another character to add as a friend." },
    };
    try {
        std::rethrow_exception(error);
    } catch (const ServiceProfileError& failure) {
        // Only a server refusal carries a code worth looking up. Other kinds and unlisted codes
        // leave the handler without returning and reach the last line.
        if (failure.kind() == ServiceProfileError::Case::server) {
            if (auto found = texts.find(failure.code()); found != texts.end())
                return found->second;
        }
    } catch (...) {
    }
    // Shared ending for everything without an entry, including exceptions of other types, which
    // the empty handler swallows. It differs from both lobby fallbacks, so isGeneralLobbyText
    // gives false for it.
    return "Could not connect to Friends. Check your connection and try again.";
}

} // namespace quorhost
