#pragma once

#include "PrylFeatures/trade/tests/TradeGameFixture.hpp"
#include "PrylRuntime/session/EmulatorInputReservation.hpp"
#include "PrylRuntime/session/NativeFrameObservation.hpp"
#include "PrylSaveCoordinator/controlled/ControlledTradeLease.hpp"
#include "PrylTrade/tests/LedgerFixtures.hpp"

#include <cstdint>
#include <memory>
#include <vector>

namespace prylsavecoordinator::controlledtests {

using prylfeatures::tradetest::TradeGame;

// The scripted idle FireRed game with a party of two sound records, the second of which the debt gives
// away for a Pikachu; frames and reserved snapshots of it as the emulator session hands them over. Its
// save blocks count the evolutions the player has seen; the save's cipher key is zero, so the count
// stands as it is.
struct ControlledGame {
    static constexpr std::uint32_t keptPersonality = 0x0A0A0A0A;
    static constexpr std::uint32_t givenPersonality = 0x0B0B0B0B;
    static constexpr std::uint32_t saveKeyOffset = 3872; // in block 2
    static constexpr std::uint32_t evolutionsCounted = 12;
    static constexpr std::uint32_t evolutionStatistic = 4664; // in block 1

    ControlledGame()
    {
        putRecord(0, kept());
        putRecord(1, given());
        game.memory.word(game.block1 + evolutionStatistic, evolutionsCounted);
    }

    static pryltrade::PartyMon record(std::uint16_t species, std::uint32_t personality)
    {
        pryltrade::fixtures::MonFields fields;
        fields.species = species;
        fields.personality = personality;
        return prylfeatures::tradetest::recordFor(prylfeatures::GameProfile::fireRed(), fields);
    }
    static pryltrade::PartyMon kept() { return record(133, keptPersonality); }
    static pryltrade::PartyMon given() { return record(7, givenPersonality); }

    void putRecord(std::uint32_t slot, const pryltrade::PartyMon& mon)
    {
        game.memory.bytes(game.profile.party.party + slot * 100,
            std::vector<std::uint8_t>(mon.bytes().begin(), mon.bytes().end()));
    }

    pryltrade::TradeDeliveryIdentity identity() const { return prylfeatures::tradetest::identityOf(game); }

    // One more frame of the idle game, as a frame event.
    prylruntime::NativeFrameObservationEvent frame(
        prylruntime::NativeFrameProgression progression = prylruntime::NativeFrameProgression::autonomous)
    {
        game.sequence += 1;
        const auto counter = game.profile.main.vblankCounter2();
        if (ticking)
            game.memory.word(counter, game.memory.readWord(counter) + 1);
        return { prylruntime::NativeFrameObservationEvent::Frame {
            { TradeGame::generation, game.sequence, static_cast<std::uint32_t>(game.sequence),
                game.memory.snapshot(), true },
            progression } };
    }
    std::vector<prylruntime::NativeFrameObservationEvent> frames(int count,
        prylruntime::NativeFrameProgression progression = prylruntime::NativeFrameProgression::autonomous)
    {
        std::vector<prylruntime::NativeFrameObservationEvent> events;
        for (int i = 0; i < count; ++i)
            events.push_back(frame(progression));
        return events;
    }

    prylruntime::ReservedEmulatorSnapshot snapshot() const
    {
        return { TradeGame::generation, game.profile.sha1, game.sequence,
            static_cast<std::uint32_t>(game.sequence), game.memory.snapshot() };
    }

    // The game held under a fresh reservation and frame channel, paused at its current frame.
    std::shared_ptr<ControlledTradeLease> lease(std::uint32_t counter = TradeGame::initialCounter) const
    {
        const auto& rom = game.profile.sha1;
        return std::make_shared<ControlledTradeLease>(identity(),
            std::make_shared<prylruntime::EmulatorInputReservation>(TradeGame::generation, rom), counter,
            std::make_shared<prylruntime::NativeFrameObservation>(TradeGame::generation, rom), snapshot(),
            std::vector<prylcore::RAMExpectation> {});
    }

    // A Pikachu owed for the second party record, on a baseline of this game.
    pryltrade::ServiceLedgerTradeDebt debt() const
    {
        auto owed = pryltrade::ledgerfixtures::debt();
        owed.baseline.scope.lineage = TradeGame::lineage;
        owed.given = given();
        owed.incoming = record(prylfeatures::tradetest::tradedSpecies, 0x0C0C0C0C);
        owed.nickname = prylfeatures::tradetest::tradedName;
        return owed;
    }

    TradeGame game { prylfeatures::GameProfile::fireRed() };
    // A game whose frame counter stands still never reads as standing idle.
    bool ticking = true;
};

} // namespace prylsavecoordinator::controlledtests
