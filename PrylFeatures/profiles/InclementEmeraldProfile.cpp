/*
 * Builds the complete description of one ROM hack as a single GameProfile value and hands it out
 * by reference. The constants come from InclementEmeraldAddresses; small set helpers and the
 * speech task table shape them, and makeInclementEmerald assembles the result on the first call of
 * the accessor at the end. Code addresses that the game keeps as function pointers go through
 * thumb(), while data addresses and save block offsets go in as they are. Nothing here reads the
 * game's memory: the profile only says where values sit and which callback, task or map stands for
 * which state.
 */
#include "PrylFeatures/profiles/EmeraldFamilyArt.hpp"
#include "PrylFeatures/profiles/GameProfile.hpp"
#include "PrylFeatures/profiles/InclementEmeraldAddresses.hpp"

#include <initializer_list>

namespace prylfeatures {
namespace {

using namespace profile;
using A = InclementEmeraldAddresses;

// The routine is kept with the Thumb bit clear, and speechTaskRoutines sets the bit when the row
// goes into a set. A row's own value therefore does not equal the pointer found in a running task.
struct SpeechTask {
    Address routine;
    // The task prints dialogue.
    bool dialogue;
};

// The dialogue column is set row by row and does not follow from the names: ShrinkPlayer is true
// while ReadTheDocs is false. Of the 40 rows 14 are true. Row order has no effect, since the
// results land in sorted sets. ChooseGender, ProcessYesNoMenu, ChooseDifficulty and
// ChooseLevelCaps are also named one by one in managedIntro, so replacing one of these rows means
// changing it there too.
constexpr SpeechTask speechTasks[] = {
    { A::Task_NewGameBirchSpeech_AndYouAre, true },
    { A::Task_NewGameBirchSpeech_AreYouReady, false },
    { A::Task_NewGameBirchSpeech_BoyOrGirl, false },
    { A::Task_NewGameBirchSpeech_ChooseDifficulty, false },
    { A::Task_NewGameBirchSpeech_ChooseGender, false },
    { A::Task_NewGameBirchSpeech_ChooseLevelCaps, false },
    { A::Task_NewGameBirchSpeech_Cleanup, false },
    { A::Task_NewGameBirchSpeech_CreateYesNo, true },
    { A::Task_NewGameBirchSpeech_DifficultyDesc, false },
    { A::Task_NewGameBirchSpeech_FadePlayerToWhite, false },
    { A::Task_NewGameBirchSpeech_HackIntro, true },
    { A::Task_NewGameBirchSpeech_Init, false },
    { A::Task_NewGameBirchSpeech_LevelCapSelect, true },
    { A::Task_NewGameBirchSpeech_LevelCapsDesc, false },
    { A::Task_NewGameBirchSpeech_MainSpeech, true },
    { A::Task_NewGameBirchSpeech_ProcessYesNoMenu, false },
    { A::Task_NewGameBirchSpeech_ReadTheDocs, false },
    { A::Task_NewGameBirchSpeech_ReshowBirchLotad, false },
    { A::Task_NewGameBirchSpeech_ReturnFromNamingScreenShowTextbox, false },
    { A::Task_NewGameBirchSpeech_ShrinkPlayer, true },
    { A::Task_NewGameBirchSpeech_SlideInNewGenderSprite, false },
    { A::Task_NewGameBirchSpeech_SlideOutOldGenderSprite, false },
    { A::Task_NewGameBirchSpeech_SlidePlatformAway, false },
    { A::Task_NewGameBirchSpeech_SlidePlatformAway2, false },
    { A::Task_NewGameBirchSpeech_SoItsPlayerName, false },
    { A::Task_NewGameBirchSpeech_StartBirchLotadPlatformFade, true },
    { A::Task_NewGameBirchSpeech_StartNamingScreen, false },
    { A::Task_NewGameBirchSpeech_StartPlayerFadeIn, false },
    { A::Task_NewGameBirchSpeech_ThisIsAPokemon, true },
    { A::Task_NewGameBirchSpeech_WaitForPlayerFadeIn, false },
    { A::Task_NewGameBirchSpeech_WaitForPlayerShrink, false },
    { A::Task_NewGameBirchSpeech_WaitForSpriteFadeInAndTextPrinter, true },
    { A::Task_NewGameBirchSpeech_WaitForSpriteFadeInWelcome, false },
    { A::Task_NewGameBirchSpeech_WaitForWhatsYourNameToPrint, true },
    { A::Task_NewGameBirchSpeech_WaitPressBeforeNameChoice, true },
    { A::Task_NewGameBirchSpeech_WaitToShowBirch, false },
    { A::Task_NewGameBirchSpeech_WaitToShowDifficultyMenu, true },
    { A::Task_NewGameBirchSpeech_WaitToShowGenderMenu, true },
    { A::Task_NewGameBirchSpeech_WaitToShowLevelCapMenu, true },
    { A::Task_NewGameBirchSpeech_WhatsYourName, false },
};

// Map keys of the hack's map group 27.
std::set<MapKey> special(std::initializer_list<std::int64_t> numbers)
{
    // Being a set, it ignores the order of the numbers and keeps a repeated number once; an empty
    // list gives an empty set.
    std::set<MapKey> keys;
    // special({ 15, 26 }) yields the keys 27/15 and 27/26. Maps of other groups cannot be made
    // here and are brought in through joined.
    for (const auto num : numbers)
        keys.insert({ .group = 27, .num = num });
    return keys;
}

// The first set is taken by value, so the merge works on its own copy and a caller's set stays as
// it was. This serves lists that mix map groups: joined({ { 26, 60 } }, special({ 15, 26 })) gives
// 26/60, 27/15 and 27/26.
std::set<MapKey> joined(std::set<MapKey> keys, const std::set<MapKey>& more)
{
    // A key present in both sets is skipped without an error and stays in once.
    keys.insert(more.begin(), more.end());
    // Returning a by-value parameter moves it, so the merged set is not copied again.
    return keys;
}

// Called twice for managedIntro, with false for mainTasks and with true for dialogueTasks. Both
// sets come from the same table, so dialogueTasks is always a subset of mainTasks, and a new row
// reaches the right sets without further edits.
std::set<Address> speechTaskRoutines(bool dialogueOnly)
{
    std::set<Address> routines;
    for (const auto& task : speechTasks) {
        // A row passes if it prints dialogue or if the caller wants the whole table: BoyOrGirl,
        // flagged false, is dropped when dialogueOnly is true and kept when it is false. thumb()
        // then turns its 0x08030DC0 into 0x08030DC1.
        if (task.dialogue || !dialogueOnly)
            routines.insert(thumb(task.routine));
    }
    return routines;
}

// The map lists below overlap but are separate: each map in noSaveMaps is also in
// borrowedPartyMaps, while isolatedMaps has maps 61 to 65 and 88 of group 27, which
// borrowedPartyMaps lacks. A map added to one list is not carried into the others. The read
// windows each span several fields: 92 bytes from gSaveBlock1Ptr end at 0x03004BC8, which takes in
// gSaveBlock2Ptr, gPokemonStoragePtr and gFieldCamera but not gMenuCallback at 0x03004BD4.
GameProfile makeInclementEmerald()
{
    // The trade limits are { 1, 1214 } with the end left out, so ids 1 to 1213 qualify and id 0
    // does not. A count of 1 would leave the range empty, and a count of 0 would put its end
    // before its start, which this stops at build time.
    static_assert(A::numSpecies >= 1, "the trade species range 1..<numSpecies needs at least one species");
    // Designated initialisers must follow the order in which GameProfile declares its fields:
    // moving an entry breaks the build, while leaving one out can compile and give that field its
    // default. Story flags start 4 bytes into the flags and run for 264 bytes, so they cover flags
    // 32 to 2143, and flagBadge01, 2151, lies past their end. The belongings and the encrypted
    // quantities both end at 0xF1C (0x490 + 2700 and 0x510 + 2572), so the encrypted part is the
    // tail of the belongings; keep the two ranges in step.
    return GameProfile {
        .name = "Pokémon Inclement Emerald",
        .sha1 = std::string(A::sha1),
        .features = Features::all,
        .readAloud = { .layout = "BPEE-inclement", .menus = "BPEE-inclement" },
        .main = {
            .base = A::gMain,
            .inBattleByte = addressPlus(A::gMain, A::mainInBattleByte),
            .overworldCB2 = thumb(A::CB2_Overworld),
            .overworldBasicCB2 = thumb(A::CB2_OverworldBasic),
        },
        .saveBlocks = {
            .block1 = { BlockLocation::RandomisedPointer { A::gSaveBlock1Ptr, A::gSaveblock1, 124 } },
            .block2 = { BlockLocation::RandomisedPointer { A::gSaveBlock2Ptr, A::gSaveblock2, 124 } },
            .flags = A::sb1Flags,
            .objectEventTemplates = A::sb1ObjectEventTemplates,
            .gender = A::sb2Gender,
            .region = std::nullopt,
            .trainerId = A::sb2TrainerId,
        },
        .world = {
            .objectEvents = A::gObjectEvents,
            .objectEvent = { .spriteId = 35, .graphicsId = { .offset = 4, .bytes = 2 }, .localId = 8 },
            .playerAvatar = A::gPlayerAvatar,
            .mapHeader = A::gMapHeader,
            .sprites = A::gSprites,
            .tasks = A::gTasks,
            .fieldCamera = A::gFieldCamera,
            .panH = A::sHorizontalCameraPan,
            .panV = A::sVerticalCameraPan,
            .spriteCoordOffsetX = A::gSpriteCoordOffsetX,
            .spriteCoordOffsetY = A::gSpriteCoordOffsetY,
            .dispcntShadow = A::sGpuRegBuffer,
            .paletteFadeActive = addressPlus(A::gPaletteFade, 7),
            .fieldMessageBox = A::sFieldMessageBoxMode,
            .readWindows = {
                { A::sGpuRegBuffer, 1816 },
                { A::gMain, 1084 },
                { A::gSaveBlock1Ptr, 92 },
                { A::gMapHeader, 680 },
            },
        },
        .visibility = {
            .battleStartTasks = { thumb(A::Task_BattleStart) },
            .hideWhileTaskActive = { thumb(A::Task_HandlePorthole) },
            .frlg = std::nullopt,
            .isolatedMaps = special({ 15, 26, 27, 35, 36, 37, 38, 39, 61, 62, 63, 64, 65, 88 }),
        },
        .palette = { PaletteSource::Hardware { .faded = A::gPlttBufferFaded, .unfaded = A::gPlttBufferUnfaded } },
        .playerArt = emeraldFamilyArt({
            .table = { PlayerArt::Table::LiteralPool { A::GetObjectEventGraphicsInfo_pool } },
            .brendanPalette = A::gObjectEventPal_Brendan,
            .mayPalette = A::gObjectEventPal_May,
            .underwaterPalette = A::gObjectEventPal_PlayerUnderwater,
            .surfBlob = A::gFieldEffectObjectTemplate_SurfBlob,
            .droughtColors = A::sDroughtWeatherColors,
        }),
        .motion = { .gaitsPixelsPerSecond = { 60, 120, 160, 240 } },
        .party = {
            .party = A::gPlayerParty,
            .count = A::gPlayerPartyCount,
            .borrowedPartyMaps = joined(
                { { 5, 1 }, { 5, 2 }, { 5, 3 }, { 6, 0 }, { 6, 1 }, { 6, 2 }, { 9, 2 }, { 9, 3 }, { 9, 4 }, { 14, 10 },
                    { 15, 13 }, { 15, 14 }, { 26, 24 }, { 26, 25 }, { 26, 26 }, { 26, 27 }, { 26, 60 } },
                special({ 5, 6, 7, 8, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35,
                    36, 37, 38, 39 })),
        },
        .mon = { MonCodec::Gen3 {
            .limits = {
                .tradeSpecies = { 1, A::numSpecies },
                .wireSpecies = { 1, 1500 },
                .wireItems = { 0, 1000 },
                .wireMoves = { 1, 1000 },
            },
            .origins = OriginsLayout::expansion2022,
        } },
        .names = {
            .species = { NameTable::FixedWidth { A::gSpeciesNames, A::speciesNameStride, A::numSpecies } },
            .moves = { NameTable::FixedWidth { A::gMoveNames, A::moveNameStride, A::moveCount } },
            .items = { NameTable::InStruct { A::gItems, A::itemStride, 0, A::itemNameLength, A::itemCount } },
            .natures = std::nullopt,
            .tradeNickname = TradeNickname::speciesNameBytes,
        },
        .obedience = { ObedienceRule::BadgeFlags { .flag01 = A::flagBadge01 } },
        .idle = {
            .lockFieldControls = A::sScriptContext2Enabled,
            .scriptContextStatus = A::sScriptContext1Status,
            .flashRemaining = A::gFlashNumRemainingBytes,
            .saveCounter = A::gSaveCounter,
            .sectorBuffer = A::gSaveDataBuffer,
        },
        .autoSave = {
            .menuOpen = { AutoSaveLayout::MenuOpen::WindowId { A::sStartMenuWindowId } },
            .cursor = A::sStartMenuCursorPos,
            .count = A::sNumStartMenuActions,
            .order = A::sCurrentStartMenuActions,
            .orderLength = 9,
            .saveAction = 5,
            .neverSelect = { 10 },
            .differentSaveFile = A::gDifferentSaveFile,
            .saveFileStatus = A::gSaveFileStatus,
            .saveDialog = {
                .startMenuCallback = A::gMenuCallback,
                .dialogRunning = thumb(A::SaveCallback),
                .dialogStep = A::sSaveDialogCallback,
                .askSaveAnswer = thumb(A::SaveConfirmInputCallback),
                .replaceWarningPrinting = thumb(A::SaveConfirmOverwriteDefaultNoCallback),
                .overwriteAnswer = thumb(A::SaveOverwriteInputCallback),
                .yesNoCursor = addressPlus(A::sMenu, 2),
                .messagePrinter = A::gTextPrinters,
            },
            .storyFlags = { .offset = addressPlus(A::sb1Flags, 4), .length = 264 },
            .progress = {
                .pokemonStorage = { BlockLocation::RandomisedPointer { A::gPokemonStoragePtr, A::gPokemonStorage, 124 } },
                .belongings = { .offset = 0x490, .length = 2700 },
                .encryptedQuantities = { .offset = 0x510, .length = 2572 },
                .encryptionKey = A::sb2EncryptionKey,
                .pokedexFlags = { AutoSaveLayout::PokedexFlags::SaveBlock1 {
                    .seen = A::sb1DexSeen, .caught = A::sb1DexCaught, .length = A::dexFlagBytes } },
            },
            .unwatchedFlags = { { 99, 103 }, { 134, 134 }, { 173, 187 }, { 194, 198 }, { 334, 334 }, { 703, 716 },
                { 832, 832 }, { 864, 865 }, { 873, 873 }, { 962, 962 }, { 993, 993 } },
            .menuGuards = AutoSaveLayout::MenuGuards {
                .buildingTask = thumb(A::StartMenuTask),
                .inputTask = thumb(A::Task_ShowStartMenu),
                .menuInput = thumb(A::HandleStartMenuInput),
                .saveChosen = thumb(A::StartMenuSaveCallback),
                .saveStarting = thumb(A::SaveStartCallback),
                .savingSteps = {
                    thumb(A::SaveSavingMessageCallback),
                    thumb(A::SaveDoSaveCallback),
                    thumb(A::SaveSuccessCallback),
                    thumb(A::SaveReturnSuccessCallback),
                    thumb(A::SaveErrorCallback),
                    thumb(A::SaveReturnErrorCallback),
                },
                .promptSteps = {
                    thumb(A::SaveConfirmSaveCallback),
                    thumb(A::SaveYesNoCallback),
                    thumb(A::SaveFileExistsCallback),
                    thumb(A::SaveConfirmOverwriteCallback),
                },
                .resultSteps = { thumb(A::SaveSuccessCallback), thumb(A::SaveReturnSuccessCallback) },
                .errorSteps = { thumb(A::SaveErrorCallback), thumb(A::SaveReturnErrorCallback) },
                .noSaveFlag = A::flagSysSafariMode,
                .noSaveMaps = joined({ { 26, 60 } }, special({ 15, 26, 27, 36, 37, 39 })),
            },
            .directSave = true,
        },
        .saveFormat = SaveFormat::vanilla,
        .legacyRepair = std::nullopt,
        .atlas = { .headerSearch = { 4, 24 }, .layoutTablePool = std::nullopt },
        .intro = IntroSymbols {
            .boot = {
                thumb(A::CB2_InitTitleScreen),
                thumb(A::MainCB2_Intro),
                thumb(A::MainCB2_EndIntro),
                thumb(A::CB2_InitCopyrightScreenAfterBootup),
                thumb(A::CB2_InitCopyrightScreenAfterTitleScreen),
            },
            .title = thumb(A::MainCB2),
            .titlePhases = {
                thumb(A::Task_TitleScreenPhase1),
                thumb(A::Task_TitleScreenPhase2),
                thumb(A::Task_TitleScreenPhase3),
            },
            .leavingTitle = thumb(A::CB2_GoToMainMenu),
            .menuInit = { thumb(A::CB2_InitMainMenu), thumb(A::CB2_ReinitMainMenu) },
            .menu = thumb(A::CB2_MainMenu),
            .newGame = thumb(A::Task_NewGameBirchSpeech_Init),
            .menuTasks = {
                thumb(A::Task_MainMenuCheckSaveFile),
                thumb(A::Task_MainMenuCheckBattery),
                thumb(A::Task_DisplayMainMenu),
                thumb(A::Task_HighlightSelectedMainMenuItem),
                thumb(A::Task_HandleMainMenuInput),
                thumb(A::Task_HandleMainMenuAPressed),
            },
            .continueLoading = {
                thumb(A::CB2_LoadMap),
                thumb(A::CB2_LoadMap2),
                thumb(A::CB2_ReturnToField),
                thumb(A::CB2_ReturnToFieldLocal),
                thumb(A::CB2_ContinueSavedGame),
            },
            .overworldCB1 = thumb(A::CB1_Overworld),
        },
        .managedIntro = ManagedIntro {
            .namingLoad = thumb(A::CB2_LoadNamingScreen),
            .naming = thumb(A::CB2_NamingScreen),
            .namingOwner = A::sNamingScreen,
            .namingInputTask = thumb(A::Task_HandleInput),
            .namingReturn = thumb(A::CB2_NewGameBirchSpeech_ReturnFromNamingScreen),
            .mainMenu = thumb(A::CB2_MainMenu),
            .newGame = thumb(A::CB2_NewGame),
            .menu = A::sMenu,
            .genderTask = thumb(A::Task_NewGameBirchSpeech_ChooseGender),
            .nameYesNoTask = thumb(A::Task_NewGameBirchSpeech_ProcessYesNoMenu),
            .yesNoTypeIndex = 12,
            .choiceMenus = {
                { thumb(A::Task_NewGameBirchSpeech_ChooseDifficulty), { .target = 1, .maximum = 2 } },
                { thumb(A::Task_NewGameBirchSpeech_ChooseLevelCaps), { .target = 0, .maximum = 2 } },
            },
            .settings = { {
                .offset = A::sb2GameDifficulty,
                .mask = static_cast<std::uint8_t>(A::gameDifficultyMask),
                .value = static_cast<std::uint8_t>(A::gameDifficultyHard),
            } },
            .mainTasks = speechTaskRoutines(false),
            .dialogueTasks = speechTaskRoutines(true),
        },
        .keyIntroduction = std::nullopt,
    };
}

} // namespace

// The only way from outside to the builder in the unnamed namespace. Each call returns a reference
// to the same constant object, which the caller does not own.
const GameProfile& GameProfile::inclementEmerald()
{
    // Built on the first call and not at program start, so other static objects can ask for it
    // while they are being set up. If threads arrive together, one builds and the others wait; if
    // building throws, the next call tries again.
    static const GameProfile profile = makeInclementEmerald();
    // The reference stays valid until static objects are destroyed at program exit, so callers may
    // keep it without copying the profile.
    return profile;
}

} // namespace prylfeatures
