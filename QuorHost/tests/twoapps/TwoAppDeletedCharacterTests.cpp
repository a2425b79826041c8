// A character deleted on one computer while its game plays on another: that other computer, whose world
// session the deletion ended, says that the character was deleted, where its save is kept and the way on,
// over the account's characters listed afresh, and logs why; at once while it was online, and at Reconnect
// Server or back at the characters where its world session had ended before and it played on offline.

#include "QuorHost/tests/twoapps/TwoPlayersFixture.hpp"

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

namespace quorhost::twoapps {
namespace {

class DeletedCharacterTest : public TwoPlayersTest {
protected:
    // Ash joins his new character on his first computer and saves there; the save the service then holds.
    std::vector<std::uint8_t> ashJoinsAndSaves(ServiceAccounts& accounts)
    {
        auto& ash = players[0];
        joinAlone(accounts, ash);
        auto& first = *ash.machine;
        EXPECT_TRUE(first.hold(QString::fromLatin1(ash.partnerKey))) << first.errors().toStdString();
        auto online = saveTheServiceHolds(first, ash.id);
        // The rooms are told where he stands once the service admitted the save: the game plays online.
        EXPECT_TRUE(toldStanding(ash.id, 11, 11, south)) << first.errors().toStdString();
        return online;
    }

    // On a second computer Ash signs in and deletes the character, as a player does.
    void ashDeletesTheCharacterOnASecondComputer(ServiceAccounts& accounts)
    {
        const auto& ash = players[0];
        PlayerMachine second(folder() / "ash-second-computer", *service.profile());
        ASSERT_FALSE(second.window().isEmpty()) << second.errors().toStdString();
        ASSERT_NO_FATAL_FAILURE(signIn(second, ash.login));
        ASSERT_TRUE(second.click(QStringLiteral("tile-") + QString::fromStdString(ash.id)))
            << second.errors().toStdString();
        // Deletion is offered once the service's copy of the character is the selection.
        const auto deletion = QStringLiteral("delete-game-profile");
        ASSERT_TRUE(waitFor([&] {
            const auto button = second.locate(deletion);
            return button && button->enabled;
        })) << second.errors().toStdString();
        ASSERT_TRUE(second.scrollTo(deletion)) << second.errors().toStdString();
        ASSERT_TRUE(second.click(deletion)) << second.errors().toStdString();
        ASSERT_TRUE(second.click(QStringLiteral("confirmDeletionButton"))) << second.errors().toStdString();
        ASSERT_TRUE(waitFor([&] { return accounts.characters(ash.login).empty(); }))
            << second.errors().toStdString();
    }

    void deletedWhileOffline(
        const std::function<void(PlayerMachine&)>& leave, bool leavingSaves, const QString& screenshot);

    // Ash's first computer says the character was deleted and the way on, over his characters listed afresh
    // without it, and names the file in the character's folder that keeps the save its battery holds, which
    // it gives in `kept`; its log says why; the service holds no save of the character.
    void expectTheFirstComputerToldOfTheDeletion(std::vector<std::uint8_t>& kept, const QString& screenshot)
    {
        const auto& ash = players[0];
        auto& first = *ash.machine;
        const QString told = QString::fromStdString(ash.username)
            + QStringLiteral(
                " was deleted on another device, so it can no longer be played. Its save on this "
                "computer is kept as ");
        const QString wayOn = QStringLiteral(". Choose another character or create one.");
        QString message;
        ASSERT_TRUE(draws(first, QStringLiteral("profile-service-message"),
            [&](const QString& drawn) {
                message = drawn;
                return drawn.startsWith(told) && drawn.endsWith(wayOn);
            }))
            << message.toStdString() << "; " << first.errors().toStdString();
        first.keepScreenshot(screenshot);
        EXPECT_FALSE(first.locate(QStringLiteral("tile-") + QString::fromStdString(ash.id)))
            << "the deleted character is still listed";
        EXPECT_TRUE(first.locate(QStringLiteral("createCharacterButton"))) << "no way to create a character";
        EXPECT_FALSE(gamePicture(first)) << "the deleted character's game still shows";

        const std::filesystem::path file = message.mid(told.size()).chopped(wayOn.size()).toStdString();
        const auto character = first.characterFolder();
        ASSERT_TRUE(character);
        EXPECT_EQ(file.parent_path(), *character / "Tellurim" / "SetAsideSaves");
        std::ifstream setAside(file, std::ios::binary);
        kept.assign(std::istreambuf_iterator<char>(setAside), {});
        EXPECT_EQ(first.savedImage(), kept) << "the file keeps another save than the one the computer held";
        QString logged;
        EXPECT_TRUE(waitFor([&] {
            logged += first.errors();
            return logged.contains(
                QStringLiteral("The service refused a request naming the character %1 (%2) with the code "
                               "profile_not_found: it no longer holds the character, which was deleted on "
                               "another device.")
                    .arg(QString::fromStdString(ash.username), QString::fromStdString(ash.id)));
        })) << logged.toStdString();
        EXPECT_FALSE(service.savedInCustody(ash.id, worldprofile::romSHA1())) << "the service kept its save";
    }
};

TEST_F(DeletedCharacterTest, ACharacterDeletedOnAnotherComputerIsToldAtOnceWhereItsGamePlaysOnline)
{
    ASSERT_TRUE(service.profile()) << service.errors().toStdString();
    ServiceAccounts accounts(*service.profile());
    const auto online = ashJoinsAndSaves(accounts);
    ASSERT_FALSE(HasFailure());
    ASSERT_NO_FATAL_FAILURE(ashDeletesTheCharacterOnASecondComputer(accounts));
    std::vector<std::uint8_t> kept;
    expectTheFirstComputerToldOfTheDeletion(kept, QStringLiteral("deleted-while-online"));
    EXPECT_EQ(kept, online);
}

// The world session of the first computer ended before, as its credential lapsed, which the computer tells as
// such; it plays on offline and saves, which the service never gets. Then the character is deleted on a
// second computer, and the way the player leaves the game on the first, through `leave`, tells the deletion
// and keeps the offline save, or, when `leavingSaves`, the save leaving may make on it.
void DeletedCharacterTest::deletedWhileOffline(
    const std::function<void(PlayerMachine&)>& leave, bool leavingSaves, const QString& screenshot)
{
    ASSERT_TRUE(service.profile()) << service.errors().toStdString();
    ServiceAccounts accounts(*service.profile());
    const auto online = ashJoinsAndSaves(accounts);
    ASSERT_FALSE(HasFailure());
    auto& first = *players[0].machine;
    ASSERT_TRUE(service.endJoinCredentials()) << service.errors().toStdString();
    EXPECT_TRUE(draws(first, QStringLiteral("game-connection-status"), [](const QString& drawn) {
        return drawn == QStringLiteral("Your world session ended. Choose Reconnect Server to rejoin.");
    })) << first.errors().toStdString();
    ASSERT_TRUE(saveInTheGame(first)) << first.errors().toStdString();
    const auto offline = first.savedImage();
    ASSERT_TRUE(offline);
    EXPECT_NE(*offline, online);

    ASSERT_NO_FATAL_FAILURE(ashDeletesTheCharacterOnASecondComputer(accounts));
    EXPECT_TRUE(showsTheGame(first)) << "the offline game stopped before the player left it";
    ASSERT_NO_FATAL_FAILURE(leave(first));
    std::vector<std::uint8_t> kept;
    expectTheFirstComputerToldOfTheDeletion(kept, screenshot);
    if (leavingSaves)
        EXPECT_NE(kept, online) << "the offline progress is not kept";
    else
        EXPECT_EQ(kept, *offline);
}

TEST_F(DeletedCharacterTest, ACharacterDeletedWhileItsGamePlaysOfflineIsToldAtReconnectWithTheOfflineSaveKept)
{
    deletedWhileOffline(
        [](PlayerMachine& first) {
            ASSERT_TRUE(first.click(QStringLiteral("game-menu")));
            ASSERT_TRUE(first.click(QStringLiteral("menu-reconnect"))) << first.errors().toStdString();
        },
        false, QStringLiteral("deleted-while-offline-reconnect"));
}

TEST_F(
    DeletedCharacterTest, ACharacterDeletedWhileItsGamePlaysOfflineIsToldBackAtTheCharactersWithTheSaveKept)
{
    deletedWhileOffline(
        [](PlayerMachine& first) {
            ASSERT_TRUE(first.click(QStringLiteral("profileHomeButton"))) << first.errors().toStdString();
        },
        true, QStringLiteral("deleted-while-offline-characters"));
}

} // namespace
} // namespace quorhost::twoapps
