// The player leaves while a trade's controlled gameplay holds the game: the save the game wrote for the
// trade is the trade's to store, and what the retired trade left of it is finished by the hub's controlled
// recovery. The ordinary commit could not admit that save and would stop the player.

#include "QuorHost/tests/PlayerOnlineWorldFixture.hpp"

#include "Platform/DurableFile.hpp"
#include "PrylSaveCoordinator/ServiceOrdinarySaveForms.hpp"
#include "PrylSaveCoordinator/controlled/ControlledGameplayError.hpp"

#include <QUrl>

namespace quorhost::testing {
namespace {

using prylsavecoordinator::ReconciledSaveSession;

const QString retryPrefix
    = QStringLiteral("Keep this game open. Choose Menu → Return to Game to retry saving. ");

class PlayerControlledLeavingTest : public PlayerOnlineWorldTest {
protected:
    Bytes deviceSave() const override { return earlierPlaySave(); }

    // The hub as the trading screen drives it.
    prylsavecoordinator::SaveTradeCoordinator& tradingHub()
    {
        return const_cast<prylsavecoordinator::SaveTradeCoordinator&>(hub());
    }

    std::filesystem::path saveFolder() const { return supportDirectory() / "Tellurim" / "Saves" / rom(); }

    // The upload the ordinary save journal holds for the session's account.
    std::optional<prylsavecoordinator::OrdinarySaveSnapshot> journaled(
        const ReconciledSaveSession& session) const
    {
        const QString folder
            = QString::fromStdString((supportDirectory() / "Tellurim" / "OnlineSaves").string());
        prylsavecoordinator::OrdinarySaveJournal journal(
            QUrl::fromLocalFile(folder).toString().toStdString());
        return journal.load(pryltradestorage::OrdinarySaveOwner::make(
            session.head.scope.accountID, session.account.origin, session.account.pathPrefix));
    }
};

TEST_F(PlayerControlledLeavingTest, QuittingLeavesTheSaveARetiredTradeLeftToTheControlledRecovery)
{
    const ReconciledSaveSession session = admitted();
    QObject watching;
    std::vector<QString> messages;
    QObject::connect(player.get(), &PlayerModel::messageChanged, &watching,
        [&] { messages.push_back(player->message()); });
    // The trade's writer cannot store the save while the test holds the save folder's lock, which it takes as
    // the writer begins.
    std::optional<platform::ExclusiveFileLock> folderLock;
    QObject::connect(player.get(), &PlayerModel::savingChanged, &watching, [&] {
        if (player->saving() && hub().controlledGameplay() && !folderLock)
            folderLock.emplace(saveFolder() / ".lock");
    });

    // The trade's baseline makes the game save under controlled gameplay.
    auto baseline = tradingHub().prepareTradeBaseline(std::nullopt, std::nullopt, false);
    ASSERT_TRUE(testsupport::waitUntil([&] { return folderLock.has_value(); }, deadline))
        << "status: " << player->saveStatus().toStdString();
    const auto written = player->session().pendingBatterySave();
    ASSERT_TRUE(written) << "the game's save waits for its acknowledgement";

    // The trade's gameplay is retired, as a retired delivery retires it, and the player quits before the save
    // is stored.
    tradingHub().retireControlledGameplay();
    auto quitting = player->prepareToQuit();
    folderLock.reset();
    EXPECT_THROW(testsupport::runTask(std::move(baseline)), prylsavecoordinator::ControlledGameplayError);
    testsupport::runTask(std::move(quitting));

    EXPECT_TRUE(player->readyToQuit());
    for (const QString& message : messages)
        EXPECT_FALSE(message.startsWith(retryPrefix)) << "the player was stopped: " << message.toStdString();
    EXPECT_FALSE(shown("Save not stored yet"));
    EXPECT_FALSE(hub().controlledGameplay()) << "the controlled recovery gave the game back";
    EXPECT_FALSE(player->session().pendingBatterySave()) << "the save was acknowledged";
    const auto stored = storedBattery();
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->image, written->image);
    // The save of a trade's baseline goes up as the next ordinary upload on the session's head.
    const auto entry = journaled(session);
    ASSERT_TRUE(entry) << "the save was not journaled for its upload";
    EXPECT_TRUE(entry->isPending());
    EXPECT_EQ(entry->intent.base(), session.head);
    EXPECT_EQ(entry->intent.image(), written->image.bytes());
}

} // namespace
} // namespace quorhost::testing
