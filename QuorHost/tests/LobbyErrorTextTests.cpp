#include "QuorHost/lobby/LobbyErrorText.hpp"
#include "QuorHost/lobby/QuorProfileLobbyModel.hpp"
#include "QuorHost/lobby/QuorRequiredGameFiles.hpp"
#include "QuorHost/player/renewal/ParkingRefusal.hpp"
#include "QuorHost/tests/LoggedMessages.hpp"

#include "Platform/Keychain.hpp"
#include "PrylNetwork/ServiceProfileError.hpp"
#include "PrylRuntime/library/LibraryError.hpp"
#include "PrylRuntime/session/EmulatorError.hpp"
#include "PrylServices/ServiceCredentialStorage.hpp"

#include <gtest/gtest.h>

namespace quorhost {
namespace {

using prylnetwork::ServiceProfileError;
using ErrorCase = ServiceProfileError::Case;

template <typename Error> std::string lobbyText(Error error)
{
    return describeLobbyError(std::make_exception_ptr(std::move(error)));
}

template <typename Error> std::string socialText(Error error)
{
    return describeSocialError(std::make_exception_ptr(std::move(error)));
}

TEST(LobbyErrorText, EveryKindOfFailureHasItsSentence)
{
    const std::string unavailable = "The account service is unavailable right now. Please retry.";
    const std::vector<std::pair<std::string, std::string>> cases {
        { lobbyText(RequiredFileError()),
            "Import Pokémon SoulSilver (USA) in Manage Game Files before creating or joining a character." },
        { lobbyText(
              QuorRequiredGameFiles::ImportError(QuorRequiredGameFiles::ImportError::Case::importFailed)),
            "Quor could not store SoulSilver. Your existing game files have been kept. Please retry." },
        { lobbyText(prylruntime::LibraryError(prylruntime::LibraryError::Case::missingGame)),
            "Import the game file for this profile’s region in Manage Game Files." },
        { lobbyText(prylruntime::LibraryError(prylruntime::LibraryError::Case::gameTooLarge)),
            "Game files must be 32 MB or smaller." },
        { lobbyText(ServiceProfileError(ErrorCase::unavailable)),
            "Connect to the internet to access your account." },
        { lobbyText(ServiceProfileError(ErrorCase::cancelled)), "The connection changed. Please retry." },
        { lobbyText(ServiceProfileError(ErrorCase::sessionChanged)),
            "The connection changed. Please retry." },
        { lobbyText(ServiceProfileError(ErrorCase::invalidRequest)),
            "Check your username and password. Passwords need at least 12 characters." },
        { lobbyText(ServiceProfileError(ErrorCase::credentialRejected)),
            "Your login was not accepted or has expired. Please sign in again." },
        { lobbyText(ServiceProfileError::moved({ "p", "Gold", "johto-redux" })),
            "This character moved to Johto. Your Pokémon are waiting in the PC of the new Gold. Open it to "
            "keep playing." },
        { lobbyText(ServiceProfileError::moved({ "p", "Gold", "sinnoh" })),
            "This character moved to sinnoh. Your Pokémon are waiting in the PC of the new Gold. Open it to "
            "keep playing." },
        { lobbyText(ServiceProfileError::httpStatus(500)), unavailable },
        { lobbyText(ServiceProfileError(ErrorCase::busy)), unavailable },
        { lobbyText(ServiceProfileError(ErrorCase::invalidResponse)), unavailable },
        { lobbyText(ServiceProfileError::server("region_locked")),
            "This profile’s region is already selected. Travel between regions happens in the game." },
        { lobbyText(ServiceProfileError::server("invalid_name")),
            "Use 3–24 letters, numbers, underscores, dots or hyphens. Start with a letter, number or "
            "underscore." },
        { lobbyText(ServiceProfileError::server("profile_unavailable")),
            "This character is no longer available. Refresh your characters." },
        { lobbyText(ServiceProfileError::server("Profile_Unavailable")), unavailable },
        { lobbyText(ServiceProfileError::server("something_new")), unavailable },
        { lobbyText(platform::KeychainError(platform::KeychainError::Case::accessDenied, 4)),
            "The keychain refused access; unlock it and allow Tellurim to use it." },
        { lobbyText(prylservices::ServiceCredentialStorageError(
              platform::KeychainError(platform::KeychainError::Case::unavailable, 1))),
            "No keychain is available; start the desktop's secret service (such as GNOME Keyring or KWallet) "
            "to keep the connection between sessions." },
        { lobbyText(prylservices::ServiceCredentialStorageError(7)),
            "The credential could not be read or written in the keychain; check that it is unlocked." },
        { lobbyText(std::runtime_error("disk")),
            "Quor could not complete this step. Your saved progress has been kept. Please retry." },
        { lobbyText(
              ParkingRefusal("Return to the current game and let saving finish before switching games.")),
            "Return to the current game and let saving finish before switching games." },
        { lobbyText(prylruntime::EmulatorError::native("mGBA failed")),
            "Quor could not complete this step. Your saved progress has been kept. Please retry." },
        { lobbyText(KeptFerryJourney(true)),
            "The ferry journey could not be finished and is saved. Choose Check Saved Travel to finish it; "
            "your "
            "other characters can be joined now." },
        { lobbyText(KeptFerryJourney(false)),
            "The ferry journey could not be finished and is saved. Select Join Server to finish it; your "
            "other "
            "characters can be joined now." },
        { socialText(ServiceProfileError::server("profile_unavailable")),
            "That character could not be found. Check their exact username." },
        { socialText(ServiceProfileError::server("policies_required")),
            "Return to your account and review the current policies before using Friends." },
        { socialText(ServiceProfileError::server("something_new")),
            "Could not connect to Friends. Check your connection and try again." },
        { socialText(ServiceProfileError(ErrorCase::unavailable)),
            "Could not connect to Friends. Check your connection and try again." },
    };
    for (std::size_t index = 0; index < cases.size(); ++index)
        EXPECT_EQ(cases[index].first, cases[index].second) << "case " << index;
}

// A failure the lobby shows in general words leaves its cause beside them in the log as a warning; one whose
// words name it is only noted.
TEST(LobbyErrorText, TheLobbyWarnsOfTheCauseOfEachFailureItShowsInGeneralWords)
{
    const std::vector<std::pair<std::exception_ptr, const char*>> cases {
        { std::make_exception_ptr(std::runtime_error("Please let the current save finish.")),
            "Please let the current save finish." },
        { std::make_exception_ptr(ServiceProfileError::httpStatus(503)), "status 503" },
        { std::make_exception_ptr(ServiceProfileError::server("something_new")), "code something_new" },
        { std::make_exception_ptr(RequiredFileError()), nullptr },
    };
    for (const auto& [failure, cause] : cases) {
        testing::LoggedMessages log;
        const std::string text = QuorProfileLobbyModel::describe(failure);
        const QStringList logged = log.take();
        if (!cause) {
            EXPECT_TRUE(logged.isEmpty()) << text << ": " << logged.join(u'\n').toStdString();
            continue;
        }
        ASSERT_EQ(logged.size(), 1) << text;
        EXPECT_TRUE(
            logged[0].contains(QString::fromStdString(text)) && logged[0].contains(QString::fromUtf8(cause)))
            << logged[0].toStdString();
    }
}

} // namespace
} // namespace quorhost
