/*
 * Turns an address table type into a full GameProfile. The template reads the static members of
 * its type argument and takes from the traits what the table doesn't supply: the name, the reader
 * key, the drawing flag and the upper bound for moves. Function addresses go through thumb and
 * fields inside a larger structure through addressPlus, while the remaining addresses are used as
 * the table gives them. Values written as literals here are shared by each rebuild that uses the
 * template, so changing one changes all of those profiles.
 */
#pragma once

#include "PrylFeatures/profiles/FireRedFamilyArt.hpp"
#include "PrylFeatures/profiles/GameProfile.hpp"

#include <stdexcept>
#include <string>

namespace prylfeatures::profile {

// What sets one FireRed-based decompilation rebuild apart beyond its address table.
struct FireRedRebuildTraits {
    // Stays an empty string unless the caller sets it, and the profile then carries that empty
    // name.
    std::string name;
    // The game text reader's key for both the layout and the menus.
    std::string readAloudKey;
    // Whichever value is chosen, both characters are listed, under gender 0 and 1, with their own
    // graphics id and palette from the table.
    bool drawsEachCharacter = false;
    // Upper end of the wireMoves range, whose lower end is fixed at 1. The caller has to set it:
    // the default 0 would give { 1, 0 }, with the upper end below the lower one.
    std::int64_t wireMovesUpperBound = 0;
};

// The profile of a FireRed-based rebuild, built from its address table (`RadicalRedAddresses`,
// `ReduxAddresses`): FireRed's live memory layout with constant save-block pointers, hardware palette
// tinting, plaintext records, the direct save path and the game's own following Pokémon.
template <class Addresses> GameProfile fireRedRebuildProfile(const FireRedRebuildTraits& traits)
{
    using A = Addresses;
    // The range leaves out its upper end, so a table with numSpecies 412 allows species 1 to 411.
    // A value of 1 gives an empty but well-formed range and compiles; 0 would give { 1, 0 } and
    // stops the build here instead of failing at run time.
    static_assert(A::numSpecies >= 1, "the trade species range 1..<numSpecies needs at least one species");
    // Some literals assume FireRed's spacing, so a new table has to fit them. The gMain window is
    // 1088 bytes long, so mainInBattleByte must be below 1088 to fall inside it; FireRed's 0x439
    // is 1081. The window from gRngValue must likewise reach the fields that follow it. The story
    // flags sit at a fixed 0xEE4 while .flags comes from sb1Flags, so they start at flag 32 only
    // if sb1Flags is 0xEE0. The species count serves both the trade range and the name table,
    // which keeps tradable species within the named ones.
    return GameProfile {
        .name = traits.name,
        .sha1 = std::string(A::sha1),
        .features = Features::all | Features::nativeFollower,
        .readAloud = { .layout = traits.readAloudKey, .menus = traits.readAloudKey },
        .main = {
            .base = A::gMain,
            .inBattleByte = addressPlus(A::gMain, A::mainInBattleByte),
            .overworldCB2 = thumb(A::CB2_Overworld),
            .overworldBasicCB2 = thumb(A::CB2_OverworldBasic),
        },
        .saveBlocks = {
            .block1 = { BlockLocation::ConstantPointer { A::gSaveBlock1Ptr, A::gSaveBlock1 } },
            .block2 = { BlockLocation::ConstantPointer { A::gSaveBlock2Ptr, A::gSaveBlock2 } },
            .flags = A::sb1Flags,
            .objectEventTemplates = A::sb1ObjectEventTemplates,
            .gender = A::sb2Gender,
            .region = std::nullopt,
            .trainerId = A::sb2TrainerId,
        },
        .world = {
            .objectEvents = A::gObjectEvents,
            .objectEvent = { .spriteId = 4, .graphicsId = { .offset = 5, .bytes = 1 }, .localId = 8 },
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
            .fieldMessageBox = A::sMessageBoxType,
            .readWindows = {
                { A::sGpuRegBuffer, 4096 },
                { A::gMain, 1088 },
                { A::gRngValue, 1076 },
                { A::gMapHeader, 676 },
            },
        },
        .visibility = {
            .battleStartTasks = { thumb(A::Task_BattleStart) },
            .hideWhileTaskActive = {},
            .frlg = FRLGScreens {
                .helpVideoState = addressPlus(A::sVideoState, 0x15),
                .saveFailedFlag = A::sIsInSaveFailedScreen,
                .questLogState = A::gQuestLogState,
            },
            .isolatedMaps = {},
        },
        .palette = { PaletteSource::Hardware { .faded = A::gPlttBufferFaded, .unfaded = A::gPlttBufferUnfaded } },
        .playerArt = {
            .table = { PlayerArt::Table::LiteralPool { A::GetObjectEventGraphicsInfo_pool } },
            .characters = {
                { { .gender = 0, .region = std::nullopt },
                    fireRedFamilyCharacter(A::gfxMale, A::gObjectEventPal_Player_male) },
                { { .gender = 1, .region = std::nullopt },
                    fireRedFamilyCharacter(A::gfxFemale, A::gObjectEventPal_Player_female) },
            },
            .drawsEachCharacter = traits.drawsEachCharacter,
            .surfBlob = std::nullopt,
            .droughtColors = std::nullopt,
        },
        .motion = { .gaitsPixelsPerSecond = { 60, 120, 240 } },
        .party = { .party = A::gPlayerParty, .count = A::gPlayerPartyCount, .borrowedPartyMaps = {} },
        .mon = { MonCodec::Gen3Plaintext { .limits = {
                     .tradeSpecies = { 1, A::numSpecies },
                     .wireSpecies = { 1, 1500 },
                     .wireItems = { 0, 1000 },
                     .wireMoves = { 1, traits.wireMovesUpperBound },
                 } } },
        .names = {
            .species = { NameTable::FixedWidth { A::gSpeciesNames, A::speciesNameStride, A::numSpecies } },
            .moves = { NameTable::FixedWidth { A::gMoveNames, A::moveNameStride, A::moveCount } },
            .items = { NameTable::InStruct { A::gItems, A::itemStride, 0, A::itemNameLength, A::itemCount } },
            .natures = std::nullopt,
            .tradeNickname = TradeNickname::speciesNameReadAloud,
        },
        .obedience = { ObedienceRule::BadgeCount { .flag01 = 2080 } },
        .idle = {
            .lockFieldControls = A::sLockFieldControls,
            .scriptContextStatus = A::sGlobalScriptContextStatus,
            .flashRemaining = A::gFlashNumRemainingBytes,
            .saveCounter = A::gSaveCounter,
            .sectorBuffer = std::nullopt,
        },
        .autoSave = {
            .menuOpen = { AutoSaveLayout::MenuOpen::WindowId { A::sStartMenuWindowId } },
            .cursor = A::sStartMenuCursorPos,
            .count = A::sNumStartMenuItems,
            .order = A::sStartMenuOrder,
            .orderLength = 9,
            .saveAction = 4,
            .neverSelect = {},
            .differentSaveFile = A::gDifferentSaveFile,
            .saveFileStatus = A::gSaveFileStatus,
            .saveDialog = {
                .startMenuCallback = A::sStartMenuCallback,
                .dialogRunning = thumb(A::StartCB_Save2),
                .dialogStep = A::sSaveDialogCB,
                .askSaveAnswer = thumb(A::SaveDialogCB_AskSaveHandleInput),
                .replaceWarningPrinting = thumb(A::SaveDialogCB_AskReplacePreviousFilePrintYesNoMenu),
                .overwriteAnswer = thumb(A::SaveDialogCB_AskOverwriteOrReplacePreviousFileHandleInput),
                .yesNoCursor = addressPlus(A::sMenu, 2),
                .messagePrinter = A::sTextPrinters,
            },
            .storyFlags = { .offset = 0xEE4, .length = 252 },
            .progress = {
                .pokemonStorage = { BlockLocation::ConstantPointer { A::gPokemonStoragePtr, A::gPokemonStorage } },
                .belongings = { .offset = 0x290, .length = 872 },
                .encryptedQuantities = { .offset = 0x310, .length = 744 },
                .encryptionKey = A::sb2EncryptionKey,
                .pokedexFlags = { AutoSaveLayout::PokedexFlags::SaveBlock2 {} },
            },
            .unwatchedFlags = {},
            .menuGuards = std::nullopt,
            .directSave = true,
        },
        .saveFormat = SaveFormat::vanilla,
        .legacyRepair = std::nullopt,
        .atlas = { .headerSearch = { 0, 24 }, .layoutTablePool = std::nullopt },
        .intro = std::nullopt,
        .managedIntro = std::nullopt,
    };
}

} // namespace prylfeatures::profile
