/*
 * Holds the complete profile of one Emerald ROM as a constant value and hands it out through an
 * accessor. The accessor runs the local builder on first use, keeps the result and returns a
 * reference to it. The builder takes no input: it pairs symbol names with addresses, adds offsets,
 * limits and map lists, and leaves the player art to emeraldFamilyArt, which gets six addresses
 * from it. Several addresses appear in more than one section, sMenu and CB2_MainMenu among them,
 * so a change in one place has to be carried to the others.
 */
#include "PrylFeatures/profiles/EmeraldFamilyArt.hpp"
#include "PrylFeatures/profiles/GameProfile.hpp"

namespace prylfeatures {
namespace {

using namespace profile;

// The addresses belong to the ROM build whose hash is in .sha1 and can't be carried over from
// another build. Callbacks and tasks are odd numbers because a Thumb function pointer has bit 0
// set: CB2_Overworld is 0x08085E5D, although its first instruction is at 0x08085E5C. Clearing that
// bit would stop the value from equalling a function pointer the game keeps in memory. Data
// addresses get no such bit: the literal pool word at 0x0808E6D8 lies 68 bytes past the even start
// of its function, 0x0808E694.
GameProfile makeEmerald()
{
    // The read windows take in fields named in other sections, so trimming one can drop a field.
    // From 0x03000818, 1816 bytes end at 0x03000F30, just past sLockFieldControls at 0x03000F2C;
    // from 0x02037318, 680 bytes end at 0x020375C0, just past sFieldMessageBoxMode at 0x020375BC.
    // The story flags start 4 bytes after .flags (0x1274 against 0x1270). At eight flags a byte
    // they run from flag 32 to flag 2143, which leaves the badge flag 0x867 (2151) and noSaveFlag
    // 2188 outside them.
    return GameProfile {
        .name = "Pokémon Emerald",
        .sha1 = "f3ae088181bf583e55daf962a92bb46f4f1d07b7",
        .features = Features { 0xEF },
        .readAloud = { .layout = "BPEE", .menus = "BPEE" },
        .main = {
            .base = sym("gMain", 0x030022C0),
            .inBattleByte = sym("gMain + 0x439", 0x030026F9),
            .overworldCB2 = sym("CB2_Overworld", 0x08085E5D),
            .overworldBasicCB2 = sym("CB2_OverworldBasic", 0x08085E51),
        },
        .saveBlocks = {
            .block1 = { BlockLocation::RandomisedPointer {
                sym("gSaveBlock1Ptr", 0x03005D8C), sym("gSaveblock1", 0x02025A00), 124 } },
            .block2 = { BlockLocation::RandomisedPointer {
                sym("gSaveBlock2Ptr", 0x03005D90), sym("gSaveblock2", 0x02024A54), 124 } },
            .flags = 0x1270,
            .objectEventTemplates = 0xC70,
            .gender = 0x8,
            .region = std::nullopt,
            .trainerId = 0xA,
        },
        .world = {
            .objectEvents = sym("gObjectEvents", 0x02037350),
            .objectEvent = { .spriteId = 4, .graphicsId = { .offset = 5, .bytes = 1 }, .localId = 8 },
            .playerAvatar = sym("gPlayerAvatar", 0x02037590),
            .mapHeader = sym("gMapHeader", 0x02037318),
            .sprites = sym("gSprites", 0x02020630),
            .tasks = sym("gTasks", 0x03005E00),
            .fieldCamera = sym("gFieldCamera", 0x03005DD0),
            .panH = sym("sHorizontalCameraPan", 0x03000E28),
            .panV = sym("sVerticalCameraPan", 0x03000E2A),
            .spriteCoordOffsetX = sym("gSpriteCoordOffsetX", 0x02021BBC),
            .spriteCoordOffsetY = sym("gSpriteCoordOffsetY", 0x02021BBE),
            .dispcntShadow = sym("sGpuRegBuffer", 0x03000818),
            .paletteFadeActive = sym("gPaletteFade + 7", 0x02037FDB),
            .fieldMessageBox = sym("sFieldMessageBoxMode", 0x020375BC),
            .readWindows = {
                { sym("sGpuRegBuffer", 0x03000818), 1816 },
                { sym("gMain", 0x030022C0), 1084 },
                { sym("gSaveBlock1Ptr", 0x03005D8C), 92 },
                { sym("gMapHeader", 0x02037318), 680 },
            },
        },
        .visibility = {
            .battleStartTasks = { sym("Task_BattleStart", 0x080B05F1) },
            .hideWhileTaskActive = { sym("Task_HandlePorthole", 0x080FB5E9) },
            .frlg = std::nullopt,
            .isolatedMaps = { { 26, 15 }, { 26, 26 }, { 26, 27 }, { 26, 35 }, { 26, 36 }, { 26, 37 }, { 26, 38 },
                { 26, 39 }, { 26, 61 }, { 26, 62 }, { 26, 63 }, { 26, 64 }, { 26, 65 }, { 26, 88 } },
        },
        .palette = { PaletteSource::Faded {
            .buffer = sym("gPlttBufferFaded", 0x02037B14),
            .unfaded = sym("gPlttBufferUnfaded", 0x02037714),
        } },
        .playerArt = emeraldFamilyArt({
            .table = { PlayerArt::Table::LiteralPool { sym("GetObjectEventGraphicsInfo + 68", 0x0808E6D8) } },
            .brendanPalette = sym("gObjectEventPal_Brendan", 0x084987F8),
            .mayPalette = sym("gObjectEventPal_May", 0x084A4278),
            .underwaterPalette = sym("gObjectEventPal_PlayerUnderwater", 0x084A3058),
            .surfBlob = sym("gFieldEffectObjectTemplate_SurfBlob", 0x0850CBC4),
            .droughtColors = sym("sDroughtWeatherColors", 0x0854014C),
        }),
        .motion = { .gaitsPixelsPerSecond = { 60, 120, 160, 240 } },
        .party = {
            .party = sym("gPlayerParty", 0x020244EC),
            .count = sym("gPlayerPartyCount", 0x020244E9),
            .borrowedPartyMaps = { { 5, 1 }, { 5, 2 }, { 5, 3 }, { 6, 0 }, { 6, 1 }, { 6, 2 }, { 9, 2 }, { 9, 3 },
                { 9, 4 }, { 14, 10 }, { 15, 13 }, { 15, 14 }, { 25, 24 }, { 25, 25 }, { 25, 26 }, { 25, 27 },
                { 25, 60 }, { 26, 5 }, { 26, 6 }, { 26, 7 }, { 26, 8 }, { 26, 15 }, { 26, 16 }, { 26, 17 },
                { 26, 18 }, { 26, 19 }, { 26, 20 }, { 26, 21 }, { 26, 22 }, { 26, 23 }, { 26, 24 }, { 26, 25 },
                { 26, 26 }, { 26, 27 }, { 26, 28 }, { 26, 29 }, { 26, 30 }, { 26, 31 }, { 26, 32 }, { 26, 33 },
                { 26, 34 }, { 26, 35 }, { 26, 36 }, { 26, 37 }, { 26, 38 }, { 26, 39 } },
        },
        .mon = { MonCodec::Gen3 {
            .limits = {
                .tradeSpecies = { 1, 412 },
                .wireSpecies = { 1, 1500 },
                .wireItems = { 0, 1000 },
                .wireMoves = { 1, 1000 },
            },
            .origins = OriginsLayout::vanilla,
        } },
        .names = {
            .species = { NameTable::FixedWidth { sym("gSpeciesNames", 0x083185C8), 11, 412 } },
            .moves = { NameTable::FixedWidth { sym("gMoveNames", 0x0831977C), 13, 355 } },
            .items = { NameTable::InStruct { sym("gItems", 0x085839A0), 44, 0, 14, 377 } },
            .natures = std::nullopt,
            .tradeNickname = TradeNickname::speciesNameBytes,
        },
        .obedience = { ObedienceRule::BadgeFlags { .flag01 = 0x867 } },
        .idle = {
            .lockFieldControls = sym("sLockFieldControls", 0x03000F2C),
            .scriptContextStatus = sym("sGlobalScriptContextStatus", 0x03000E38),
            .flashRemaining = sym("gFlashNumRemainingBytes", 0x03007858),
            .saveCounter = sym("gSaveCounter", 0x03006200),
            .sectorBuffer = sym("gSaveDataBuffer", 0x0203ABBC),
        },
        .autoSave = {
            .menuOpen = { AutoSaveLayout::MenuOpen::WindowId { sym("sStartMenuWindowId", 0x0203CD8C) } },
            .cursor = sym("sStartMenuCursorPos", 0x0203760E),
            .count = sym("sNumStartMenuActions", 0x0203760F),
            .order = sym("sCurrentStartMenuActions", 0x02037610),
            .orderLength = 9,
            .saveAction = 5,
            .neverSelect = { 10 },
            .differentSaveFile = sym("gDifferentSaveFile", 0x020322D4),
            .saveFileStatus = sym("gSaveFileStatus", 0x03006210),
            .saveDialog = {
                .startMenuCallback = sym("gMenuCallback", 0x03005DF4),
                .dialogRunning = sym("SaveCallback", 0x0809FE45),
                .dialogStep = sym("sSaveDialogCallback", 0x0203761C),
                .askSaveAnswer = sym("SaveConfirmInputCallback", 0x080A0109),
                .replaceWarningPrinting = sym("SaveConfirmOverwriteDefaultNoCallback", 0x080A01B5),
                .overwriteAnswer = sym("SaveOverwriteInputCallback", 0x080A01ED),
                .yesNoCursor = sym("sMenu + 2", 0x0203CD92),
                .messagePrinter = sym("sTextPrinters", 0x020201B0),
            },
            .storyFlags = { .offset = 0x1274, .length = 264 },
            .progress = {
                .pokemonStorage = { BlockLocation::RandomisedPointer {
                    sym("gPokemonStoragePtr", 0x03005D94), sym("gPokemonStorage", 0x02029808), 124 } },
                .belongings = { .offset = 0x490, .length = 1272 },
                .encryptedQuantities = { .offset = 0x560, .length = 744 },
                .encryptionKey = 0xAC,
                .pokedexFlags = { AutoSaveLayout::PokedexFlags::SaveBlock2 {} },
            },
            .unwatchedFlags = { { 99, 103 }, { 134, 134 }, { 173, 187 }, { 194, 198 }, { 334, 334 }, { 703, 716 },
                { 832, 832 }, { 864, 865 }, { 873, 873 }, { 962, 962 }, { 993, 993 } },
            .menuGuards = AutoSaveLayout::MenuGuards {
                .buildingTask = sym("StartMenuTask", 0x0809F9B5),
                .inputTask = sym("Task_ShowStartMenu", 0x0809FA35),
                .menuInput = sym("HandleStartMenuInput", 0x0809FAC5),
                .saveChosen = sym("StartMenuSaveCallback", 0x0809FCFD),
                .saveStarting = sym("SaveStartCallback", 0x0809FE29),
                .savingSteps = {
                    sym("SaveSavingMessageCallback", 0x080A0235),
                    sym("SaveDoSaveCallback", 0x080A024D),
                    sym("SaveSuccessCallback", 0x080A02B1),
                    sym("SaveReturnSuccessCallback", 0x080A02D9),
                    sym("SaveErrorCallback", 0x080A02FD),
                    sym("SaveReturnErrorCallback", 0x080A0325),
                },
                .promptSteps = {
                    sym("SaveConfirmSaveCallback", 0x080A00A1),
                    sym("SaveYesNoCallback", 0x080A00ED),
                    sym("SaveFileExistsCallback", 0x080A017D),
                    sym("SaveConfirmOverwriteCallback", 0x080A01D1),
                },
                .resultSteps = {
                    sym("SaveSuccessCallback", 0x080A02B1),
                    sym("SaveReturnSuccessCallback", 0x080A02D9),
                },
                .errorSteps = {
                    sym("SaveErrorCallback", 0x080A02FD),
                    sym("SaveReturnErrorCallback", 0x080A0325),
                },
                .noSaveFlag = 2188,
                .noSaveMaps = { { 25, 60 }, { 26, 15 }, { 26, 26 }, { 26, 27 }, { 26, 36 }, { 26, 37 }, { 26, 39 } },
            },
            .directSave = false,
        },
        .saveFormat = SaveFormat::vanilla,
        .legacyRepair = std::nullopt,
        .atlas = { .headerSearch = { 4, 24 }, .layoutTablePool = std::nullopt },
        .intro = IntroSymbols {
            .boot = {
                sym("CB2_InitTitleScreen", 0x080AA7A5),
                sym("MainCB2_Intro", 0x0816CC01),
                sym("MainCB2_EndIntro", 0x0816CC55),
                sym("CB2_InitCopyrightScreenAfterBootup", 0x0816CEAD),
                sym("CB2_InitCopyrightScreenAfterTitleScreen", 0x0816CF0D),
            },
            .title = sym("MainCB2", 0x080AAB2D),
            .titlePhases = {
                sym("Task_TitleScreenPhase1", 0x080AAB45),
                sym("Task_TitleScreenPhase2", 0x080AAC51),
                sym("Task_TitleScreenPhase3", 0x080AAD65),
            },
            .leavingTitle = sym("CB2_GoToMainMenu", 0x080AAEB9),
            .menuInit = { sym("CB2_InitMainMenu", 0x0802F6DD), sym("CB2_ReinitMainMenu", 0x0802F6E9) },
            .menu = sym("CB2_MainMenu", 0x0802F6B1),
            .newGame = sym("Task_NewGameBirchSpeech_Init", 0x080307B1),
            .menuTasks = {
                sym("Task_MainMenuCheckSaveFile", 0x0802F8D9),
                sym("Task_MainMenuCheckBattery", 0x0802FAB1),
                sym("Task_DisplayMainMenu", 0x0802FBA5),
                sym("Task_HighlightSelectedMainMenuItem", 0x080300B1),
                sym("Task_HandleMainMenuInput", 0x0803024D),
                sym("Task_HandleMainMenuAPressed", 0x0803027D),
            },
            .continueLoading = {
                sym("CB2_LoadMap", 0x08085FCD),
                sym("CB2_LoadMap2", 0x08085FFD),
                sym("CB2_ReturnToField", 0x080860C9),
                sym("CB2_ReturnToFieldLocal", 0x080860F5),
                sym("CB2_ContinueSavedGame", 0x08086231),
            },
            .overworldCB1 = sym("CB1_Overworld", 0x08085E05),
        },
        .managedIntro = ManagedIntro {
            .namingLoad = sym("CB2_LoadNamingScreen", 0x080E2E05),
            .naming = sym("CB2_NamingScreen", 0x080E4F59),
            .namingOwner = sym("sNamingScreen", 0x02039F94),
            .namingInputTask = sym("Task_HandleInput", 0x080E465D),
            .namingReturn = sym("CB2_NewGameBirchSpeech_ReturnFromNamingScreen", 0x08031679),
            .mainMenu = sym("CB2_MainMenu", 0x0802F6B1),
            .newGame = sym("CB2_NewGame", 0x08085EF9),
            .menu = sym("sMenu", 0x0203CD90),
            .genderTask = sym("Task_NewGameBirchSpeech_ChooseGender", 0x08030E39),
            .nameYesNoTask = sym("Task_NewGameBirchSpeech_ProcessNameYesNoMenu", 0x08031189),
            .yesNoTypeIndex = std::nullopt,
            .choiceMenus = {},
            .settings = {},
            .mainTasks = { sym("Task_NewGameBirchSpeech_Init", 0x080307B1), 0x080308B1, 0x08030929, 0x080309CD,
                0x08030A2D, 0x08030BCD, 0x08030C19, 0x08030C91, 0x08030CD5, 0x08030D85, 0x08030DC9, 0x08030E09,
                sym("Task_NewGameBirchSpeech_ChooseGender", 0x08030E39), 0x08030ED5, 0x08030F7D, 0x08030FD5,
                0x08031015, 0x08031041, 0x08031091, 0x08031105, 0x08031145,
                sym("Task_NewGameBirchSpeech_ProcessNameYesNoMenu", 0x08031189), 0x08031221, 0x08031259,
                0x0803133D, 0x080313E5, 0x080314C5, 0x08031581, 0x080315BD, 0x08031631, 0x0803261D },
            .dialogueTasks = { 0x080309CD, 0x08030A2D, 0x08030BCD, 0x08030C19, 0x08030E09, 0x08031015, 0x08031041,
                0x08031145, 0x0803133D, 0x080314C5 },
        },
        .keyIntroduction = std::nullopt,
    };
}

} // namespace

// Callers share one read-only object and own nothing. Its name tables are given as address, stride
// and count, which can be checked against each other: 412 species names of 11 bytes take 4532
// bytes (0x11B4), and 0x083185C8 + 0x11B4 is 0x0831977C, exactly where gMoveNames begins. A wrong
// stride would shift each name after the first. The count 412 includes entry 0, while the trade
// range { 1, 412 } begins at 1, so the two numbers have to change together if the species table
// does.
const GameProfile& GameProfile::emerald()
{
    // A static inside the function is built when control first reaches it, so a caller that runs
    // during another file's static initialisation still gets a finished profile; at namespace
    // scope the order between files would not be fixed. The language also makes threads that
    // arrive during the first call wait until the object is complete. If makeEmerald throws, the
    // static counts as not built and the next call tries again. The object is destroyed at program
    // exit, so destructors of other static objects should not rely on the reference.
    static const GameProfile profile = makeEmerald();
    // Lists in this object overlap, so finding a step or task in one list doesn't rule out
    // another. SaveSuccessCallback, 0x080A02B1, is in both savingSteps and resultSteps, and
    // SaveErrorCallback, 0x080A02FD, is in both savingSteps and errorSteps, whereas promptSteps
    // shares nothing with savingSteps. In the managed intro, each dialogue task is also a main
    // task, but the gender task 0x08030E39 and the name yes/no task 0x08031189 are main tasks
    // only. Code that sorts a state into one group has to test the narrower list first.
    return profile;
}

} // namespace prylfeatures
