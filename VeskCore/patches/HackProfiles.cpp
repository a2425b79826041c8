/*
 * Holds the address tables for three hack cartridges and finds the one that fits the loaded ROM by
 * its SHA-1. Each builder function fills one HackProfile, and the list made from them can grow
 * through addHackProfile but never shrinks, so pointers from nzr_lookup stay good. A mutex guards
 * the list. nzr_addresses turns a profile into the address set that the shared hooks read, adding
 * structure offsets and inverting the battle type mask on the way.
 */
#include "VeskCore/patches/HackProfiles.hpp"
#include "VeskCore/internal/Handle.hpp"

#include <deque>
#include <mutex>

namespace veskcore {

namespace {

constexpr std::uint32_t mainStateByteOffset = 0x439;
constexpr std::uint32_t savedCallbackOffset = 8;
constexpr std::uint32_t mapAreaOffset = 20;

// The instruction words at the hook addresses are constants of the cartridges that are not at hand; a row
// expects 0 there, so attach refuses the real cartridge (2) rather than hook unchecked code.
constexpr std::array<SpeciesSite, 6> radicalRedStarters { { { 0x0904FA38, 0 }, { 0x0904FA3C, 0 },
    { 0x0904FA7C, 1 }, { 0x0904FA80, 1 }, { 0x0904FAC0, 2 }, { 0x0904FAC4, 2 } } };
constexpr std::array<SpeciesSite, 3> reduxStarters { { { 0x08169BB5, 0 }, { 0x08169D82, 1 },
    { 0x08169DB8, 2 } } };
constexpr std::array<SpeciesSite, 21> inclementEmeraldStarters = [] {
    std::array<SpeciesSite, 21> sites {};
    for (std::uint32_t k = 0; k < 7; ++k) {
        for (std::uint8_t starter = 0; starter < 3; ++starter) {
            // The table has seven rows of three u16 species, so a row is 6 bytes, while the result
            // is grouped by starter. Starter 1 in row 3 goes to index 10 with address 0x086AD340 +
            // 2 + 18 = 0x086AD354.
            sites[starter * 7 + k] = { 0x086AD340 + 2 * starter + 6 * k, starter };
        }
    }
    return sites;
}();
// Each rival site lies just after the sites of one starter but takes another: next to starter 0 it
// takes 2, next to 1 it takes 0, next to 2 it takes 1.
constexpr std::array<SpeciesSite, 3> radicalRedRivals { { { 0x0904FA46, 2 }, { 0x0904FA8A, 0 },
    { 0x0904FACE, 1 } } };
constexpr std::array<SpeciesSite, 3> reduxRivals { { { 0x08169BBA, 2 }, { 0x08169D87, 0 },
    { 0x08169DBD, 1 } } };
constexpr std::array<TextSite, 3> radicalRedTexts { { { 0x09111A5B, 16 }, { 0x09111ACF, 16 },
    { 0x09111B3D, 16 } } };
constexpr std::array<TextSite, 3> reduxTexts { { { 0x0818E272, 26 }, { 0x0818E207, 26 },
    { 0x0818E194, 26 } } };

// The wild tables and species pools of the three cartridges come from the cartridges themselves and are
// not at hand: without them the nuzlocke randomizer treats a cartridge as not covered.
HackProfile radicalRedHack()
{
    HackProfile p;
    p.romSHA1 = romDigest("964f951a0fdaf209e4ea1344883ef0d557bb3a80");
    p.game = RunRulesGame::radicalRed;
    p.recordLayout = 2;
    p.safariWidth = 2;
    p.caughtInR0 = 1;
    // The order is that of the HackHook numbers. These are plain instruction addresses and
    // therefore even, whereas the callbacks below are Thumb function pointers with bit 0 set, and
    // gameQuiet compares the overworld one exactly as the game stores it.
    p.hooks = { 0x080123C0, 0x08040452, 0x0907DD84, 0x0907DD88, 0x080A1E26, 0x080A1E4A, 0x08015B58,
        0x08016ADE, 0x08016AEC, 0x0804037C, 0x0803DA54 };
    p.mainState = 0x030030F0;
    p.battleFlags = 0x02022B4C;
    p.party = 0x02024284;
    p.partyCount = 0x02024029;
    p.enemyParty = 0x0202402C;
    p.mapHeader = 0x02036DFC;
    p.saveBlock1Pointer = 0x03005008;
    p.saveBlock2Pointer = 0x0300500C;
    p.storagePointer = 0x03005010;
    p.battleOutcome = 0x02023E8A;
    p.actingBattler = 0x02023D6B;
    p.battlerPartyIndexes = 0x02023BCE;
    p.randomState = 0x03005000;
    p.runningScript = 0x03000EB8;
    p.lastTalkedObject = 0x020370D2;
    p.quietByteA = 0x03000EA8;
    p.quietByteB = 0x03000F9C;
    p.quietHalfword = 0x03007428;
    p.quietRecord = 0x02037AB8;
    p.safariValue = 0x02039994;
    p.opponents = { 0x020386AE, 0x020386AE };
    p.ordinaryCallbacks = { 0x0807FB41, 0x080A0F4D, 0x090C2755 };
    p.scriptedCallbacks = { 0x0807FBA1, 0x0807FBF1 };
    p.overworldCallback = 0x080565B5;
    p.allowedBattleTypes = 0x0006F48D;
    p.trainerRangeCount = 2;
    p.trainerRanges = { { { 0x080112E0, 0x080116CC }, { 0x090768C0, 0x0907CEA4 } } };
    p.refusalText = 0x08C80000;
    p.battleScript = 0x08C80024;
    p.freeSpace = { 0x08C80000, 0x08C90000 };
    p.gateFlag = 0x829;
    p.gateOffset = 0xEE0;
    p.shedinja = 303;
    p.speciesCount = 1376;
    // A nonzero table makes nzr_box_slot follow one pointer per box and makes the records 58 bytes
    // long, so this and boxedRecordSize have to change together.
    p.compressedBoxTable = 0x09148930;
    p.boxes = 25;
    p.boxedRecordSize = 58;
    p.starterSites = radicalRedStarters;
    p.rivalSites = radicalRedRivals;
    p.textSites = radicalRedTexts;
    p.learnsetTable = 0x0980175C;
    p.moveTable = 0x091521D0;
    p.learnsetFormat = 2;
    p.moveEntrySize = 12;
    p.ppOffset = 4;
    p.trainerMoves = 1;
    return p;
}

// Starts from a copy of the Radical Red profile, so anything not set here, such as the RAM
// addresses and the allowed battle types, is shared with it. An edit to radicalRedHack therefore
// changes this cartridge too, unless the field is overridden below.
HackProfile reduxHack()
{
    HackProfile p = radicalRedHack();
    p.romSHA1 = romDigest("891496dd316484c2bc99d63abe64b35a13ba34ce");
    p.game = RunRulesGame::redux;
    p.recordLayout = 1;
    p.safariWidth = 1;
    p.caughtInR0 = 0;
    p.hooks = { 0x080123C0, 0x08040452, 0x0802D800, 0x0802D828, 0x080A1E26, 0x080A1E4A, 0x09BB0000,
        0x08016ADE, 0x08016AEC, 0x0804037C, 0x0803DA54 };
    p.ordinaryCallbacks = { 0x0807FB41, 0x080A0F4D, 0 };
    p.trainerRangeCount = 1;
    p.trainerRanges = { { { 0x080112E0, 0x080116CC }, { 0, 0 } } };
    p.refusalText = 0x09FD8000;
    p.battleScript = 0x09FD8024;
    p.freeSpace = { 0x09FD8000, 0x09FE8000 };
    p.gateFlag = 0x719;
    p.gateFixedArray = 0x0203D100;
    p.gateOffset = 0;
    p.speciesCount = 760;
    // Must be cleared, since the copied table address would send box lookups down the compressed
    // path.
    p.compressedBoxTable = 0;
    p.boxes = 14;
    p.boxedRecordSize = 80;
    p.starterSites = reduxStarters;
    p.rivalSites = reduxRivals;
    p.textSites = reduxTexts;
    p.learnsetTable = 0x095A6710;
    p.moveTable = 0x09500000;
    p.learnsetFormat = 0;
    p.trainerMoves = 0;
    return p;
}

HackProfile inclementEmeraldHack()
{
    HackProfile p;
    p.romSHA1 = romDigest("207ed266cf2ebd209da0c0076eeda9c828d880f1");
    p.game = RunRulesGame::inclementEmerald;
    // Layout 0 makes nzr_species go through the encrypted record reader instead of taking the
    // species straight from the record.
    p.recordLayout = 0;
    p.safariWidth = 1;
    p.caughtInR0 = 1;
    p.hooks = { 0x0803A2F0, 0x0808221E, 0x0806AE68, 0x0806AE6C, 0x0811EA7A, 0x0811EB04, 0x0803ED84,
        0x080405BA, 0x080405C8, 0x080821A8, 0x0807F9F4 };
    p.mainState = 0x03002C00;
    p.battleFlags = 0x02024E48;
    p.party = 0x02025414;
    p.partyCount = 0x02025411;
    p.enemyParty = 0x0202566C;
    p.mapHeader = 0x02038220;
    p.saveBlock1Pointer = 0x03004B6C;
    p.saveBlock2Pointer = 0x03004B70;
    p.storagePointer = 0x03004B74;
    p.battleOutcome = 0x0202520A;
    p.actingBattler = 0x02025088;
    p.battlerPartyIndexes = 0x02024ECA;
    p.randomState = 0x03004B60;
    p.runningScript = 0x03000E48;
    p.lastTalkedObject = 0x020384FA;
    p.quietByteA = 0x03000E38;
    p.quietByteB = 0x03000F2C;
    p.quietHalfword = 0x030066E8;
    p.quietRecord = 0x02038EDC;
    p.safariValue = 0x0203B230;
    p.opponents = { 0x02039AD2, 0x02039AD4 };
    p.ordinaryCallbacks = { 0x080CA82D, 0x0811C615, 0 };
    p.scriptedCallbacks = { 0x080CA8A1, 0 };
    p.overworldCallback = 0x0809F855;
    p.allowedBattleTypes = 0x7000F48D;
    p.trainerRangeCount = 1;
    p.trainerRanges = { { { 0x080388BC, 0x08038E00 }, { 0, 0 } } };
    p.refusalText = 0x09D80000;
    p.battleScript = 0x09D80024;
    p.freeSpace = { 0x09D80000, 0x09D90000 };
    p.gateFlag = 0x8E4;
    p.gateOffset = 0x18F8;
    p.shedinja = 292;
    p.speciesCount = 1214;
    p.compressedBoxTable = 0;
    p.boxes = 14;
    p.boxedRecordSize = 80;
    p.starterSites = inclementEmeraldStarters;
    p.learnsetTable = 0x083D8FFC;
    p.moveTable = 0x0839B1CC;
    p.learnsetFormat = 1;
    p.moveEntrySize = 20;
    p.ppOffset = 5;
    p.trainerMoves = 0;
    return p;
}

// Guards the list, not the profiles: callers go on reading a returned profile after the lock is
// released, so an entry must not be changed once it is in the list.
std::mutex hackProfilesLock;

// A deque keeps the profiles where they are, so a layer may hold on to its own.
std::deque<HackProfile>& hackProfiles()
{
    // Radical Red must stay first, because radicalRedProfile returns the front entry.
    static std::deque<HackProfile> profiles { radicalRedHack(), reduxHack(), inclementEmeraldHack() };
    return profiles;
}

} // namespace

const HackProfile& radicalRedProfile()
{
    std::scoped_lock lock(hackProfilesLock);
    return hackProfiles().front();
}

const HackProfile* nzr_lookup(const VeskCore& handle)
{
    if (!handle.rom_sha1_valid) {
        return nullptr;
    }
    std::scoped_lock lock(hackProfilesLock);
    // The first match wins. A profile copied from Radical Red needs its own romSHA1, or the
    // built-in entry is found instead of it.
    for (const HackProfile& profile : hackProfiles()) {
        if (profile.romSHA1 == handle.rom_sha1) {
            return &profile;
        }
    }
    return nullptr;
}

// The profile is copied, but its spans still point at the caller's arrays, so those must live as
// long as the process does.
void addHackProfile(const HackProfile& profile)
{
    std::scoped_lock lock(hackProfilesLock);
    hackProfiles().push_back(profile);
}

RunRulesAddresses nzr_addresses(const HackProfile& profile)
{
    RunRulesAddresses addresses;
    addresses.party = profile.party;
    addresses.partyCount = profile.partyCount;
    addresses.mapSection = profile.mapHeader + mapAreaOffset;
    addresses.battleFlags = profile.battleFlags;
    // The name changes meaning here: in the profile mainState is the start of the structure, in
    // the result it is the single state byte, for example 0x030030F0 + 0x439 = 0x03003529.
    addresses.mainState = profile.mainState + mainStateByteOffset;
    addresses.enemyParty = profile.enemyParty;
    addresses.battleOutcome = profile.battleOutcome;
    addresses.actingBattler = profile.actingBattler;
    addresses.battlerPartyIndexes = profile.battlerPartyIndexes;
    addresses.randomState = profile.randomState;
    addresses.saveBlock1Pointer = profile.saveBlock1Pointer;
    addresses.savedMainCallback = profile.mainState + savedCallbackOffset;
    addresses.runningScript = profile.runningScript;
    addresses.lastTalkedObject = profile.lastTalkedObject;
    addresses.safariZoneByte = profile.safariValue;
    // The profile lists the allowed types and the hooks want the excluded ones: 0x0006F48D becomes
    // 0xFFF90B72, so a bit nobody listed counts as excluded.
    addresses.excludedBattleTypes = ~profile.allowedBattleTypes;
    addresses.scriptedCallbacks = profile.scriptedCallbacks;
    addresses.ordinaryCallbacks = profile.ordinaryCallbacks;
    return addresses;
}

} // namespace veskcore
