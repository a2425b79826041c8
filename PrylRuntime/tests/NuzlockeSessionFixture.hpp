#pragma once

#include "SessionFixture.hpp"

#include "VeskCore/tests/RunRulesTestSupport.hpp"
#include "VeskCore/tests/cartridge/RandomizerTables.hpp"
#include "VeskCore/tests/cartridge/RunRulesSites.hpp"

#include <cstring>

namespace sessiontest {

namespace runrules = veskcore::testcartridge;

// FireRed's RAM as the run-rules hooks read it.
namespace fireredram {
inline constexpr std::uint32_t party = 0x02024284;
inline constexpr std::uint32_t partyCount = 0x02024029;
inline constexpr std::uint32_t battleFlags = 0x02022B4C;
inline constexpr std::uint32_t mainState = 0x03003529;
inline constexpr std::uint32_t enemyParty = 0x0202402C;
inline constexpr std::uint32_t outcome = 0x02023E8A;
inline constexpr std::uint32_t saveBlock1Pointer = 0x03005008;
inline constexpr std::uint32_t savedCallback = 0x030030F8;
inline constexpr std::uint32_t saveBlock1 = 0x0202552C + 8;
inline constexpr std::uint32_t storage = saveBlock1 + 0x3DE8;
inline constexpr std::uint32_t storagePointer = 0x03005010;
inline constexpr std::uint32_t saveBlock2Pointer = 0x0300500C;
inline constexpr std::uint32_t saveBlock2 = 0x02024588 + 8;
inline constexpr std::uint32_t mapGrid = 0x03005040;
inline constexpr std::uint32_t mapCells = 0x02031DFC;
inline constexpr std::uint32_t idleCheck = 0x03007428;
inline constexpr std::uint32_t lastSector = 0x03005380;
inline constexpr std::uint32_t saveCounter = 0x03005390;
inline constexpr std::uint32_t ordinaryEncounterCallback = 0x0807FB41;
} // namespace fireredram

inline const veskcore::testing::PokemonSpec nuzlockeWildSpec {
    .personality = 0xCAFE, .trainer = 0x1234, .species = 16
};

// The test cartridge under a SHA-1 of its own (a padding byte changed), known to the randomizer and the run
// rules: registering it changes nothing for the other tests' cartridges.
inline const prylruntime::Bytes& nuzlockeROM()
{
    static const prylruntime::Bytes rom = [] {
        prylruntime::Bytes image = testROM();
        image.back() = 0x4E;
        veskcore::addRandomizerProfile(runrules::randomProfileOf(platform::sha1(image)));
        veskcore::addRunRulesRow(runrules::runRulesRowOf(image));
        return image;
    }();
    return rom;
}

template <typename Value>
void putRAM(prylruntime::EmulatorSession& session, std::uint32_t address, Value value)
{
    prylruntime::Bytes bytes(sizeof value);
    std::memcpy(bytes.data(), &value, sizeof value);
    testsupport::runTask(session.execute(prylcore::RAMWrite(address, std::move(bytes))));
}

inline void putPokemonRAM(
    prylruntime::EmulatorSession& session, std::uint32_t address, const veskcore::testing::PokemonSpec& spec)
{
    const auto record = veskcore::testing::pokemonRecord(spec);
    testsupport::runTask(
        session.execute(prylcore::RAMWrite(address, prylruntime::Bytes(record.begin(), record.end()))));
}

// Two party Pokémon (the second fainted), a wild Pokémon and the player on map 3.7 where wild battles count,
// with the save blocks, save counters and map grid a checkpoint reads: a wild battle in the RAM of a running
// run.
inline void stageWildBattleRAM(prylruntime::EmulatorSession& session)
{
    namespace ram = fireredram;
    putPokemonRAM(session, ram::party, { .personality = 1, .hp = 12 });
    putPokemonRAM(session, ram::party + 100, { .personality = 2, .hp = 0 });
    putRAM<std::uint8_t>(session, ram::partyCount, 2);
    putRAM<std::uint32_t>(session, ram::battleFlags, 0);
    putRAM<std::uint8_t>(session, ram::mainState, 0x02);
    putPokemonRAM(session, ram::enemyParty, nuzlockeWildSpec);
    putRAM<std::uint32_t>(session, ram::savedCallback, ram::ordinaryEncounterCallback);
    putRAM<std::uint32_t>(session, ram::saveBlock1Pointer, ram::saveBlock1);
    putRAM<std::uint8_t>(session, ram::saveBlock1 + 4, 3);
    putRAM<std::uint8_t>(session, ram::saveBlock1 + 5, 7);
    putRAM<std::uint8_t>(session, ram::saveBlock1 + 0xEE0 + 0x829 / 8, 1 << (0x829 % 8));
    putRAM<std::uint8_t>(session, ram::outcome, 7);
    putRAM<std::uint32_t>(session, ram::storagePointer, ram::storage);
    // What a checkpoint reads besides: the second save block and a 40 × 30 map grid.
    putRAM<std::uint32_t>(session, ram::saveBlock2Pointer, ram::saveBlock2);
    putRAM<std::int32_t>(session, ram::mapGrid, 40);
    putRAM<std::int32_t>(session, ram::mapGrid + 4, 30);
    putRAM<std::uint32_t>(session, ram::mapGrid + 8, ram::mapCells);
    putRAM<std::uint16_t>(session, ram::saveBlock1, 10); // the player's x and y inside the grid
    putRAM<std::uint16_t>(session, ram::saveBlock1 + 2, 7);
    putRAM<std::uint16_t>(session, ram::idleCheck, 0);
    putRAM<std::uint16_t>(session, ram::lastSector, 5);
    putRAM<std::uint32_t>(session, ram::saveCounter, 41);
}

// The test cartridge loaded with a randomizer seed and covered by run rules: a nuzlocke run whose rule
// events a test raises by staging FireRed-shaped RAM and asking the cartridge to run a hook site.
class NuzlockeSessionTest : public SessionTest {
protected:
    void SetUp() override
    {
        run(session->load(runROM(), prylruntime::Bytes(cartridge::saveSize, 0xFF), std::nullopt, seed));
        identity = run(session->cartridgeIdentity());
    }

    // The cartridge of the run; a fixture may run another copy of the test cartridge known to the run rules.
    virtual const prylruntime::Bytes& runROM() const { return nuzlockeROM(); }

    void prepare() { run(session->prepareNuzlocke(identity.generation, identity.romSHA1, {})); }

    template <typename Value> void put(std::uint32_t address, Value value)
    {
        putRAM(*session, address, value);
    }

    void putPokemon(std::uint32_t address, const veskcore::testing::PokemonSpec& spec)
    {
        putPokemonRAM(*session, address, spec);
    }

    // Prepared and running, in a wild battle staged in RAM.
    void stageWildBattle()
    {
        prepare();
        play();
        stageWildBattleRAM(*session);
    }

    // Asks the cartridge to run hook sites in its next frame and waits for the event that stops it.
    prylcore::NuzlockeNativeEvent raise(std::uint8_t sites)
    {
        put<std::uint8_t>(runrules::runRulesRequests, sites);
        return waitForEvent();
    }

    prylcore::NuzlockeNativeEvent waitForEvent()
    {
        std::optional<prylcore::NuzlockeNativeEvent> event;
        EXPECT_TRUE(testsupport::waitUntil([&] {
            event = run(session->pendingNuzlockeEvent(identity.generation));
            return event.has_value();
        }));
        if (!event)
            throw std::runtime_error("no nuzlocke event was raised");
        return *event;
    }

    bool paused()
    {
        return run(session->cartridgeSaveBoundary(identity.generation, identity.romSHA1)).isPaused;
    }

    // Waits until autonomous frames run again.
    bool framesRun()
    {
        const auto before = run(session->cartridgeIdentity()).lastFrameSequence.value_or(0);
        return testsupport::waitUntil(
            [&] { return run(session->cartridgeIdentity()).lastFrameSequence.value_or(0) > before + 1; });
    }

    std::optional<prylruntime::EmulatorError> keysRefusal()
    {
        return errorOf<prylruntime::EmulatorError>([&] { run(session->setKeys(prylcore::GBAKeys::a)); });
    }

    const prylruntime::Bytes seed = [] {
        prylruntime::Bytes bytes(32, 0x5A);
        bytes[0] = 0x01;
        return bytes;
    }();
    prylruntime::EmulatorCartridgeIdentity identity;
};

} // namespace sessiontest
