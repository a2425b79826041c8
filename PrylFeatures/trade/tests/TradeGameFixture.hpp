#pragma once

#include "PrylFeatures/tests/ScriptedSaveGame.hpp"
#include "PrylFeatures/trade/GameTradeSession.hpp"
#include "PrylTrade/tests/DeliveryFixtures.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace prylfeatures::tradetest {

using TradeGame = savedrivertest::ScriptedSaveGame;

// A species the tests trade, with the name bytes the session's table gives it.
constexpr std::uint16_t tradedSpecies = 25;
inline const GameTradeSession::NameBytes tradedName { 0xCA, 0xC3, 0xC5, 0xBB, 0xBD, 0xC2, 0xE9, 0xFF, 0xFF,
    0xFF };
inline const GameTradeSession::NameBytes mewName { 0xC7, 0xBF, 0xD1, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    0xFF };

// The trade session of a profile, with names for the traded species and for species 151.
inline GameTradeSession sessionFor(const GameProfile& profile)
{
    return GameTradeSession(profile, { { tradedSpecies, tradedName }, { 151, mewName } });
}

inline pryltrade::TradeDeliveryIdentity identityOf(const TradeGame& game)
{
    return { game.profile.sha1, TradeGame::lineage, { 9, 9, 9 }, TradeGame::generation };
}

// A party record as the profile's cartridge stores it.
inline pryltrade::PartyMon recordFor(const GameProfile& profile, pryltrade::fixtures::MonFields fields)
{
    const auto storage = pryltrade::PartyMon::storageFor(profile.sha1).value();
    const auto bytes = storage == pryltrade::PartyMon::Storage::encrypted
        ? pryltrade::fixtures::encryptedBytes(fields)
        : pryltrade::fixtures::plaintextBytes(fields);
    return pryltrade::PartyMon(bytes, storage);
}

// The record a trade delivers: named after its species, without a trainer name.
inline pryltrade::PartyMon deliveredRecord(const GameProfile& profile, std::uint16_t species = tradedSpecies)
{
    pryltrade::fixtures::MonFields fields;
    fields.species = species;
    return recordFor(profile, fields).sanitised(species == 151 ? mewName : tradedName);
}

// Feeds the game's frames to the session, one frame and one game tick apart, until it is ready.
inline std::optional<GameTradeObservation> observeUntilReady(GameTradeSession& session, TradeGame& game)
{
    std::optional<GameTradeObservation> observation;
    for (int frame = 0; frame < GameTradeSession::requiredStableFrames; ++frame) {
        game.sequence += 1;
        game.memory.word(
            game.profile.main.vblankCounter2(), game.memory.readWord(game.profile.main.vblankCounter2()) + 1);
        observation
            = session.observe(prylcore::NativeMemoryCapture { TradeGame::generation, game.sequence,
                                  static_cast<std::uint32_t>(game.sequence), game.memory.snapshot(), true },
                identityOf(game), true);
    }
    return observation;
}

// Feeds the idle game to the session until it is ready, then reads it again under the reservation.
inline void revalidate(GameTradeSession& session, TradeGame& game)
{
    EXPECT_TRUE(observeUntilReady(session, game));
    EXPECT_TRUE(session.revalidateReserved(
        game.memory.snapshot(), TradeGame::generation, game.profile.sha1, identityOf(game)));
}

// Appends `received` as the third Pokémon of the party in `memory`.
inline pryltrade::TradeDeliveryPlan appendPlan(const prylcore::MemorySnapshot& memory,
    const GameProfile& profile, const pryltrade::TradeDeliveryIdentity& identity,
    const pryltrade::PartyMon& received)
{
    const auto before = memory.readBytes(profile.party.party, 600);
    auto after = before;
    std::ranges::copy(received.bytes(), after.begin() + 200);
    const auto count = memory.read8(profile.party.count);
    return { "trade-1", identity, pryltrade::TradePartyImage(before, count),
        pryltrade::TradePartyImage(after, static_cast<std::uint8_t>(count + 1)),
        { pryltrade::TradeDeliveryPlan::Disposition::Kind::append, 2 }, received, {} };
}

inline pryltrade::TradeDeliveryPlan appendPlan(const TradeGame& game, const pryltrade::PartyMon& received)
{
    return appendPlan(game.memory.snapshot(), game.profile, identityOf(game), received);
}

// The emulator session's rule: every expected byte must match, then every write lands; else nothing does.
inline bool applyTransaction(
    savedrivertest::ScriptedGameMemory& memory, const prylcore::GuardedRAMTransaction& transaction)
{
    const auto holds = [&](std::uint32_t address, const std::vector<std::uint8_t>& bytes) {
        for (std::size_t i = 0; i < bytes.size(); ++i)
            if (memory.read(address + static_cast<std::uint32_t>(i)) != bytes[i])
                return false;
        return true;
    };
    for (const auto& expectation : transaction.expectations())
        if (!holds(expectation.address(), expectation.bytes()))
            return false;
    for (const auto& write : transaction.writes())
        if (!holds(write.address(), write.expected()))
            return false;
    for (const auto& write : transaction.writes())
        memory.bytes(write.address(), write.replacement());
    return true;
}

// The profiles of the cartridges the trade session trades on.
inline std::vector<const GameProfile*> tradeProfiles()
{
    return { &GameProfile::fireRed(), &GameProfile::liquidCrystal(), &GameProfile::radicalRed(),
        &GameProfile::redux(), &GameProfile::inclementEmerald() };
}

} // namespace prylfeatures::tradetest
