// The local service's presence rooms as joined characters' apps meet them: each app calls itself "Player",
// and the rooms name every character by the credential its connection opened with.

#include "FireRedProgressSave.hpp"
#include "JoinedPlayerFixture.hpp"

#include "PrylPresenceNetwork/PresenceSessionFactory.hpp"
#include "PrylServices/ServicePresenceController.hpp"

#include <gtest/gtest.h>

namespace fakeservice {
namespace {

using prylservices::PresenceStatus;
using prylservices::ServicePresenceController;

class PresenceRoomsTest : public JoinedPlayerTest {
protected:
    std::shared_ptr<ServicePresenceController> inTheRoom(const JoinedCharacter& character)
    {
        auto controller = ServicePresenceController::create(
            character.credential, { rom }, prylpresence::tlsPresenceSessionFactory("Player", { rom }));
        controller->setActive(true);
        controller->setGame(rom, 1);
        EXPECT_TRUE(testsupport::waitUntil(
            [&] { return controller->snapshot().status == PresenceStatus::connected; }));
        return controller;
    }

    const std::string rom = prylservices::ServiceGameRegion(prylservices::ServiceGameRegion::kanto).romSHA1();
};

TEST_F(PresenceRoomsTest, JoinedCharactersSeeAndReadEachOtherByTheirUsernames)
{
    const auto ash = joinCharacter("ash");
    const auto misty = joinCharacter("misty");
    auto ashInRoom = inTheRoom(ash);
    auto mistyInRoom = inTheRoom(misty);

    prylservices::PresencePosition position;
    position.inOverworld = true;
    position.x = 12;
    position.y = 3;
    ASSERT_TRUE(ashInRoom->publish(position, ashInRoom->context().value()));
    ASSERT_TRUE(testsupport::waitUntil([&] { return mistyInRoom->snapshot().peers.size() == 1; }));
    const auto peer = mistyInRoom->snapshot().peers.at(0);
    EXPECT_EQ(peer.id, ash.id);
    EXPECT_EQ(peer.name, "ash_trainer");

    ASSERT_TRUE(testsupport::waitUntil([&] { return ashInRoom->chatSnapshot().capabilities.has_value(); }));
    ASSERT_TRUE(
        ashInRoom->sendChat(prylservices::PresenceChatChannel::local, "hello", ashInRoom->context().value()));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !mistyInRoom->chatSnapshot().entries.empty(); }));
    const auto line = mistyInRoom->chatSnapshot().entries.at(0).message;
    EXPECT_EQ(line.player, ash.id);
    EXPECT_EQ(line.senderLabel(), "ash_trainer");
}

// A player's card shows the balance of its newest synchronized save: the rooms give it with the player to
// the others, and to the player itself; a player whose save the service does not hold has none.
TEST_F(PresenceRoomsTest, TheRostersCarryTheBalanceOfEachPlayersSynchronizedSave)
{
    const auto ash = joinCharacter("ash");
    const auto misty = joinCharacter("misty");
    testing::SavedProgress progress;
    progress.partyCount = 1;
    progress.money = 3210;
    testing::holdKantoSave(fake, ash.account, ash.id, testing::fireRedProgressSave(progress));
    auto ashInRoom = inTheRoom(ash);
    auto mistyInRoom = inTheRoom(misty);
    prylservices::PresencePosition position;
    position.inOverworld = true;
    ASSERT_TRUE(ashInRoom->publish(position, ashInRoom->context().value()));
    ASSERT_TRUE(mistyInRoom->publish(position, mistyInRoom->context().value()));

    ASSERT_TRUE(testsupport::waitUntil([&] { return mistyInRoom->snapshot().peers.size() == 1; }));
    EXPECT_EQ(mistyInRoom->snapshot().peers.at(0).money, 3210);
    EXPECT_FALSE(mistyInRoom->snapshot().money) << "no save of Misty's is held";
    ASSERT_TRUE(testsupport::waitUntil([&] { return ashInRoom->snapshot().peers.size() == 1; }));
    EXPECT_EQ(ashInRoom->snapshot().money, 3210);
    EXPECT_FALSE(ashInRoom->snapshot().peers.at(0).money);
}

// The community's online players are those in the rooms: a character that joined is listed once its game
// is in a room, and is gone as soon as the game leaves it, though its join credential is still good.
TEST_F(PresenceRoomsTest, ACharacterIsListedOnlineWhileItsGameIsInTheRooms)
{
    auto viewer = signedIn("brock");
    const auto onlineNames = [&] {
        std::vector<std::string> names;
        for (const auto& player : expect<prylservices::ServiceCommunitySnapshot>(
                 *viewer, prylservices::ServiceProfileAction::Community {})
                                      .online.players)
            names.push_back(player.username);
        return names;
    };
    const auto ash = joinCharacter("ash");
    EXPECT_TRUE(onlineNames().empty()) << "joined, but not playing yet";

    auto ashInRoom = inTheRoom(ash);
    EXPECT_EQ(onlineNames(), std::vector<std::string> { "ash_trainer" });

    ashInRoom->shutdown();
    ASSERT_TRUE(testsupport::waitUntil([&] { return fake.presence().connectionCount() == 0; }));
    EXPECT_TRUE(onlineNames().empty()) << "listed after it left";
}

} // namespace
} // namespace fakeservice
