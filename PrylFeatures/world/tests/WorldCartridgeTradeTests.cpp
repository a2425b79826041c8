// The world cartridge read by the live trade session as a game standing idle in the overworld.

#include "WorldCartridgeSession.hpp"

namespace worldcartridgetest {
namespace {

namespace game = veskcore::worldcartridge;
using prylfeatures::GameTradePreparationBlock;
using prylfeatures::GameTradeSession;

// Adds a trade session to the reserved cartridge. The session lives as long as the fixture, so
// what it learns from one observed frame can count towards the next within a test, and each test
// starts with a new one.
class WorldCartridgeTrade : public ReservedWorldCartridge {
protected:
    // Reads the fixture's identity at the moment of the call, so a test must fill that first,
    // through reserve() or by assigning it. Before that, the hash and generation are only those of
    // a default identity.
    pryltrade::TradeDeliveryIdentity tradeIdentity() const
    {
        return { identity.romSHA1, game::lineage, { 4, 2 }, identity.generation };
    }

    GameTradeSession trade = worldprofile::tradeSession();
};

TEST_F(WorldCartridgeTrade, TheIdleGameIsReadyForADeliveryWithItsLiveParty)
{
    ASSERT_TRUE(started);
    auto frame = reserve();
    std::optional<prylfeatures::GameTradeObservation> observed;
    // Readiness takes a run of frames, so each pass observes one frame and then advances one
    // without keys. The bound is inclusive: the loop makes at most requiredStableFrames + 3
    // observations, and a game that never settles fails the assertion below instead of looping on.
    for (int i = 0; i <= GameTradeSession::requiredStableFrames + 2; ++i) {
        observed = trade.observe(capture(frame), tradeIdentity(), true);
        ASSERT_TRUE(observed) << "the idle game was refused at frame " << i;
        if (observed->readyForDelivery())
            break;
        frame = idleFrame(frame);
    }
    ASSERT_TRUE(observed->readyForDelivery());
    EXPECT_EQ(observed->party.countByte(), 2);
    // The loop breaks before advancing, so frame is still the one observed and its 600 bytes, six
    // records of 100, can be compared with the observed party.
    EXPECT_EQ(observed->party.bytes(), frame.memory.readBytes(game::party, 600));
    EXPECT_EQ(observed->receivingObedienceCap, 10) << "no badge";
    EXPECT_TRUE(trade.canBeginPreparation(frame.memory, frame.generation, frame.romID, tradeIdentity()));
    EXPECT_TRUE(trade.revalidateReserved(frame.memory, frame.generation, frame.romID, tradeIdentity()));
    run(session->releaseInputReservation(reservation));
}

TEST_F(WorldCartridgeTrade, TheSpeciesNamesAreTheCartridges)
{
    const std::vector<std::uint8_t> pikachu { 0xCA, 0xC3, 0xC5, 0xBB, 0xBD, 0xC2, 0xCF, 0xFF, 0xFF, 0xFF };
    const std::vector<std::uint8_t> bulbasaur { 0xBC, 0xCF, 0xC6, 0xBC, 0xBB, 0xCD, 0xBB, 0xCF, 0xCC, 0xFF };
    // The whole field of ten bytes is compared, including the 0xFF bytes after the name.
    EXPECT_EQ(trade.speciesNameBytes(game::pikachu.species), pikachu);
    EXPECT_EQ(trade.speciesNameBytes(game::bulbasaur.species), bulbasaur);
    EXPECT_EQ(trade.speciesNames().size(), static_cast<std::size_t>(game::speciesNameCount - 1));
    // The hub prepares the same session from the image, as for any game it trades on.
    const auto prepared = GameTradeSession::make(worldprofile::cartridgeROM());
    ASSERT_TRUE(prepared) << "an added cartridge without a known text layout cannot trade";
    EXPECT_EQ(prepared->speciesNames(), trade.speciesNames());
    // So are the names of the moves its partners know, which a trade's card shows.
    for (const game::PartyMember& partner :
        { game::pikachu, game::bulbasaur, game::squirtle, game::charmander })
        for (const auto move : { partner.move1, partner.move2 })
            EXPECT_TRUE(prepared->moveNameForDisplay(static_cast<int>(move))) << "move " << move;
    EXPECT_EQ(prepared->moveNameForDisplay(84), "THUNDERSHOCK");
    EXPECT_EQ(prepared->moveNameForDisplay(39), "TAIL WHIP");
}

TEST_F(WorldCartridgeTrade, AnOpenStartMenuKeepsATradeFromStarting)
{
    ASSERT_TRUE(started);
    const auto opened = press(prylcore::GBAKeys::start);
    ASSERT_TRUE(opened);
    // This test presses keys without calling reserve(), so it fetches the identity itself; both
    // the arguments below and tradeIdentity() use it.
    identity = run(session->cartridgeIdentity());
    const auto reason = trade.preparationBlockReason(
        opened->memory(), identity.generation, identity.romSHA1, tradeIdentity());
    ASSERT_TRUE(reason);
    EXPECT_EQ(reason->errorCase(), GameTradePreparationBlock::Case::fieldControlsLocked)
        << "the menu locks the field first";
}

} // namespace
} // namespace worldcartridgetest
