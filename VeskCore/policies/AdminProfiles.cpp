/*
 * Builds a compile-time table of cartridge profiles identified by the ROM's SHA-1 digest, holding
 * memory addresses, hook points and table layouts. admin_profile looks a digest up using these
 * built-in rows and the shared store behind adminRows, to which addAdminProfile adds further
 * profiles at run time. Two of the builders start from the FireRed profile and overwrite what
 * differs, so a change there reaches them too.
 */
#include "VeskCore/policies/AdminProfiles.hpp"

#include "VeskCore/policies/CartridgeRows.hpp"

namespace veskcore {

namespace {

// Takes the digest as a parameter because several ROMs share this layout. Being consteval, it runs
// during compilation and adds no start-up work.
consteval AdminProfile fireRedAdmin(const char* romSHA1)
{
    AdminProfile profile;
    profile.romSHA1 = romDigest(romSHA1);
    profile.saveBlock1Pointer = 0x03005008;
    profile.saveBlock2Pointer = 0x0300500C;
    profile.lowestSaveBlock1 = 0x0202552C;
    profile.lowestSaveBlock2 = 0x02024588;
    profile.playerParty = 0x02024284;
    profile.inBattle = 0x03003529;
    profile.highestSpecies = 411;
    profile.battleOutcome = 0x02023E8A;
    profile.battleTypeFlags = 0x02022B4C;
    // The two battle type values are not interchangeable: the experience one also has bit 0x8 set.
    profile.nextCatchBattleTypes = 0x00060405;
    profile.experienceBattleTypes = 0x0006040D;
    profile.experienceHook = 0x08021EB6;
    profile.experienceState = 0x02023FC4;
    profile.battleDataPointer = 0x02023FE8;
    profile.experienceValue = 0x02023D50;
    profile.gainerIndexOffset = 16;
    profile.nextCatchHook = 0x0802D6BC;
    profile.catchGuard = 0x02023BC8;
    profile.targetBattler = 0x02023D6C;
    profile.attackingBattler = 0x02023D6B;
    profile.ballItem = 0x02023D68;
    profile.battleMons = 0x02023BE4;
    // This is an offset, while the hooks are full addresses in cartridge space, which starts at
    // 0x08000000. Mixing the two forms would point far outside the table.
    profile.speciesInfoOffset = 0x254784;
    profile.speciesInfoSize = 28;
    profile.storagePointer = 0x03005010;
    profile.lowestStorage = 0x02029314;
    profile.enemyParty = 0x0202402C;
    profile.wildFlagOffset = 0xFE0;
    profile.wildFlagMask = 0x01;
    profile.speciesToNationalOffset = 0x251FEE;
    profile.speciesToNationalLength = 411;
    profile.wildHook = 0x0803DA54;
    // The values are positional, so their order must follow the declaration of the chain type. The
    // code addresses are odd because bit 0 marks Thumb code on this processor, while the hook
    // addresses above are even. Three pairs have 0 as their second value here.
    profile.chain = { { 0x0803DDF1, 0 }, { 44, 0 }, { 0x08082A37, 0 }, 32, 0x08082B57, 24,
        { 0x08082D69, 0x08082E31 }, 0x08082B93, 16, 0x08082FD5 };
    return profile;
}

consteval AdminProfile emeraldAdmin()
{
    AdminProfile profile;
    profile.romSHA1 = romDigest("f3ae088181bf583e55daf962a92bb46f4f1d07b7");
    profile.saveBlock1Pointer = 0x03005D8C;
    profile.saveBlock2Pointer = 0x03005D90;
    profile.lowestSaveBlock1 = 0x02025A00;
    profile.lowestSaveBlock2 = 0x02024A54;
    profile.playerParty = 0x020244EC;
    profile.inBattle = 0x030026F9;
    profile.highestSpecies = 411;
    profile.battleOutcome = 0x0202433A;
    profile.battleTypeFlags = 0x02022FEC;
    profile.nextCatchBattleTypes = 0x70007405;
    profile.experienceBattleTypes = 0x7000F40D;
    profile.experienceHook = 0x0804A78E;
    profile.experienceState = 0x02024474;
    profile.battleDataPointer = 0x0202449C;
    profile.experienceValue = 0x020241F0;
    profile.gainerIndexOffset = 16;
    profile.nextCatchHook = 0x08056564;
    profile.catchGuard = 0x02024068;
    profile.targetBattler = 0x0202420C;
    profile.attackingBattler = 0x0202420B;
    profile.ballItem = 0x02024208;
    profile.battleMons = 0x02024084;
    profile.speciesInfoOffset = 0x3203CC;
    profile.speciesInfoSize = 28;
    profile.storagePointer = 0x03005D94;
    profile.lowestStorage = 0x02029808;
    profile.enemyParty = 0x02024744;
    profile.wildFlagOffset = 0x1381;
    profile.wildFlagMask = 0x10;
    profile.speciesToNationalOffset = 0x31DC82;
    profile.speciesToNationalLength = 411;
    profile.wildHook = 0x08067B4C;
    // Unlike the FireRed row, both halves of the first three pairs are filled, and the steps 20
    // and 12 replace 24 and 16.
    profile.chain = { { 0x08067EE9, 0x08067FE7 }, { 44, 56 }, { 0x080B4F41, 0x080B4F21 }, 32, 0x080B501B, 20,
        { 0x080B542D, 0x080B54EF }, 0x080B504F, 12, 0x080B5781 };
    return profile;
}

consteval AdminProfile inclementAdmin()
{
    // Starts from an empty profile, so a field not assigned here keeps the default from
    // AdminProfile rather than a value from another game.
    AdminProfile profile;
    profile.romSHA1 = romDigest("207ed266cf2ebd209da0c0076eeda9c828d880f1");
    profile.saveBlock1Pointer = 0x03004B6C;
    profile.saveBlock2Pointer = 0x03004B70;
    profile.lowestSaveBlock1 = 0x0202697C;
    profile.lowestSaveBlock2 = 0x020259D0;
    profile.playerParty = 0x02025414;
    profile.inBattle = 0x03003039;
    profile.highestSpecies = 1213;
    profile.battleOutcome = 0x0202520A;
    profile.battleTypeFlags = 0x02024E48;
    profile.nextCatchBattleTypes = 0x70007405;
    profile.experienceBattleTypes = 0x7000F40D;
    profile.experienceHook = 0x080582B2;
    profile.experienceState = 0x02025354;
    profile.battleDataPointer = 0x0202538C;
    profile.experienceValue = 0x0202506C;
    // This build uses 20 where the FireRed and Emerald rows use 16, so the offset cannot be
    // shared.
    profile.gainerIndexOffset = 20;
    profile.nextCatchHook = 0x0806AA74;
    profile.catchGuard = 0x02024EC4;
    profile.targetBattler = 0x02025089;
    profile.attackingBattler = 0x02025088;
    profile.ballItem = 0x02025084;
    profile.battleMons = 0x02024EE0;
    profile.speciesInfoOffset = 0x3A6678;
    profile.speciesInfoSize = 36;
    // Only this builder sets the battle record size and HP offset; the others leave the defaults
    // in place.
    profile.battleMonSize = 96;
    profile.battleMonHPOffset = 42;
    // The second range is left at its default because one range is enough here. The excluded
    // numbers 23 and 24 lie between the bounds 1 and 27, so they have to be listed separately.
    profile.balls = { BallRange { 1, 27 }, BallRange {} };
    profile.excludedBalls = { 23, 24 };
    profile.storagePointer = 0x03004B74;
    profile.lowestStorage = 0x0202A208;
    profile.enemyParty = 0x0202566C;
    profile.wildFlagOffset = 0x1A09;
    profile.wildFlagMask = 0x10;
    profile.speciesToNationalOffset = 0x39F654;
    // Shorter than highestSpecies, 1213, whereas the other rows have equal values; neither can be
    // derived from the other.
    profile.speciesToNationalLength = 898;
    profile.wildHook = 0x0807F9F4;
    profile.chain = { { 0x0807FE4D, 0x0807FF3D }, { 44, 56 }, { 0x080CEC5D, 0x080CEC3D }, 32, 0x080CEE57, 24,
        { 0x080CF2B7, 0x080CF3B5 }, 0x080CF697, 12, 0x080A6741 };
    return profile;
}

consteval AdminProfile reduxAdmin()
{
    AdminProfile profile = fireRedAdmin("891496dd316484c2bc99d63abe64b35a13ba34ce");
    profile.highestSpecies = 760;
    profile.ballItem = 0x0203FE00;
    profile.speciesInfoOffset = 0x147E8C0;
    profile.balls = { BallRange { 1, 12 }, BallRange { 241, 252 } };
    profile.excludedBalls = { 251, 252 };
    profile.speciesToNationalOffset = 0x158B670;
    profile.speciesToNationalLength = 760;
    // Clears the address inherited from fireRedAdmin, and the personality search hook is set
    // instead. That hook is the first chain address, 0x0803DDF1, without its Thumb bit.
    profile.wildHook = 0;
    profile.personalitySearchHook = 0x0803DDF0;
    profile.unownSpecies = 201;
    return profile;
}

consteval AdminProfile radicalRedAdmin()
{
    AdminProfile profile = fireRedAdmin("964f951a0fdaf209e4ea1344883ef0d557bb3a80");
    profile.highestSpecies = 1376;
    profile.experienceHook = 0x09094A96;
    profile.nextCatchHook = 0x0907D552;
    profile.speciesInfoOffset = 0x17B98EC;
    profile.catchRegister = 4;
    profile.balls = { BallRange { 1, 12 }, BallRange { 239, 253 } };
    profile.excludedBalls = { 250, 253 };
    profile.speciesToNationalOffset = 0x18218F0;
    profile.speciesToNationalLength = 1376;
    profile.wildHook = 0;
    profile.personalitySearchHook = 0x0803DDF0;
    // Replaces the whole inherited chain. Its first address is unchanged, but later ones lie in
    // the 0x0907 and 0x090C regions and the steps are larger.
    profile.chain = { { 0x0803DDF1, 0 }, { 44, 0 }, { 0x09078895, 0 }, 56, 0x090C2FDF, 56,
        { 0x090C3901, 0x090C3963 }, 0x090C3A99, 32, 0x0805D79D };
    profile.searchExtraReturn = 0x090C2A97;
    profile.searchExtraStep = 56;
    profile.unownSpecies = 201;
    return profile;
}

// In the order of the supported-cartridge list; Liquid Crystal's row is FireRed's.
constexpr std::array<AdminProfile, 6> admin_profiles {
    fireRedAdmin("41cb23d8dccc8ebd7c649cd8fbb58eeace6e2fdc"),
    fireRedAdmin("7acf9d4c14b570a375402cb4dd2619f910a8a45b"),
    emeraldAdmin(),
    inclementAdmin(),
    reduxAdmin(),
    radicalRedAdmin(),
};

CartridgeRows<AdminProfile>& adminRows()
{
    // Constructed on the first call and shared by every later one, so lookups and additions work
    // on the same rows without depending on the start-up order of globals.
    static CartridgeRows<AdminProfile> rows;
    return rows;
}

} // namespace

std::optional<AdminProfile> admin_profile(const RomDigest& romSHA1)
{
    return adminRows().find(romSHA1, admin_profiles);
}

void addAdminProfile(const AdminProfile& profile)
{
    // The profile is passed on without any check here, so the caller must supply the right digest
    // and addresses.
    adminRows().add(profile);
}

} // namespace veskcore
