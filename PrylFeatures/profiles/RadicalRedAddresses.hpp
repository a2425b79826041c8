/*
 * Holds the compile-time constants that describe one Radical Red image: its hash, bus addresses,
 * structure offsets, table strides and counts. RadicalRedProfile.cpp passes the struct as a
 * template argument to the builder that also takes ReduxAddresses, so names the two share have to
 * be kept in step. Values from 0x08000000 up lie in cartridge ROM, those at 0x02000000 and
 * 0x03000000 in the handheld's work RAM. The RAM checks at the end can test one byte several
 * times: at 0x0203B25A the value 0x14 passes all three of its checks, while 0x1C fails the one
 * that wants bit 0x08 clear.
 */
#pragma once

#include "PrylFeatures/profiles/RAMByteCheck.hpp"

#include <array>
#include <cstdint>
#include <string_view>

namespace prylfeatures {

// Every number of the Radical Red 4.1 image in one place: the profile, the managed introduction, the
// live-save baseline and the follower reader all read them from here. Addresses have the Thumb bit
// cleared; the profile sets it where the game stores a function pointer.
struct RadicalRedAddresses {
    // The struct is a namespace for constants that can be passed as a template argument; no object
    // of it is ever made.
    RadicalRedAddresses() = delete;

    // RomIdentification compares this as text with the image's hash, so the digits must keep the
    // lower case used in its retail table.
    static constexpr std::string_view sha1 = "964f951a0fdaf209e4ea1344883ef0d557bb3a80";
    // The payload lengths of the 14 save sections, in section order.
    static constexpr std::array<std::int64_t, 14> sections { 3876, 4080, 4080, 4080, 3480, 4080, 4080, 4080,
        4080, 4080, 4080, 4080, 4080, 1104 };

    static constexpr std::uint32_t CB2_Overworld = 0x080565B4;
    static constexpr std::uint32_t CB2_OverworldBasic = 0x080565A8;
    static constexpr std::uint32_t GetObjectEventGraphicsInfo_pool = 0x0907E580;
    static constexpr std::uint32_t IsFieldMessageBoxHidden = 0x0806951C;
    static constexpr std::uint32_t SaveDialogCB_AskOverwriteOrReplacePreviousFileHandleInput = 0x0806F8DC;
    static constexpr std::uint32_t SaveDialogCB_AskReplacePreviousFilePrintYesNoMenu = 0x0806F8C0;
    static constexpr std::uint32_t SaveDialogCB_AskSaveHandleInput = 0x0806F7F8;
    // Bit 0 is already set in this value, so passing it through thumb() would return it unchanged.
    static constexpr std::uint32_t ScrCmd_waitbuttonpress_native = 0x090C0EE9;
    static constexpr std::uint32_t Script_Customization_menu = 0x0904EE50;
    static constexpr std::uint32_t Script_Customization_simple_play = 0x0904EE01;
    static constexpr std::uint32_t Script_Difficulty_hardcore_ask1 = 0x0904F0E3;
    static constexpr std::uint32_t Script_Difficulty_menu = 0x0904EEC7;
    static constexpr std::uint32_t StartCB_Save2 = 0x0806F5C8;
    static constexpr std::uint32_t Task_BattleStart = 0x0807F620;
    static constexpr std::uint32_t Task_MultichoiceMenu_HandleInput = 0x0809CC98;
    static constexpr std::uint32_t Task_YesNoMenu_HandleInput = 0x0809CE54;
    static constexpr std::uint32_t gDifferentSaveFile = 0x02031DB0;
    static constexpr std::uint32_t gFieldCamera = 0x03005050;
    static constexpr std::uint32_t gFlashNumRemainingBytes = 0x03007428;
    // A ROM address minus 0x08000000 is the offset in the image: this table starts at 0x013C0000,
    // beyond the first 16 MiB.
    static constexpr std::uint32_t gItems = 0x093C0000;
    static constexpr std::uint32_t gMain = 0x030030F0;
    static constexpr std::uint32_t gMapHeader = 0x02036DFC;
    static constexpr std::uint32_t gMoveNames = 0x090F3188;
    // Both player palettes have the same address here, whereas ReduxAddresses has two different
    // ones.
    static constexpr std::uint32_t gObjectEventPal_Player_female = 0x0835B968;
    static constexpr std::uint32_t gObjectEventPal_Player_male = 0x0835B968;
    static constexpr std::uint32_t gObjectEvents = 0x02036E38;
    static constexpr std::uint32_t gPaletteFade = 0x02037AB8;
    static constexpr std::uint32_t gPlayerAvatar = 0x02037078;
    // Party records are 100 bytes each, so the second one starts at 0x020242E8.
    static constexpr std::uint32_t gPlayerParty = 0x02024284;
    // An odd address, so this has to be read as a single byte.
    static constexpr std::uint32_t gPlayerPartyCount = 0x02024029;
    // The two palette buffers lie 0x400 bytes apart, room for 512 colors of 16 bits.
    static constexpr std::uint32_t gPlttBufferFaded = 0x020375F8;
    static constexpr std::uint32_t gPlttBufferUnfaded = 0x020371F8;
    static constexpr std::uint32_t gPokemonStorage = 0x02029314;
    static constexpr std::uint32_t gPokemonStoragePtr = 0x03005010;
    static constexpr std::uint32_t gQuestLogState = 0x0203ADFA;
    static constexpr std::uint32_t gRngValue = 0x03005000;
    static constexpr std::uint32_t gSaveBlock1 = 0x0202552C;
    // This is the address of a pointer, not of the block: the word stored here has to be read
    // first to reach the data. The same goes for gSaveBlock2Ptr and gPokemonStoragePtr.
    static constexpr std::uint32_t gSaveBlock1Ptr = 0x03005008;
    static constexpr std::uint32_t gSaveBlock2 = 0x02024588;
    static constexpr std::uint32_t gSaveBlock2Ptr = 0x0300500C;
    static constexpr std::uint32_t gSaveCounter = 0x03005390;
    static constexpr std::uint32_t gSaveFileStatus = 0x030053A0;
    static constexpr std::uint32_t gSpeciesNames = 0x094042CC;
    static constexpr std::uint32_t gSpeciesToNationalPokedexNum = 0x098218F0;
    // X and Y lie two bytes apart, so each is a 16-bit value; a 32-bit read here would take in
    // both.
    static constexpr std::uint32_t gSpriteCoordOffsetX = 0x02021BC8;
    static constexpr std::uint32_t gSpriteCoordOffsetY = 0x02021BCA;
    static constexpr std::uint32_t gSprites = 0x0202063C;
    static constexpr std::uint32_t gTasks = 0x03005090;
    static constexpr std::uint32_t sGlobalScriptContext = 0x03000EB0;
    static constexpr std::uint32_t sGlobalScriptContextStatus = 0x03000EA8;
    static constexpr std::uint32_t sGpuRegBuffer = 0x03000000;
    static constexpr std::uint32_t sHorizontalCameraPan = 0x03000E98;
    static constexpr std::uint32_t sIsInSaveFailedScreen = 0x03005430;
    static constexpr std::uint32_t sLockFieldControls = 0x03000F9C;
    static constexpr std::uint32_t sMenu = 0x0203ADE4;
    static constexpr std::uint32_t sMessageBoxType = 0x0203709C;
    static constexpr std::uint32_t sNumStartMenuItems = 0x020370F5;
    static constexpr std::uint32_t sSaveDialogCB = 0x03000FA4;
    static constexpr std::uint32_t sStartMenuCallback = 0x020370F0;
    // The cursor position and the item count in the next byte are one byte each, with
    // sStartMenuOrder right behind them.
    static constexpr std::uint32_t sStartMenuCursorPos = 0x020370F4;
    static constexpr std::uint32_t sStartMenuOrder = 0x020370F6;
    static constexpr std::uint32_t sStartMenuWindowId = 0x0203ABE0;
    static constexpr std::uint32_t sTextPrinters = 0x02020034;
    static constexpr std::uint32_t sVerticalCameraPan = 0x03000E9A;
    static constexpr std::uint32_t sVideoState = 0x0203F178;
    // From here on the values are offsets, strides, indexes and counts, not bus addresses. An sb1
    // or sb2 offset only makes sense added to the start of its save block.
    static constexpr std::uint32_t sb1Flags = 0xEE0;
    static constexpr std::uint32_t sb1ObjectEventTemplates = 0x8E0;
    static constexpr std::uint32_t sb2Gender = 0x8;
    static constexpr std::uint32_t sb2TrainerId = 0xA;
    static constexpr std::uint32_t sb2EncryptionKey = 0xF20;
    // Relative to gMain: 0x030030F0 + 0x439 = 0x03003529.
    static constexpr std::uint32_t mainInBattleByte = 0x439;
    // Names are fixed-width entries, so species 25 is at gSpeciesNames + 25 * 11 = 0x094043DF.
    static constexpr std::int64_t speciesNameStride = 11;
    static constexpr std::int64_t moveNameStride = 13;
    static constexpr std::int64_t itemStride = 44;
    // Shorter than itemStride: 30 of the 44 bytes in a record are not part of the name.
    static constexpr std::int64_t itemNameLength = 14;
    static constexpr std::int64_t gfxMale = 0;
    static constexpr std::int64_t gfxFemale = 7;
    static constexpr std::int64_t bedroomGroup = 4;
    static constexpr std::int64_t bedroomMap = 1;
    static constexpr std::int64_t numSpecies = 1376;
    // Lower than the wireMovesUpperBound of 1100 in the profile, so the two limits are not
    // interchangeable.
    static constexpr std::int64_t moveCount = 1013;
    static constexpr std::int64_t itemCount = 750;

    // RAM byte checks of the difficulty choice.
    static constexpr std::array<RAMByteCheck, 5> difficultyChecks { {
        { 0x0203B25A, 0x10, 0x10 },
        { 0x0203B25A, 0x04, 0x04 },
        { 0x0203B26B, 0x40, 0x40 },
        { 0x0203B25A, 0x08, 0x00 },
        { 0x0203B25B, 0x10, 0x00 },
    } };
};

} // namespace prylfeatures
