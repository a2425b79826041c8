/*
 * Holds the compile-time constants that describe one Crystal Advance Redux image, in the same
 * shape as RadicalRedAddresses so that one profile template can take either struct. The RAM
 * addresses equal those of the same name there, while the name, item and palette tables in ROM lie
 * elsewhere and have to be changed separately. Full bus addresses come first; the small numbers
 * after them are offsets, strides, indexes and counts that have to be combined with one of those
 * addresses.
 */
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace prylfeatures {

// Every number of the Crystal Advance Redux image in one place: the profile, the continue driver, the
// live-save baseline and the follower reader all read them from here. Addresses have the Thumb bit
// cleared, except the three title and main-menu callbacks, which are kept as the game stores them.
struct ReduxAddresses {
    // Deleted because the struct is used only as a type whose constants are read.
    ReduxAddresses() = delete;

    // RomIdentification lists this hash for the image and matches it as exact text, so a single
    // changed digit or an upper-case letter would stop the image from being recognized.
    static constexpr std::string_view sha1 = "891496dd316484c2bc99d63abe64b35a13ba34ce";
    // The payload lengths of the 14 save sections, in section order.
    static constexpr std::array<std::int64_t, 14> sections { 3876, 4080, 4080, 4080, 3480, 4080, 4080, 4080,
        4080, 4080, 4080, 4080, 4080, 1104 };

    // Bit 0 marks Thumb code: the routine itself starts at 0x09900000. The value can be compared
    // directly with a stored function pointer, and thumb() would leave it unchanged.
    static constexpr std::uint32_t CB2_HackPreTitle = 0x09900001;
    static constexpr std::uint32_t CB2_InitMainMenuWrapper = 0x08A20111;
    static constexpr std::uint32_t CB2_MainMenuWrapper = 0x08A2009D;
    // From here on the routine addresses are even, so they need thumb() before being compared with
    // a function pointer in RAM.
    static constexpr std::uint32_t CB2_Overworld = 0x080565B4;
    static constexpr std::uint32_t CB2_OverworldBasic = 0x080565A8;
    static constexpr std::uint32_t GetObjectEventGraphicsInfo_pool = 0x0805F2F4;
    static constexpr std::uint32_t SaveDialogCB_AskOverwriteOrReplacePreviousFileHandleInput = 0x0806F8DC;
    static constexpr std::uint32_t SaveDialogCB_AskReplacePreviousFilePrintYesNoMenu = 0x0806F8C0;
    static constexpr std::uint32_t SaveDialogCB_AskSaveHandleInput = 0x0806F7F8;
    static constexpr std::uint32_t StartCB_Save2 = 0x0806F5C8;
    static constexpr std::uint32_t Task_BattleStart = 0x0807F620;
    static constexpr std::uint32_t gDifferentSaveFile = 0x02031DB0;
    static constexpr std::uint32_t gFieldCamera = 0x03005050;
    static constexpr std::uint32_t gFlashNumRemainingBytes = 0x03007428;
    static constexpr std::uint32_t gItems = 0x081B2E8C;
    static constexpr std::uint32_t gMain = 0x030030F0;
    static constexpr std::uint32_t gMapHeader = 0x02036DFC;
    static constexpr std::uint32_t gMoveNames = 0x09501800;
    // The female and male palettes are separate data, 0x78 bytes apart, which is why the profile
    // sets drawsEachCharacter.
    static constexpr std::uint32_t gObjectEventPal_Player_female = 0x082AFD48;
    static constexpr std::uint32_t gObjectEventPal_Player_male = 0x082AFCD0;
    static constexpr std::uint32_t gObjectEvents = 0x02036E38;
    static constexpr std::uint32_t gPaletteFade = 0x02037AB8;
    static constexpr std::uint32_t gPlayerAvatar = 0x02037078;
    static constexpr std::uint32_t gPlayerParty = 0x02024284;
    static constexpr std::uint32_t gPlayerPartyCount = 0x02024029;
    static constexpr std::uint32_t gPlttBufferFaded = 0x020375F8;
    static constexpr std::uint32_t gPlttBufferUnfaded = 0x020371F8;
    static constexpr std::uint32_t gPokemonStorage = 0x02029314;
    static constexpr std::uint32_t gPokemonStoragePtr = 0x03005010;
    static constexpr std::uint32_t gQuestLogState = 0x0203ADFA;
    static constexpr std::uint32_t gRngValue = 0x03005000;
    static constexpr std::uint32_t gSaveBlock1 = 0x0202552C;
    // Holds a pointer to the block, so it takes one more read than gSaveBlock1, which is an
    // address of block data.
    static constexpr std::uint32_t gSaveBlock1Ptr = 0x03005008;
    static constexpr std::uint32_t gSaveBlock2 = 0x02024588;
    static constexpr std::uint32_t gSaveBlock2Ptr = 0x0300500C;
    static constexpr std::uint32_t gSaveCounter = 0x03005390;
    static constexpr std::uint32_t gSaveFileStatus = 0x030053A0;
    // The gender ratio of species 1 is at 0x0947E8C0 + 1 * 28 + 16 = 0x0947E8EC, using the two
    // speciesInfo constants below.
    static constexpr std::uint32_t gSpeciesInfo = 0x0947E8C0;
    static constexpr std::uint32_t gSpeciesNames = 0x0947C818;
    // The table has no entry for species 0, so species n is at (n - 1) * 2: species 25 is at
    // 0x0958B6A0.
    static constexpr std::uint32_t gSpeciesToNationalPokedexNum = 0x0958B670;
    static constexpr std::uint32_t gSpriteCoordOffsetX = 0x02021BC8;
    static constexpr std::uint32_t gSpriteCoordOffsetY = 0x02021BCA;
    static constexpr std::uint32_t gSprites = 0x0202063C;
    static constexpr std::uint32_t gTasks = 0x03005090;
    static constexpr std::uint32_t sGlobalScriptContextStatus = 0x03000EA8;
    static constexpr std::uint32_t sGpuRegBuffer = 0x03000000;
    // Two bytes below sVerticalCameraPan, so each pan value is 16 bits wide.
    static constexpr std::uint32_t sHorizontalCameraPan = 0x03000E98;
    static constexpr std::uint32_t sIsInSaveFailedScreen = 0x03005430;
    static constexpr std::uint32_t sLockFieldControls = 0x03000F9C;
    static constexpr std::uint32_t sMenu = 0x0203ADE4;
    static constexpr std::uint32_t sMessageBoxType = 0x0203709C;
    static constexpr std::uint32_t sNumStartMenuItems = 0x020370F5;
    static constexpr std::uint32_t sSaveDialogCB = 0x03000FA4;
    static constexpr std::uint32_t sStartMenuCallback = 0x020370F0;
    static constexpr std::uint32_t sStartMenuCursorPos = 0x020370F4;
    static constexpr std::uint32_t sStartMenuOrder = 0x020370F6;
    static constexpr std::uint32_t sStartMenuWindowId = 0x0203ABE0;
    static constexpr std::uint32_t sTextPrinters = 0x02020034;
    static constexpr std::uint32_t sVerticalCameraPan = 0x03000E9A;
    static constexpr std::uint32_t sVideoState = 0x0203F178;
    // An offset into save block 1, as is the next one; the sb2 offsets count from save block 2
    // instead.
    static constexpr std::uint32_t sb1Flags = 0xEE0;
    static constexpr std::uint32_t sb1ObjectEventTemplates = 0x8E0;
    static constexpr std::uint32_t sb2Gender = 0x8;
    static constexpr std::uint32_t sb2TrainerId = 0xA;
    static constexpr std::uint32_t sb2EncryptionKey = 0xF20;
    // Added to gMain, this gives 0x03003529.
    static constexpr std::uint32_t mainInBattleByte = 0x439;
    static constexpr std::int64_t speciesNameStride = 11;
    static constexpr std::int64_t moveNameStride = 13;
    static constexpr std::int64_t itemStride = 44;
    static constexpr std::int64_t itemNameLength = 14;
    static constexpr std::int64_t speciesInfoStride = 28;
    // A byte offset within one 28-byte species record, not a ratio.
    static constexpr std::int64_t speciesInfoGenderRatio = 16;
    static constexpr std::int64_t gfxMale = 0;
    static constexpr std::int64_t gfxFemale = 7;
    // Agrees with the table layout: 760 names of 11 bytes take 0x20A8 bytes, and 0x0947C818 +
    // 0x20A8 is exactly gSpeciesInfo. A change to the count or the stride should keep that in
    // mind.
    static constexpr std::int64_t numSpecies = 760;
    // Move names take 512 * 13 = 6656 bytes, ending just before 0x09503200.
    static constexpr std::int64_t moveCount = 512;
    // The item records take 441 * 44 = 19404 bytes, from gItems up to 0x081B7A58.
    static constexpr std::int64_t itemCount = 441;
};

} // namespace prylfeatures
