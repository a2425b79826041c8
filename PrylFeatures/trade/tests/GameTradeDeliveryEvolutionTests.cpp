/*
 * Builds the RAM transaction that delivers a Pokémon evolved by trade, and checks the save edits
 * that go with it: four Pokédex flag bytes and the count of evolutions. EvolutionDelivery sets up
 * a FireRed game and a session that has read it; baseline() copies the save, patches() derives
 * five edits from that copy, plan() attaches them to a delivery, and the session turns this into
 * writes. The edits are compared with the session's latest reading, so a test that changes memory
 * beforehand has to call revalidate. The count is stored XORed with the save's key.
 */
#include "EvolutionImageFixture.hpp"
#include "PrylFeatures/trade/TradeBytes.hpp"
#include "TradeGameFixture.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace prylfeatures::tradetest {
namespace {

using Case = GameTradeError::Case;
using Patches = std::vector<pryltrade::TradeEvolutionSavePatch>;

constexpr prylcore::Uuid evolutionDeliveryID { 5, 6, 7, 8 };
// Numbers count from 1 in the flag bytes: 65 - 1 = 64, and 64 / 8 gives byte 8 with remainder 0,
// so the mask is 0x01.
constexpr std::uint16_t evolved = 65;
// Pokédex number 65 lies in flag byte 8, bit 0.
constexpr std::uint32_t flagByte = 8;
// The statistic lies in memory XORed with this key: a count of 12 is stored as 0x1357ACEC.
constexpr std::uint32_t saveKey = 0x1357ACE0;
constexpr std::uint32_t statistic = 0x1238;

// FireRed standing idle with a save whose key and evolution statistic are set, and a trade session that
// knows the evolved species and has read the game again under the reservation.
struct EvolutionDelivery {
    TradeGame game { GameProfile::fireRed() };
    GameTradeSession session { game.profile, { { evolved, tradedName }, { tradedSpecies, tradedName } }, {},
        {}, EvolutionImage(game.profile).session() };

    explicit EvolutionDelivery(std::uint32_t evolutions = 12)
    {
        // Both words are set before revalidate, so that the session's reading already holds them.
        // The default of 12 makes the edited count 13.
        game.memory.word(game.block2 + 0xF20, saveKey);
        game.memory.word(game.block1 + statistic, evolutions ^ saveKey);
        revalidate(session, game);
    }

    // The save as the receipt the trade was planned on holds it, under `key`.
    GameTradeEvolutionBaseline baseline(std::uint32_t key = saveKey) const
    {
        const auto memory = game.memory.snapshot();
        auto block1 = memory.readBytes(game.block1, pryltrade::TradeEvolutionSavePatch::block1Size);
        auto block2 = memory.readBytes(game.block2, pryltrade::TradeEvolutionSavePatch::block2Size);
        // The count is decoded with the key the game holds and then stored under `key`, so the
        // copy stays consistent; changing the key word alone would make the count decode to
        // another number.
        const auto count = littleEndianValue(std::span(block1).subspan(statistic, 4)) ^ saveKey;
        pryltrade::fixtures::put32(block1, statistic, count ^ key);
        pryltrade::fixtures::put32(block2, 0xF20, key);
        return { game.profile.sha1, std::string(64, 'b'), std::move(block1), std::move(block2) };
    }
    pryltrade::TradeDeliveryPlan plan(Patches patches) const
    {
        // The delivered record must be of the evolved species, as the session refuses patches that
        // do not belong to it.
        auto delivery = appendPlan(game, deliveredRecord(game.profile, evolved));
        delivery.evolutionSavePatches = std::move(patches);
        return delivery;
    }
    Patches patches(std::uint32_t key = saveKey) const
    {
        return GameTradeEvolutionSession::savePatches(baseline(key), evolved);
    }
    // Decodes with the constant, not with the key in memory, so the result is right as long as the
    // game still holds saveKey.
    std::uint32_t evolutions() { return game.memory.readWord(game.block1 + statistic) ^ saveKey; }
    // One byte from each of four flag tables, two in each save block; an evolution has to set the
    // same bit in all four.
    std::array<std::uint8_t, 4> flags()
    {
        return { game.memory.read(game.block2 + 0x28 + flagByte),
            game.memory.read(game.block2 + 0x5C + flagByte), game.memory.read(game.block1 + 0x5F8 + flagByte),
            game.memory.read(game.block1 + 0x3A18 + flagByte) };
    }
};

TEST(GameTradeDeliveryEvolution, RecordsTheEvolutionInThePokedexAndTheStatistic)
{
    EvolutionDelivery delivery;
    // Another number's bit is already set in this byte, so the edit has to add to it: 0x80 | 0x01
    // = 0x81. The patches are made after this write and therefore start from 0x80.
    delivery.game.memory.byte(delivery.game.block1 + 0x5F8 + flagByte, 0x80);
    revalidate(delivery.session, delivery.game);
    const auto transaction = delivery.session.transaction(
        delivery.plan(delivery.patches()), identityOf(delivery.game), evolutionDeliveryID);
    // The evolution adds no expectation of its own; what its writes replace is guarded by their
    // own expected bytes.
    EXPECT_EQ(transaction.expectations(), delivery.session.latest()->ramExpectations);
    ASSERT_EQ(transaction.writes().size(), 8u);
    // The key is the third of eight writes, five of which carry the patches. Its expected bytes
    // tie the transaction to the key the count was encoded under.
    EXPECT_EQ(transaction.writes()[2].address(), delivery.game.block2 + 0xF20) << "the key stays as planned";

    ASSERT_TRUE(applyTransaction(delivery.game.memory, transaction));
    EXPECT_EQ(delivery.flags(), (std::array<std::uint8_t, 4> { 0x01, 0x01, 0x81, 0x01 }));
    EXPECT_EQ(delivery.evolutions(), 13u);
}

TEST(GameTradeDeliveryEvolution, RekeysTheStatisticToTheSaveInMemory)
{
    // Under 0x0F0F0F0F the patch takes the count from 0x0F0F0F03 to 0x0F0F0F02, and neither
    // matches the game's bytes. The session has to decode 13 with the patch's key and store it as
    // 0x1357ACED under the game's own, or evolutions() would read another number.
    EvolutionDelivery delivery;
    // The receipt's save was written under another key than the game now holds.
    const auto transaction = delivery.session.transaction(
        delivery.plan(delivery.patches(0x0F0F0F0F)), identityOf(delivery.game), evolutionDeliveryID);
    ASSERT_TRUE(applyTransaction(delivery.game.memory, transaction));
    EXPECT_EQ(delivery.evolutions(), 13u);
    EXPECT_EQ(delivery.game.memory.readWord(delivery.game.block2 + 0xF20), saveKey);
}

TEST(GameTradeDeliveryEvolution, TheStatisticStopsAtItsCeiling)
{
    // The count is held to 24 bits: 0xFFFFFE + 1 reaches the ceiling, and 0xFFFFFF stays there.
    // The delivery still goes through in both cases.
    for (const std::uint32_t count : { 0xFFFFFEU, 0xFFFFFFU }) {
        EvolutionDelivery delivery(count);
        const auto transaction = delivery.session.transaction(
            delivery.plan(delivery.patches()), identityOf(delivery.game), evolutionDeliveryID);
        ASSERT_TRUE(applyTransaction(delivery.game.memory, transaction));
        EXPECT_EQ(delivery.evolutions(), 0xFFFFFFu);
    }
}

TEST(GameTradeDeliveryEvolution, PatchesAlreadyAppliedAreWrittenAgain)
{
    EvolutionDelivery delivery;
    // Taken before the edits below, so the count patch runs from 12 to 13. Patches made afterwards
    // would start from 13 and count a further evolution.
    const auto patches = delivery.patches();
    // The game already shows the evolution's edits: the owned flag and the counted evolution.
    delivery.game.memory.byte(delivery.game.block2 + 0x28 + flagByte, 0x01);
    delivery.game.memory.word(delivery.game.block1 + statistic, 13 ^ saveKey);
    revalidate(delivery.session, delivery.game);
    const auto transaction = delivery.session.transaction(
        delivery.plan(patches), identityOf(delivery.game), evolutionDeliveryID);
    // The game may hold a patch's result already. The write then expects 0x01 and leaves 0x01,
    // where expecting the patch's older value would make the whole transaction fail.
    const auto& ownedFlag = transaction.writes()[3];
    EXPECT_EQ(ownedFlag.expected(), std::vector<std::uint8_t> { 0x01 });
    EXPECT_EQ(ownedFlag.replacement(), std::vector<std::uint8_t> { 0x01 });
    ASSERT_TRUE(applyTransaction(delivery.game.memory, transaction));
    EXPECT_EQ(delivery.evolutions(), 13u);
}

TEST(GameTradeDeliveryEvolution, RefusesPatchesItCannotProve)
{
    struct Refusal {
        const char* what;
        std::function<void(EvolutionDelivery&, pryltrade::TradeDeliveryPlan&)> change;
        Case error;
    };
    const auto flagPatch
        = [](std::int64_t block, std::int64_t offset, std::uint8_t before, std::uint8_t after) {
              return pryltrade::TradeEvolutionSavePatch(block, offset, { before }, { after }, std::nullopt);
          };
    const std::vector<Refusal> refusals {
        { "four patches", [](EvolutionDelivery&, auto& p) { p.evolutionSavePatches.pop_back(); },
            Case::unsafeIncoming },
        { "six patches",
            [](EvolutionDelivery&, auto& p) { p.evolutionSavePatches.push_back(p.evolutionSavePatches[0]); },
            Case::unsafeIncoming },
        { "patches out of order",
            [](EvolutionDelivery&, auto& p) {
                // The patches are still correct one by one; just their order is wrong.
                std::swap(p.evolutionSavePatches[0], p.evolutionSavePatches[1]);
            },
            Case::unsafeIncoming },
        { "another species' flag",
            [](EvolutionDelivery& d, auto& p) {
                // Number 66 falls in byte 8 as well, at bit 1, so these flag patches have the
                // right places and differ in the bit they set: 0x02 in place of 0x01.
                p.evolutionSavePatches = GameTradeEvolutionSession::savePatches(d.baseline(), evolved + 1);
            },
            Case::unsafeIncoming },
        { "a flag patch that clears bits",
            [&](EvolutionDelivery&, auto& p) {
                // Going from 0x81 to 0x01 keeps the evolved species' bit but drops bit 7, which
                // would erase another number's entry.
                p.evolutionSavePatches[2] = flagPatch(1, 0x5F8 + flagByte, 0x81, 0x01);
            },
            Case::unsafeIncoming },
        { "a statistic counted twice",
            [](EvolutionDelivery&, auto& p) {
                auto after = p.evolutionSavePatches[4].after();
                // XOR with 3 acts on the encoded byte as on the plain count: 13 ^ 3 = 14, so the
                // patch goes from 12 to 14 with its key, place and before value intact.
                after[0] ^= 3;
                p.evolutionSavePatches[4] = pryltrade::TradeEvolutionSavePatch(
                    1, statistic, p.evolutionSavePatches[4].before(), after, saveKey);
            },
            Case::unsafeIncoming },
        { "a statistic without its key",
            [](EvolutionDelivery&, auto& p) {
                const auto& count = p.evolutionSavePatches[4];
                p.evolutionSavePatches[4] = pryltrade::TradeEvolutionSavePatch(
                    1, statistic, count.before(), count.after(), std::nullopt);
            },
            Case::unsafeIncoming },
        { "a species no trade evolution produces",
            [](EvolutionDelivery& d, auto& p) {
                // Copied out first, because replacing the plan discards its patches. They are
                // still good ones; the delivered species is what no longer fits them.
                const auto patches = p.evolutionSavePatches;
                p = appendPlan(d.game, deliveredRecord(d.game.profile, tradedSpecies));
                p.evolutionSavePatches = patches;
            },
            Case::unsafeIncoming },
        { "a flag changed since the observation",
            [](EvolutionDelivery& d, auto&) { d.game.memory.byte(d.game.block2 + 0x5C + flagByte, 0x10); },
            Case::changedParty },
        { "a statistic changed since the observation",
            [](EvolutionDelivery& d, auto&) { d.game.memory.word(d.game.block1 + statistic, 40 ^ saveKey); },
            Case::changedParty },
    };
    for (const auto& refusal : refusals) {
        SCOPED_TRACE(refusal.what);
        EvolutionDelivery delivery;
        auto plan = delivery.plan(delivery.patches());
        refusal.change(delivery, plan);
        // These rows change memory, and reading it again makes the session see values the patches
        // do not know: 40 is neither 12 nor 13. Without the new reading it would still work from
        // the old bytes, which match. The other rows alter the plan alone.
        if (refusal.error == Case::changedParty)
            revalidate(delivery.session, delivery.game);
        try {
            (void)delivery.session.transaction(plan, identityOf(delivery.game), evolutionDeliveryID);
            ADD_FAILURE() << "a transaction was built";
        } catch (const GameTradeError& error) {
            EXPECT_EQ(error.errorCase(), refusal.error);
        }
    }
}

TEST(GameTradeDeliveryEvolution, AChangedKeyLeavesTheGameUnchanged)
{
    EvolutionDelivery delivery;
    const auto transaction = delivery.session.transaction(
        delivery.plan(delivery.patches()), identityOf(delivery.game), evolutionDeliveryID);
    // The key changes after the transaction is built. Had the writes gone through, the count
    // encoded under the old key would decode to another number under the new one.
    delivery.game.memory.word(delivery.game.block2 + 0xF20, saveKey + 1);
    const auto before = delivery.game.memory.snapshot();
    EXPECT_FALSE(applyTransaction(delivery.game.memory, transaction));
    EXPECT_EQ(delivery.game.memory.snapshot(), before);
}

} // namespace
} // namespace prylfeatures::tradetest
