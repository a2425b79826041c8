/*
 * Describes the FireRed 1.0 ROM as one constant value, built on the first request and shared by
 * later ones. The local builder fills in each section from literals and calls
 * fireRedFamilyCharacter once for each gender. Sections that don't apply are set to an empty
 * optional or an empty list, as with the intro and the menu guards, so code that reads the profile
 * has to check for a value before using them.
 */
#include "PrylFeatures/profiles/FireRedFamilyArt.hpp"
#include "PrylFeatures/profiles/GameProfile.hpp"

namespace prylfeatures {
namespace {

using namespace profile;

// Both characters use the palette at 0x0835B968 and differ only in gender key and graphics id, 0
// and 7, so a palette change has to be made in both entries. The object event template offset
// 0x8E0 is also written twice, once in .saveBlocks and once as .templates of the legacy repair,
// and the two must stay equal to point at the same data.
GameProfile makeFireRed()
{
    // The window from gRngValue at 0x03005000 is 1076 bytes long and ends at 0x03005434. It takes
    // in the save block pointers, the field camera and the tasks, and reaches just past
    // sIsInSaveFailedScreen at 0x03005430. In .progress, the encrypted quantities lie inside the
    // belongings and end with them: 0x290 + 872 and 0x310 + 744 are both 0x5F8, so one length
    // can't shrink alone. The story flags begin 4 bytes after .flags and cover flags 32 to 2047,
    // so the first badge flag, 0x820 (2080), is not among them.
    return GameProfile {
        .name = "Pokémon FireRed 1.0",
        .sha1 = "41cb23d8dccc8ebd7c649cd8fbb58eeace6e2fdc",
        .features = Features { 0xFF },
        .readAloud = { .layout = "BPRE", .menus = "BPRE" },
        .main = {
            .base = sym("gMain", 0x030030F0),
            .inBattleByte = sym("gMain + 0x439", 0x03003529),
            .overworldCB2 = sym("CB2_Overworld", 0x080565B5),
            .overworldBasicCB2 = sym("CB2_OverworldBasic", 0x080565A9),
        },
        .saveBlocks = {
            .block1 = { BlockLocation::RandomisedPointer {
                sym("gSaveBlock1Ptr", 0x03005008), sym("gSaveBlock1", 0x0202552C), 124 } },
            .block2 = { BlockLocation::RandomisedPointer {
                sym("gSaveBlock2Ptr", 0x0300500C), sym("gSaveBlock2", 0x02024588), 124 } },
            .flags = 0xEE0,
            .objectEventTemplates = 0x8E0,
            .gender = 0x8,
            .region = std::nullopt,
            .trainerId = 0xA,
        },
        .world = {
            .objectEvents = sym("gObjectEvents", 0x02036E38),
            .objectEvent = { .spriteId = 4, .graphicsId = { .offset = 5, .bytes = 1 }, .localId = 8 },
            .playerAvatar = sym("gPlayerAvatar", 0x02037078),
            .mapHeader = sym("gMapHeader", 0x02036DFC),
            .sprites = sym("gSprites", 0x0202063C),
            .tasks = sym("gTasks", 0x03005090),
            .fieldCamera = sym("gFieldCamera", 0x03005050),
            .panH = sym("sHorizontalCameraPan", 0x03000E98),
            .panV = sym("sVerticalCameraPan", 0x03000E9A),
            .spriteCoordOffsetX = sym("gSpriteCoordOffsetX", 0x02021BC8),
            .spriteCoordOffsetY = sym("gSpriteCoordOffsetY", 0x02021BCA),
            .dispcntShadow = sym("sGpuRegBuffer", 0x03000000),
            .paletteFadeActive = sym("gPaletteFade + 7", 0x02037ABF),
            .fieldMessageBox = sym("sMessageBoxType", 0x0203709C),
            .readWindows = {
                { sym("sGpuRegBuffer", 0x03000000), 4096 },
                { sym("gMain", 0x030030F0), 1088 },
                { sym("gRngValue", 0x03005000), 1076 },
                { sym("gMapHeader", 0x02036DFC), 676 },
            },
        },
        .visibility = {
            .battleStartTasks = { sym("Task_BattleStart", 0x0807F621) },
            .hideWhileTaskActive = {},
            .frlg = FRLGScreens {
                .helpVideoState = sym("sVideoState + 21", 0x0203F18D),
                .saveFailedFlag = sym("sIsInSaveFailedScreen", 0x03005430),
                .questLogState = sym("gQuestLogState", 0x0203ADFA),
            },
            .isolatedMaps = {},
        },
        .palette = { PaletteSource::Faded {
            .buffer = sym("gPlttBufferFaded", 0x020375F8),
            .unfaded = sym("gPlttBufferUnfaded", 0x020371F8),
        } },
        .playerArt = {
            .table = { PlayerArt::Table::LiteralPool { sym("GetObjectEventGraphicsInfo + 44", 0x0805F2F4) } },
            .characters = {
                { { .gender = 0, .region = std::nullopt },
                    fireRedFamilyCharacter(0, sym("gObjectEventPal_Player", 0x0835B968)) },
                { { .gender = 1, .region = std::nullopt },
                    fireRedFamilyCharacter(7, sym("gObjectEventPal_Player", 0x0835B968)) },
            },
            .drawsEachCharacter = false,
            .surfBlob = std::nullopt,
            .droughtColors = std::nullopt,
        },
        .motion = { .gaitsPixelsPerSecond = { 60, 120, 240 } },
        .party = {
            .party = sym("gPlayerParty", 0x02024284),
            .count = sym("gPlayerPartyCount", 0x02024029),
            .borrowedPartyMaps = {},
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
            .species = { NameTable::FixedWidth { sym("gSpeciesNames", 0x08245EE0), 11, 412 } },
            .moves = { NameTable::FixedWidth { sym("gMoveNames", 0x08247094), 13, 355 } },
            .items = { NameTable::InStruct { sym("gItems", 0x083DB028), 44, 0, 14, 375 } },
            .natures = std::nullopt,
            .tradeNickname = TradeNickname::speciesNameReadAloud,
        },
        .obedience = { ObedienceRule::BadgeCount { .flag01 = 0x820 } },
        .idle = {
            .lockFieldControls = sym("sLockFieldControls", 0x03000F9C),
            .scriptContextStatus = sym("sGlobalScriptContextStatus", 0x03000EA8),
            .flashRemaining = sym("gFlashNumRemainingBytes", 0x03007428),
            .saveCounter = sym("gSaveCounter", 0x03005390),
            .sectorBuffer = std::nullopt,
        },
        .autoSave = {
            .menuOpen = { AutoSaveLayout::MenuOpen::WindowId { sym("sStartMenuWindowId", 0x0203ABE0) } },
            .cursor = sym("sStartMenuCursorPos", 0x020370F4),
            .count = sym("sNumStartMenuItems", 0x020370F5),
            .order = sym("sStartMenuOrder", 0x020370F6),
            .orderLength = 9,
            .saveAction = 4,
            .neverSelect = {},
            .differentSaveFile = sym("gDifferentSaveFile", 0x02031DB0),
            .saveFileStatus = sym("gSaveFileStatus", 0x030053A0),
            .saveDialog = {
                .startMenuCallback = sym("sStartMenuCallback", 0x020370F0),
                .dialogRunning = sym("StartCB_Save2", 0x0806F5C9),
                .dialogStep = sym("sSaveDialogCB", 0x03000FA4),
                .askSaveAnswer = sym("SaveDialogCB_AskSaveHandleInput", 0x0806F7F9),
                .replaceWarningPrinting = sym("SaveDialogCB_AskReplacePreviousFilePrintYesNoMenu", 0x0806F8C1),
                .overwriteAnswer = sym("SaveDialogCB_AskOverwriteOrReplacePreviousFileHandleInput", 0x0806F8DD),
                .yesNoCursor = sym("sMenu + 2", 0x0203ADE6),
                .messagePrinter = sym("sTextPrinters", 0x02020034),
            },
            .storyFlags = { .offset = 0xEE4, .length = 252 },
            .progress = {
                .pokemonStorage = { BlockLocation::RandomisedPointer {
                    sym("gPokemonStoragePtr", 0x03005010), sym("gPokemonStorage", 0x02029314), 124 } },
                .belongings = { .offset = 0x290, .length = 872 },
                .encryptedQuantities = { .offset = 0x310, .length = 744 },
                .encryptionKey = 0xF20,
                .pokedexFlags = { AutoSaveLayout::PokedexFlags::SaveBlock2 {} },
            },
            .unwatchedFlags = {},
            .menuGuards = std::nullopt,
            .directSave = false,
        },
        .saveFormat = SaveFormat::vanilla,
        .legacyRepair = LegacyRepair { LegacyRepair::FireRedPryl { .templates = 0x8E0, .questLog = 0x1300 } },
        .atlas = { .headerSearch = { 0, 24 }, .layoutTablePool = std::nullopt },
        .intro = std::nullopt,
        .managedIntro = std::nullopt,
        .keyIntroduction = std::nullopt,
    };
}

} // namespace

// The reference stays valid until static objects are destroyed at exit, and each call gives the
// same address, so callers can keep it instead of copying the profile.
const GameProfile& GameProfile::fireRed()
{
    // Built on the first call and not at program start, so it doesn't depend on the order in which
    // files initialise their statics. Simultaneous first calls still run makeFireRed once, because
    // the language guards the initialisation of a local static.
    static const GameProfile profile = makeFireRed();
    // Returned by reference, so the nested lists and tables are not copied on each call.
    return profile;
}

} // namespace prylfeatures
