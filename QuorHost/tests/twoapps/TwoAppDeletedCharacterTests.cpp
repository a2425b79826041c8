// A character deleted on one computer while its game plays on another: the deletion ends that game's world
// session; the player saves offline and chooses Reconnect Server, and reads that the character was deleted,
// where its save is kept and the way on, over the account's characters listed afresh; the log says why.

#include "QuorHost/tests/twoapps/TwoPlayersFixture.hpp"

#include <filesystem>
#include <fstream>
#include <iterator>

namespace quorhost::twoapps {
namespace {

TEST_F(TwoPlayersTest, ACharacterDeletedOnAnotherComputerIsToldThereWithItsSaveKept)
{
    ASSERT_TRUE(service.profile()) << service.errors().toStdString();
    ServiceAccounts accounts(*service.profile());
    auto& ash = players[0];
    ASSERT_NO_FATAL_FAILURE(joinAlone(accounts, ash));
    auto& first = *ash.machine;
    ASSERT_TRUE(first.hold(QString::fromLatin1(ash.partnerKey))) << first.errors().toStdString();
    ASSERT_TRUE(saveInTheGame(first)) << first.errors().toStdString();
    const auto online = first.savedImage();
    ASSERT_TRUE(online);
    ASSERT_TRUE(waitFor([&] {
        const auto held = service.savedInCustody(ash.id, worldprofile::romSHA1());
        return held && held->image == *online;
    })) << first.errors().toStdString();

    // On a second computer Ash deletes the character.
    PlayerMachine second(folder() / "ash-second-computer", *service.profile());
    ASSERT_FALSE(second.window().isEmpty()) << second.errors().toStdString();
    ASSERT_NO_FATAL_FAILURE(signIn(second, ash.login));
    const auto tile = QStringLiteral("tile-") + QString::fromStdString(ash.id);
    ASSERT_TRUE(second.click(tile)) << second.errors().toStdString();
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

    // The first computer's world session ended; Ash saves there offline, which the service never gets.
    EXPECT_TRUE(draws(first, QStringLiteral("game-connection-status"),
        [](const QString& drawn) { return drawn == QStringLiteral("OFFLINE"); }));
    ASSERT_TRUE(saveInTheGame(first)) << first.errors().toStdString();
    const auto offline = first.savedImage();
    ASSERT_TRUE(offline);
    EXPECT_NE(*offline, *online);
    ASSERT_TRUE(first.click(QStringLiteral("game-menu")));
    ASSERT_TRUE(first.click(QStringLiteral("menu-reconnect"))) << first.errors().toStdString();

    const QString told = QString::fromStdString(ash.username)
        + QStringLiteral(" was deleted on another device, so it can no longer be played. Its save on this "
                         "computer is kept as ");
    const QString wayOn = QStringLiteral(". Choose another character or create one.");
    QString message;
    ASSERT_TRUE(draws(first, QStringLiteral("profile-service-message"),
        [&](const QString& drawn) {
            message = drawn;
            return drawn.startsWith(told) && drawn.endsWith(wayOn);
        }))
        << message.toStdString() << "; " << first.errors().toStdString();
    first.keepScreenshot(QStringLiteral("deleted-on-another-computer"));
    EXPECT_FALSE(first.locate(tile)) << "the deleted character is still listed";
    EXPECT_FALSE(gamePicture(first)) << "the deleted character's game still shows";

    // The file holds the offline save, in the character's folder among the saves set aside there.
    const std::filesystem::path file = message.mid(told.size()).chopped(wayOn.size()).toStdString();
    const auto character = first.characterFolder();
    ASSERT_TRUE(character);
    EXPECT_EQ(file.parent_path(), *character / "Tellurim" / "SetAsideSaves");
    std::ifstream kept(file, std::ios::binary);
    EXPECT_EQ(std::vector<std::uint8_t>(std::istreambuf_iterator<char>(kept), {}), *offline)
        << "the file keeps another save than the offline one";
    QString logged;
    EXPECT_TRUE(waitFor([&] {
        logged += first.errors();
        return logged.contains(
            QStringLiteral("The service refused a request naming the character %1 (%2) with "
                           "the code profile_not_found: it no longer holds the character, "
                           "which was deleted on another device.")
                .arg(QString::fromStdString(ash.username), QString::fromStdString(ash.id)));
    })) << logged.toStdString();
    EXPECT_FALSE(service.savedInCustody(ash.id, worldprofile::romSHA1())) << "the service kept its save";
}

} // namespace
} // namespace quorhost::twoapps
