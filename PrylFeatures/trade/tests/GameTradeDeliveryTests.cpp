/*
 * Checks how a trade session turns a delivery plan into a guarded RAM transaction, using scripted
 * memory and no emulator. Each test makes a session ready through revalidated, plans an appended
 * record from the same game and asks for the transaction. The accepted transactions are then
 * applied to the scripted memory, with and without a changed guard. The refusal table instead
 * spoils one thing after everything was valid, so the error can be traced to that change.
 */
#include "TradeGameFixture.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace prylfeatures::tradetest {
namespace {

using Case = GameTradeError::Case;

// A session that has watched the idle game long enough and read it again under the reservation.
GameTradeSession revalidated(TradeGame& game)
{
    // The session is tied to the state the game had here. A test that changes the game afterwards
    // is testing a stale reading.
    auto session = sessionFor(game.profile);
    revalidate(session, game);
    return session;
}

constexpr prylcore::Uuid transactionID { 1, 2, 3, 4 };

TEST(GameTradeDelivery, WritesTheReceivedPokemonIntoThePartyOfEveryTradeCartridge)
{
    for (const auto* profile : tradeProfiles()) {
        SCOPED_TRACE(profile->name);
        TradeGame game(*profile);
        auto session = revalidated(game);
        const auto plan = appendPlan(game, deliveredRecord(*profile));

        const auto transaction = session.transaction(plan, identityOf(game), transactionID);
        // The guards have to be those of the session's latest reading, so the transaction protects
        // everything the session relied on and not only the bytes it overwrites.
        EXPECT_EQ(transaction.expectations(), session.latest()->ramExpectations);
        ASSERT_EQ(transaction.writes().size(), 2u);
        ASSERT_TRUE(applyTransaction(game.memory, transaction));

        // The party read back is the planned one.
        const auto memory = game.memory.snapshot();
        EXPECT_EQ(pryltrade::TradePartyImage(
                      memory.readBytes(profile->party.party, 600), memory.read8(profile->party.count)),
            plan.postimage);
        // Slots are 100 bytes, so offset 200 is the third one, where the appended record lands.
        // Decoding it with the profile's hash checks that the stored bytes are readable on that
        // cartridge.
        const pryltrade::PartyMon third(memory.readBytes(profile->party.party + 200, 100), profile->sha1);
        EXPECT_EQ(third.species(), tradedSpecies);
    }
}

TEST(GameTradeDelivery, AChangedGuardedByteLeavesTheGameUnchanged)
{
    for (const auto* profile : tradeProfiles()) {
        SCOPED_TRACE(profile->name);
        TradeGame game(*profile);
        auto session = revalidated(game);
        const auto transaction = session.transaction(
            appendPlan(game, deliveredRecord(*profile)), identityOf(game), transactionID);
        // The player opened the start menu's save counter moved on: one guarded word differs.
        game.memory.word(profile->idle.saveCounter, 1234);
        // Taken after the counter was changed, so the comparison shows that the refused
        // transaction wrote nothing at all, not even the first of its two writes.
        const auto before = game.memory.snapshot();
        EXPECT_FALSE(applyTransaction(game.memory, transaction));
        EXPECT_EQ(game.memory.snapshot(), before);
    }
}

TEST(GameTradeDelivery, RefusesEveryPlanItCannotProve)
{
    // One way to spoil a valid delivery. The change gets the game, session, plan and caller
    // identity by reference and may alter any of them before the transaction is requested.
    struct Refusal {
        const char* what;
        const GameProfile* profile;
        std::function<void(
            TradeGame&, GameTradeSession&, pryltrade::TradeDeliveryPlan&, pryltrade::TradeDeliveryIdentity&)>
            change;
        Case error;
    };
    using Plan = pryltrade::TradeDeliveryPlan;
    const auto* fireRed = &GameProfile::fireRed();
    const std::vector<Refusal> refusals {
        { "never observed", fireRed,
            [](TradeGame&, GameTradeSession& s, Plan&, pryltrade::TradeDeliveryIdentity&) { s.reset(); },
            Case::notStable },
        { "not reserved", fireRed,
            [](TradeGame& g, GameTradeSession& s, Plan&, pryltrade::TradeDeliveryIdentity& i) {
                // Sequence and frame counter advance together, so the capture passes as the next
                // ordinary frame and observe accepts it. The newer reading did not come from a
                // reservation, so the earlier revalidation no longer counts.
                g.sequence += 1;
                g.memory.word(
                    g.profile.main.vblankCounter2(), g.memory.readWord(g.profile.main.vblankCounter2()) + 1);
                ASSERT_TRUE(s.observe(prylcore::NativeMemoryCapture { TradeGame::generation, g.sequence,
                                          static_cast<std::uint32_t>(g.sequence), g.memory.snapshot(), true },
                    i, true));
            },
            Case::reservationRequired },
        { "plan for another cartridge", fireRed,
            [](TradeGame&, GameTradeSession&, Plan& p, pryltrade::TradeDeliveryIdentity& i) {
                // Only the plan's identity changes here; the caller still matches the session. The
                // next case changes both.
                p.identity = pryltrade::fixtures::changed(i, { .lineage = "00000001" });
            },
            Case::wrongIdentity },
        { "caller of another cartridge", fireRed,
            [](TradeGame&, GameTradeSession&, Plan& p, pryltrade::TradeDeliveryIdentity& i) {
                // One flipped bit gives a different cartridge token. The plan receives the same
                // identity, so plan and caller agree with each other and only the comparison with
                // the session can fail.
                auto token = i.cartridgeToken();
                token[0] ^= 1;
                i = pryltrade::fixtures::changed(i, { .cartridgeToken = token });
                p.identity = i;
            },
            Case::wrongIdentity },
        { "party moved on", fireRed,
            [](TradeGame&, GameTradeSession&, Plan& p, pryltrade::TradeDeliveryIdentity&) {
                // Flips one byte of the planned preimage and keeps the count, so a comparison of
                // the count alone would miss it.
                auto bytes = p.preimage.bytes();
                bytes[7] ^= 0xFF;
                p.preimage = pryltrade::TradePartyImage(bytes, p.preimage.countByte());
            },
            Case::changedParty },
        { "species without a name", fireRed,
            [](TradeGame& g, GameTradeSession&, Plan& p, pryltrade::TradeDeliveryIdentity&) {
                // Species 26 has no name in this game, so there is nothing to compare the nickname
                // with. That is reported as its own error, apart from a wrong nickname.
                pryltrade::fixtures::MonFields fields;
                fields.species = 26;
                p.received = recordFor(g.profile, fields).sanitised(tradedName);
            },
            Case::unavailableSpeciesName },
        { "nickname not the species name", fireRed,
            [](TradeGame& g, GameTradeSession&, Plan& p, pryltrade::TradeDeliveryIdentity&) {
                // The record is sanitised in the usual way but under another species' name, so the
                // nickname comparison alone has to catch it.
                p.received = recordFor(g.profile, {}).sanitised(mewName);
            },
            Case::unsafeIncoming },
        { "trainer name kept", fireRed,
            [](TradeGame& g, GameTradeSession&, Plan& p, pryltrade::TradeDeliveryIdentity&) {
                // Writes the right nickname at byte 8 and builds the record directly, without
                // sanitised(). The nickname check passes, and the trainer name that was left in
                // place is what gets refused.
                auto fields = pryltrade::fixtures::MonFields {};
                fields.nicknameSeed = 0;
                auto bytes = recordFor(g.profile, fields).bytes();
                std::ranges::copy(tradedName, bytes.begin() + 8);
                p.received = pryltrade::PartyMon(bytes, g.profile.sha1);
            },
            Case::unsafeIncoming },
        { "event species", fireRed,
            [](TradeGame& g, GameTradeSession&, Plan& p, pryltrade::TradeDeliveryIdentity&) {
                // Species 151 is refused on this cartridge although deliveredRecord prepares it
                // like the accepted one. The last test shows the same species passing on another
                // profile.
                p.received = deliveredRecord(g.profile, 151);
            },
            Case::unsafeIncoming },
        { "evolution without an evolution session", fireRed,
            [](TradeGame&, GameTradeSession&, Plan& p, pryltrade::TradeDeliveryIdentity&) {
                // A plausible patch on its own: block 2, offset 40, from 0 to 1, is where the
                // first Pokédex copy keeps number 1. It is refused because the plan has save
                // patches but this session has no evolution to account for them.
                p.evolutionSavePatches.emplace_back(
                    2, 0x28, std::vector<std::uint8_t> { 0 }, std::vector<std::uint8_t> { 1 }, std::nullopt);
            },
            Case::unsafeIncoming },
    };
    // Every case gets a new game, session and plan, so a change cannot leak into the next row. It
    // is made last, after the plan was built from good memory.
    for (const auto& refusal : refusals) {
        SCOPED_TRACE(refusal.what);
        TradeGame game(*refusal.profile);
        auto session = revalidated(game);
        auto identity = identityOf(game);
        auto plan = appendPlan(game, deliveredRecord(game.profile));
        refusal.change(game, session, plan, identity);
        try {
            session.transaction(plan, identity, transactionID);
            ADD_FAILURE() << "a transaction was built";
        } catch (const GameTradeError& error) {
            EXPECT_EQ(error.errorCase(), refusal.error);
        }
    }
}

TEST(GameTradeDelivery, TheEventSpeciesPassOnAReplacementCartridge)
{
    // Counterpart of the event species refusal: the rule depends on the profile, not on the
    // record.
    TradeGame game(GameProfile::radicalRed());
    auto session = revalidated(game);
    const auto transaction = session.transaction(
        appendPlan(game, deliveredRecord(game.profile, 151)), identityOf(game), transactionID);
    EXPECT_TRUE(applyTransaction(game.memory, transaction));
}

} // namespace
} // namespace prylfeatures::tradetest
