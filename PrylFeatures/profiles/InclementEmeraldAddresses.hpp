/*
 * Compile-time constants for one ROM image, which belong together as a set. Among the 32-bit
 * values, those starting with 0x08 lie in cartridge ROM, 0x02 in the console's external work RAM
 * and 0x03 in its internal work RAM, while names starting with sb1 or sb2 are byte offsets into
 * the two save blocks. The signed 64-bit values are lengths, counts, strides, masks and flag
 * numbers. The profile turns them into callback values, table layouts and block locations, so a
 * wrong digit here still compiles and shows only as a misread at run time.
 */
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace prylfeatures {

// Every number of the Inclement Emerald image in one place: the profile, the startup drivers, the
// live-save baseline and the follower reader all read them from here. Addresses have the Thumb bit
// cleared; the profile sets it where the game stores a function pointer.
struct InclementEmeraldAddresses {
    // The members are static and are read through the type, as in A::gMain. In C++20 the deleted
    // constructor also stops the struct from being an aggregate, so empty braces cannot create an
    // object either.
    InclementEmeraldAddresses() = delete;

    static constexpr std::string_view sha1 = "207ed266cf2ebd209da0c0076eeda9c828d880f1";
    // The payload lengths of the 14 save sections, in section order.
    static constexpr std::array<std::int64_t, 14> sections { 3884, 3968, 3968, 3968, 2444, 3968, 3968, 3968,
        3968, 3968, 3968, 3968, 3968, 2000 };

    // The profile passes this through thumb() and so holds 0x0809F7FD, the form a Thumb function
    // pointer has in memory. The raw value here would never equal a stored callback.
    static constexpr std::uint32_t CB1_Overworld = 0x0809F7FC;
    static constexpr std::uint32_t CB2_ContinueSavedGame = 0x0809FC28;
    static constexpr std::uint32_t CB2_GoToMainMenu = 0x080C4B94;
    static constexpr std::uint32_t CB2_InitCopyrightScreenAfterBootup = 0x0819FE5C;
    static constexpr std::uint32_t CB2_InitCopyrightScreenAfterTitleScreen = 0x0819FEBC;
    static constexpr std::uint32_t CB2_InitMainMenu = 0x0802F6E8;
    static constexpr std::uint32_t CB2_InitTitleScreen = 0x080C4468;
    static constexpr std::uint32_t CB2_LoadMap = 0x0809F9C4;
    static constexpr std::uint32_t CB2_LoadMap2 = 0x0809F9F4;
    static constexpr std::uint32_t CB2_LoadNamingScreen = 0x08101ED4;
    static constexpr std::uint32_t CB2_MainMenu = 0x0802F6BC;
    static constexpr std::uint32_t CB2_NamingScreen = 0x08104028;
    static constexpr std::uint32_t CB2_NewGame = 0x0809F8F0;
    static constexpr std::uint32_t CB2_NewGameBirchSpeech_ReturnFromNamingScreen = 0x080319E4;
    static constexpr std::uint32_t CB2_Overworld = 0x0809F854;
    static constexpr std::uint32_t CB2_OverworldBasic = 0x0809F848;
    static constexpr std::uint32_t CB2_ReinitMainMenu = 0x0802F6F4;
    static constexpr std::uint32_t CB2_ReturnToField = 0x0809FAC0;
    static constexpr std::uint32_t CB2_ReturnToFieldLocal = 0x0809FAEC;
    // Address of a literal-pool word, not of a function entry, so it does not go through thumb().
    // The profile hands it over as PlayerArt::Table::LiteralPool.
    static constexpr std::uint32_t GetObjectEventGraphicsInfo_pool = 0x080A80C8;
    static constexpr std::uint32_t HandleStartMenuInput = 0x080B96C8;
    static constexpr std::uint32_t MainCB2 = 0x080C47DC;
    static constexpr std::uint32_t MainCB2_EndIntro = 0x0819FB84;
    static constexpr std::uint32_t MainCB2_Intro = 0x0819FB30;
    static constexpr std::uint32_t SaveCallback = 0x080B9A48;
    static constexpr std::uint32_t SaveConfirmInputCallback = 0x080B9D0C;
    static constexpr std::uint32_t SaveConfirmOverwriteCallback = 0x080B9DD4;
    static constexpr std::uint32_t SaveConfirmOverwriteDefaultNoCallback = 0x080B9DB8;
    static constexpr std::uint32_t SaveConfirmSaveCallback = 0x080B9CA4;
    static constexpr std::uint32_t SaveDoSaveCallback = 0x080B9E50;
    static constexpr std::uint32_t SaveErrorCallback = 0x080B9F00;
    static constexpr std::uint32_t SaveFileExistsCallback = 0x080B9D80;
    static constexpr std::uint32_t SaveOverwriteInputCallback = 0x080B9DF0;
    static constexpr std::uint32_t SaveReturnErrorCallback = 0x080B9F28;
    static constexpr std::uint32_t SaveReturnSuccessCallback = 0x080B9EDC;
    static constexpr std::uint32_t SaveSavingMessageCallback = 0x080B9E38;
    static constexpr std::uint32_t SaveStartCallback = 0x080B9A2C;
    // The profile lists this step under savingSteps and again under resultSteps, so a change here
    // moves both.
    static constexpr std::uint32_t SaveSuccessCallback = 0x080B9EB4;
    static constexpr std::uint32_t SaveYesNoCallback = 0x080B9CF0;
    static constexpr std::uint32_t StartMenuSaveCallback = 0x080B9900;
    static constexpr std::uint32_t StartMenuTask = 0x080B95B8;
    static constexpr std::uint32_t Task_BattleStart = 0x080CA2F0;
    static constexpr std::uint32_t Task_DisplayMainMenu = 0x0802FBA0;
    // The general name hides its owner: the profile uses it as the input task of the naming
    // screen.
    static constexpr std::uint32_t Task_HandleInput = 0x0810372C;
    static constexpr std::uint32_t Task_HandleMainMenuAPressed = 0x08030278;
    static constexpr std::uint32_t Task_HandleMainMenuInput = 0x08030248;
    static constexpr std::uint32_t Task_HandlePorthole = 0x0811BA6C;
    static constexpr std::uint32_t Task_HighlightSelectedMainMenuItem = 0x080300AC;
    static constexpr std::uint32_t Task_MainMenuCheckBattery = 0x0802FAAC;
    static constexpr std::uint32_t Task_MainMenuCheckSaveFile = 0x0802F8D4;
    static constexpr std::uint32_t Task_ShowStartMenu = 0x080B9638;
    static constexpr std::uint32_t Task_TitleScreenPhase1 = 0x080C47F4;
    static constexpr std::uint32_t Task_TitleScreenPhase2 = 0x080C4900;
    static constexpr std::uint32_t Task_TitleScreenPhase3 = 0x080C4A14;
    static constexpr std::uint32_t gBaseStats = 0x083A6678;
    static constexpr std::uint32_t gDifferentSaveFile = 0x020331DC;
    static constexpr std::uint32_t gFieldCamera = 0x03004BB0;
    static constexpr std::uint32_t gFieldEffectObjectTemplate_SurfBlob = 0x085D7C1C;
    static constexpr std::uint32_t gFlashNumRemainingBytes = 0x030066E8;
    static constexpr std::uint32_t gItems = 0x08670FF4;
    static constexpr std::uint32_t gMain = 0x03002C00;
    // Start of a 680-byte read window in the profile, which ends at 0x020384C8. gObjectEvents,
    // gPlayerAvatar and sFieldMessageBoxMode at 0x020384C4 fall inside it, so moving one of them
    // means checking that length.
    static constexpr std::uint32_t gMapHeader = 0x02038220;
    static constexpr std::uint32_t gMenuCallback = 0x03004BD4;
    static constexpr std::uint32_t gMoveNames = 0x0838F32A;
    static constexpr std::uint32_t gObjectEventPal_Brendan = 0x0855A0B8;
    static constexpr std::uint32_t gObjectEventPal_May = 0x08565B38;
    static constexpr std::uint32_t gObjectEventPal_PlayerUnderwater = 0x08564918;
    static constexpr std::uint32_t gObjectEvents = 0x02038258;
    static constexpr std::uint32_t gPaletteFade = 0x02038EDC;
    static constexpr std::uint32_t gPlayerAvatar = 0x02038498;
    static constexpr std::uint32_t gPlayerParty = 0x02025414;
    static constexpr std::uint32_t gPlayerPartyCount = 0x02025411;
    // The unfaded buffer comes first in memory: 0x0203861C plus 0x400 bytes, room for 512 two-byte
    // colours, gives this address.
    static constexpr std::uint32_t gPlttBufferFaded = 0x02038A1C;
    static constexpr std::uint32_t gPlttBufferUnfaded = 0x0203861C;
    static constexpr std::uint32_t gPokemonStorage = 0x0202A208;
    static constexpr std::uint32_t gPokemonStoragePtr = 0x03004B74;
    // Holds the address of save block 1, not the block itself. The game shifts the block by a
    // random amount, so sb1 offsets must be added to the pointer's current value and not to
    // gSaveblock1.
    static constexpr std::uint32_t gSaveBlock1Ptr = 0x03004B6C;
    static constexpr std::uint32_t gSaveBlock2Ptr = 0x03004B70;
    static constexpr std::uint32_t gSaveCounter = 0x03004FF0;
    static constexpr std::uint32_t gSaveDataBuffer = 0x0203BDA4;
    static constexpr std::uint32_t gSaveFileStatus = 0x03005000;
    // Lowest place the block can sit; the profile allows a shift of up to 124 bytes. The numbers
    // fit the section lengths: gSaveblock2 at 0x020259D0 + 3884 bytes + 128 spare gives this
    // address, and sections 1 to 4, 3 * 3968 + 2444 = 14348 bytes, + 128 spare lead on to
    // gPokemonStorage at 0x0202A208.
    static constexpr std::uint32_t gSaveblock1 = 0x0202697C;
    static constexpr std::uint32_t gSaveblock2 = 0x020259D0;
    // 1214 names of 11 bytes take 13354 (0x342A) bytes, so this table ends exactly at gMoveNames,
    // 0x0838F32A. The sum is a quick check when the count or the stride changes.
    static constexpr std::uint32_t gSpeciesNames = 0x0838BF00;
    static constexpr std::uint32_t gSpeciesToNationalPokedexNum = 0x0839F654;
    static constexpr std::uint32_t gSpriteCoordOffsetX = 0x02021BBC;
    static constexpr std::uint32_t gSpriteCoordOffsetY = 0x02021BBE;
    static constexpr std::uint32_t gSprites = 0x02020630;
    static constexpr std::uint32_t gTasks = 0x03004BE0;
    static constexpr std::uint32_t gTextPrinters = 0x020201B0;
    static constexpr std::uint32_t sCurrentStartMenuActions = 0x02038518;
    static constexpr std::uint32_t sDroughtWeatherColors = 0x0860D8A8;
    static constexpr std::uint32_t sFieldMessageBoxMode = 0x020384C4;
    // The profile's 1816-byte read window from here ends at 0x03000F30 and so takes in both camera
    // pans, sScriptContext1Status and sScriptContext2Enabled.
    static constexpr std::uint32_t sGpuRegBuffer = 0x03000818;
    static constexpr std::uint32_t sHorizontalCameraPan = 0x03000E28;
    static constexpr std::uint32_t sMenu = 0x0203DF78;
    static constexpr std::uint32_t sNamingScreen = 0x0203B14C;
    static constexpr std::uint32_t sNumStartMenuActions = 0x02038517;
    // Second level of the save state: while gMenuCallback holds SaveCallback, this pointer tells
    // which dialog step is running.
    static constexpr std::uint32_t sSaveDialogCallback = 0x02038524;
    static constexpr std::uint32_t sScriptContext1Status = 0x03000E38;
    static constexpr std::uint32_t sScriptContext2Enabled = 0x03000F2C;
    static constexpr std::uint32_t sStartMenuCursorPos = 0x02038516;
    static constexpr std::uint32_t sStartMenuWindowId = 0x0203DF74;
    static constexpr std::uint32_t sVerticalCameraPan = 0x03000E2A;
    static constexpr std::uint32_t sb1ObjectEventTemplates = 0x12F8;
    // Flags are packed eight to a byte, so flag n is bit n % 8 of byte n / 8 from here.
    // flagBadge01, 2151, gives byte 268, bit 7, at offset 0x18F8 + 0x10C = 0x1A04.
    static constexpr std::uint32_t sb1Flags = 0x18F8;
    static constexpr std::uint32_t sb1DexSeen = 0x3004;
    // The caught bits start right where the seen bits end, 0x3004 + 113 = 0x3075, so dexFlagBytes
    // ties the two offsets together.
    static constexpr std::uint32_t sb1DexCaught = 0x3075;
    static constexpr std::int64_t dexFlagBytes = 113;
    static constexpr std::uint32_t sb2Gender = 0x8;
    static constexpr std::uint32_t sb2TrainerId = 0xA;
    static constexpr std::uint32_t sb2EncryptionKey = 0xAC;
    static constexpr std::uint32_t sb2GameDifficulty = 0x15;
    // 240 is 0xF0, so the setting fills the high four bits of the byte at sb2GameDifficulty, and
    // gameDifficultyHard, 16, is a 1 in that place. Both must fit in a byte, since the profile
    // casts them to std::uint8_t.
    static constexpr std::int64_t gameDifficultyMask = 240;
    static constexpr std::int64_t gameDifficultyHard = 16;
    static constexpr std::int64_t flagBadge01 = 2151;
    static constexpr std::int64_t flagSysSafariMode = 2188;
    static constexpr std::int64_t numSpecies = 1214;
    static constexpr std::int64_t speciesNameStride = 11;
    static constexpr std::int64_t moveCount = 755;
    static constexpr std::int64_t moveNameStride = 13;
    static constexpr std::int64_t itemCount = 692;
    static constexpr std::int64_t itemStride = 52;
    // The name starts at byte 0 of each item. The stride, not this length, leads to the next one:
    // item 3 begins at gItems + 3 * 52 = gItems + 156.
    static constexpr std::int64_t itemNameLength = 17;
    static constexpr std::int64_t speciesInfoStride = 36;
    static constexpr std::int64_t speciesInfoGenderRatio = 18;
    // Offset into gMain: 0x03002C00 + 0x439 = 0x03003039. It is byte 1081 of the 1084-byte window
    // the profile reads from there, so an offset above 1083 would need a longer window.
    static constexpr std::uint32_t mainInBattleByte = 0x439;

    // The tasks of the new-game speech.
    static constexpr std::uint32_t Task_NewGameBirchSpeech_AndYouAre = 0x08030BC4;
    // The task addresses in this group also feed speechTasks in the profile. A task added here
    // joins the profile's task sets only once it has a row there, with its dialogue flag.
    static constexpr std::uint32_t Task_NewGameBirchSpeech_AreYouReady = 0x08031458;
    static constexpr std::uint32_t Task_NewGameBirchSpeech_BoyOrGirl = 0x08030DC0;
    static constexpr std::uint32_t Task_NewGameBirchSpeech_ChooseDifficulty = 0x080315AC;
    static constexpr std::uint32_t Task_NewGameBirchSpeech_ChooseGender = 0x08030E30;
    static constexpr std::uint32_t Task_NewGameBirchSpeech_ChooseLevelCaps = 0x08031728;
    static constexpr std::uint32_t Task_NewGameBirchSpeech_Cleanup = 0x0803199C;
    static constexpr std::uint32_t Task_NewGameBirchSpeech_CreateYesNo = 0x08031140;
    static constexpr std::uint32_t Task_NewGameBirchSpeech_DifficultyDesc = 0x08031644;
    static constexpr std::uint32_t Task_NewGameBirchSpeech_FadePlayerToWhite = 0x08031928;
    static constexpr std::uint32_t Task_NewGameBirchSpeech_HackIntro = 0x08031538;
    static constexpr std::uint32_t Task_NewGameBirchSpeech_Init = 0x080307AC;
    static constexpr std::uint32_t Task_NewGameBirchSpeech_LevelCapSelect = 0x080316B4;
    static constexpr std::uint32_t Task_NewGameBirchSpeech_LevelCapsDesc = 0x08031780;
    static constexpr std::uint32_t Task_NewGameBirchSpeech_MainSpeech = 0x08030A28;
    static constexpr std::uint32_t Task_NewGameBirchSpeech_ProcessYesNoMenu = 0x08031184;
    static constexpr std::uint32_t Task_NewGameBirchSpeech_ReadTheDocs = 0x080317F0;
    static constexpr std::uint32_t Task_NewGameBirchSpeech_ReshowBirchLotad = 0x080312CC;
    static constexpr std::uint32_t Task_NewGameBirchSpeech_ReturnFromNamingScreenShowTextbox = 0x08032A14;
    static constexpr std::uint32_t Task_NewGameBirchSpeech_ShrinkPlayer = 0x08031830;
    static constexpr std::uint32_t Task_NewGameBirchSpeech_SlideInNewGenderSprite = 0x08030F74;
    static constexpr std::uint32_t Task_NewGameBirchSpeech_SlideOutOldGenderSprite = 0x08030ECC;
    static constexpr std::uint32_t Task_NewGameBirchSpeech_SlidePlatformAway = 0x08030C88;
    static constexpr std::uint32_t Task_NewGameBirchSpeech_SlidePlatformAway2 = 0x08031294;
    static constexpr std::uint32_t Task_NewGameBirchSpeech_SoItsPlayerName = 0x080310FC;
    static constexpr std::uint32_t Task_NewGameBirchSpeech_StartBirchLotadPlatformFade = 0x08030C10;
    static constexpr std::uint32_t Task_NewGameBirchSpeech_StartNamingScreen = 0x08031088;
    static constexpr std::uint32_t Task_NewGameBirchSpeech_StartPlayerFadeIn = 0x08030CCC;
    static constexpr std::uint32_t Task_NewGameBirchSpeech_ThisIsAPokemon = 0x080309C8;
    static constexpr std::uint32_t Task_NewGameBirchSpeech_WaitForPlayerFadeIn = 0x08030D7C;
    static constexpr std::uint32_t Task_NewGameBirchSpeech_WaitForPlayerShrink = 0x080318EC;
    static constexpr std::uint32_t Task_NewGameBirchSpeech_WaitForSpriteFadeInAndTextPrinter = 0x080313B0;
    static constexpr std::uint32_t Task_NewGameBirchSpeech_WaitForSpriteFadeInWelcome = 0x08030924;
    static constexpr std::uint32_t Task_NewGameBirchSpeech_WaitForWhatsYourNameToPrint = 0x0803100C;
    static constexpr std::uint32_t Task_NewGameBirchSpeech_WaitPressBeforeNameChoice = 0x08031038;
    static constexpr std::uint32_t Task_NewGameBirchSpeech_WaitToShowBirch = 0x080308AC;
    static constexpr std::uint32_t Task_NewGameBirchSpeech_WaitToShowDifficultyMenu = 0x0803157C;
    static constexpr std::uint32_t Task_NewGameBirchSpeech_WaitToShowGenderMenu = 0x08030E00;
    static constexpr std::uint32_t Task_NewGameBirchSpeech_WaitToShowLevelCapMenu = 0x080316F8;
    static constexpr std::uint32_t Task_NewGameBirchSpeech_WhatsYourName = 0x08030FCC;
};

} // namespace prylfeatures
