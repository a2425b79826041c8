/*
 * Runs a session on a cartridge image that has policy rows of its own and reads the effect of two
 * session switches back from emulated memory. The image is altered and its rows registered once;
 * the fixture then hands it to its base class for loading. The helpers write a request into
 * memory, call advance(2) so the cartridge can act on it, and read what its routine left behind.
 * The tests compare those values after setting a switch, reloading or unloading, and check which
 * loads keep or drop a setting.
 */
#include "ControlSessionFixture.hpp"

#include "PrylRuntime/session/policies/CartridgePolicyRows.hpp"

#include "VeskCore/VeskDexPolicy.h"
#include "VeskCore/patches/DexPolicy.hpp"
#include "VeskCore/tests/cartridge/HookSites.hpp"
#include "VeskCore/tests/cartridge/RandomizerTables.hpp"

#include <functional>

namespace {

using namespace prylruntime;
using namespace sessiontest;
namespace sites = veskcore::testcartridge;

constexpr std::uint32_t gameDexSeen = 0x0203A000;
constexpr std::uint32_t gameDexCaught = 0x0203A040;
// Picks the hook's address in the row and is also the request byte in gameDexAfterMerge, so both
// uses have to stay on one number.
constexpr unsigned dexMergeSite = 6;
constexpr std::uint32_t scriptPointer = 0x03000EB8;
constexpr std::uint32_t consoleScript = 0x09050090;

// The dex policy's row of `rom`: the merge hook on policy site 6, the game's flags in work RAM.
veskcore::DexRow switchDexRow(const Bytes& rom)
{
    veskcore::DexRow row;
    row.rowId = 1;
    // Hashes the image as it is passed in, so the caller has to finish altering it first.
    row.romSHA1 = platform::sha1(rom);
    row.identifier.fill(0x64);
    row.nationalHook = sites::policySite(8);
    row.exempt = { { { 0x08000000, 0x08000010 }, { 0x08000010, 0x08000020 } } };
    row.mergeHook = sites::policySite(dexMergeSite);
    row.seen = gameDexSeen;
    row.caught = gameDexCaught;
    // 0x0805F200 is offset 0x5F200 of the image as mapped at 0x08000000. The digest is taken from
    // the same 128 bytes, so the image has to reach at least offset 0x5F280.
    row.checks = { { 0x0805F200, 128, platform::sha1(std::span(rom).subspan(0x5F200, 128)) } };
    return row;
}

// The test cartridge under a SHA-1 of its own, whose policy row names Radical Red's policy and the dex
// policy: registering it changes nothing for the other tests' cartridges.
const Bytes& switchROM()
{
    // A function-local static runs this once per process, so later fixtures get the same image
    // without registering its rows again.
    static const Bytes rom = [] {
        Bytes image = testROM();
        // Has to come before the rows below, which are built from the altered image or its digest.
        image.back() = 0x5D;
        veskcore::addRadicalRedRow(sites::radicalRedRowOf(image));
        veskcore::addDexRow(switchDexRow(image));
        veskcore::addRandomizerProfile(sites::randomProfileOf(platform::sha1(image)));
        CartridgePolicyRow row;
        row.romSHA1 = GameSaveProfile::identify(image);
        row.radicalRed = true;
        row.dex = true;
        addCartridgePolicyRow(std::move(row));
        return image;
    }();
    return rom;
}

// Only byte 0 varies, which is the byte gameDexAfterMerge reads back; the rest stays zero.
Bytes dexFlags(std::uint8_t first)
{
    Bytes flags(VESK_DEX_FLAGS_SIZE, 0);
    flags[0] = first;
    return flags;
}

// Least significant byte first, as the emulated CPU reads words: 0x09050090 becomes 90 00 05 09.
Bytes wordBytes(std::uint32_t value)
{
    return { std::uint8_t(value), std::uint8_t(value >> 8), std::uint8_t(value >> 16),
        std::uint8_t(value >> 24) };
}

class SessionGameSwitches : public ControlSessionTest {
protected:
    // The argument is evaluated before the base is built, so the policy rows are registered by the
    // time the base receives the image.
    SessionGameSwitches()
        : ControlSessionTest(switchROM())
    {
    }

    // The first byte of the game's seen and caught flags after the game passed its dex merge.
    std::pair<std::uint8_t, std::uint8_t> gameDexAfterMerge()
    {
        write({ { sites::policySiteRequest, { std::uint8_t(dexMergeSite) } } });
        advance(2);
        const auto memory = reservedMemory();
        return { memory.read8(gameDexSeen), memory.read8(gameDexCaught) };
    }

    // What the game's cheat console check answers from the console's own script: 1 blocks the console.
    std::uint32_t consoleCheck()
    {
        // The answer word starts as 0xFFFFFFFF, which is neither 0 nor 1, so a check that did not
        // run cannot pass for an answer. The request is listed last, after the values it works on.
        write({ { scriptPointer, wordBytes(consoleScript) }, { sites::consoleR0, wordBytes(0) },
            { sites::consoleR0 + 4, wordBytes(0xFFFF'FFFF) },
            { sites::policyRequests, wordBytes(sites::requestConsoleCheck) } });
        advance(2);
        return reservedMemory().read32(sites::consoleR0 + 4);
    }
};

TEST_F(SessionGameSwitches, theSharedDexReachesTheGameNowOrAtTheNextLoadOfACartridgeWithTheDexPolicy)
{
    const auto seen = dexFlags(0x02);
    const auto caught = dexFlags(0x05);
    // Caught species count as seen too: 0x02 | 0x05 gives 0x07 for the seen byte, while the caught
    // byte stays 0x05.
    constexpr std::pair<std::uint8_t, std::uint8_t> merged { 0x07, 0x05 };
    constexpr std::pair<std::uint8_t, std::uint8_t> untouched { 0, 0 };
    struct Case {
        const char* name;
        std::function<void()> steps;
        std::pair<std::uint8_t, std::uint8_t> flags;
    };
    const Case cases[] = {
        { "no record", [] {}, untouched },
        { "set on the running cartridge", [&] { run(session->setSharedDex(seen, caught)); }, merged },
        { "kept by a reload",
            [&] {
                run(session->setSharedDex(seen, caught));
                reload();
            },
            merged },
        { "dropped by unloading",
            [&] {
                run(session->setSharedDex(seen, caught));
                run(session->unload());
                reload();
            },
            untouched },
        { "set on a cartridge without the dex policy, which it leaves alone",
            [&] {
                // The session holds the record although this cartridge's flags stay zero, so the
                // reload() at the end still brings it into the game.
                reload(testROM());
                run(session->setSharedDex(seen, caught));
                EXPECT_EQ(gameDexAfterMerge(), untouched);
                reload();
            },
            merged },
        { "a record of 61 bytes is refused and the one held stays",
            [&] {
                // A valid record goes in first; the merged flags after the reload then show that
                // neither refused call replaced it.
                run(session->setSharedDex(seen, caught));
                // 0x80 is not in the valid record, so if this one were taken the seen byte would
                // read 0x85 instead of 0x07.
                auto shortSeen = dexFlags(0x80);
                shortSeen.pop_back();
                EXPECT_EQ(errorOf<EmulatorError>([&] { run(session->setSharedDex(shortSeen, caught)); }),
                    EmulatorError::native("shared Pokédex record"));
                // Now the seen record is valid and the caught one has the wrong length, so both
                // arguments are covered.
                EXPECT_EQ(errorOf<EmulatorError>([&] { run(session->setSharedDex(seen, Bytes(63, 0))); }),
                    EmulatorError::native("shared Pokédex record"));
                reload();
            },
            merged },
    };
    for (const auto& dexCase : cases) {
        SCOPED_TRACE(dexCase.name);
        // Unloading drops a record left by the previous case, so the cases do not depend on their
        // order.
        run(session->unload());
        reload();
        dexCase.steps();
        EXPECT_EQ(gameDexAfterMerge(), dexCase.flags);
    }
}

TEST_F(SessionGameSwitches, theOperatorSwitchOpensRadicalRedsCheatConsoleUntilTurnedOffOrReloaded)
{
    EXPECT_EQ(consoleCheck(), 1u) << "blocked";
    run(session->setRadicalRedAdmin(true));
    EXPECT_EQ(consoleCheck(), 0u) << "operator mode";
    run(session->setRadicalRedAdmin(false));
    EXPECT_EQ(consoleCheck(), 1u);
    // Switched on again first, so that the blocked answer after reload() comes from the new load
    // and not from the switch-off above.
    run(session->setRadicalRedAdmin(true));
    reload();
    EXPECT_EQ(consoleCheck(), 1u) << "a new load starts blocked";
}

TEST_F(SessionGameSwitches, theOperatorSwitchCompletesWithoutEffectWhereRadicalRedsPolicyIsNot)
{
    const std::pair<const char*, std::function<void()>> elsewhere[] = {
        { "no cartridge", [&] { run(session->unload()); } },
        { "a cartridge without the policy", [&] { run(session->load(testROM())); } },
        { "the same cartridge loaded for a ferry",
            [&] { run(session->loadFerryPreparation(switchROM(), std::nullopt, Bytes(32, 7))); } },
    };
    // The cases share one session: the second loads after the unload, and the ferry load replaces
    // the cartridge the second left in place.
    for (const auto& [name, loadElsewhere] : elsewhere) {
        SCOPED_TRACE(name);
        loadElsewhere();
        EXPECT_NO_THROW(run(session->setRadicalRedAdmin(true)));
    }
}

} // namespace
