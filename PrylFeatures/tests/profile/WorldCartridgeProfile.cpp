#include "PrylFeatures/tests/profile/WorldCartridgeProfile.hpp"

#include "Platform/Digest.hpp"
#include "PrylCore/NuzlockeNativeRecords.hpp"
#include "PrylFeatures/nuzlocke/NuzlockeCartridgeStandIn.hpp"
#include "PrylFeatures/nuzlocke/NuzlockeInventory.hpp"
#include "PrylFeatures/nuzlocke/NuzlockeSpeciesRules.hpp"
#include "PrylFeatures/text/GameTextReader.hpp"
#include "PrylRuntime/saves/AddedGameProfiles.hpp"

#include "VeskCore/internal/CartridgeClock.hpp"
#include "VeskCore/internal/Handle.hpp"
#include "VeskCore/policies/IdentityProfiles.hpp"
#include "VeskCore/tests/cartridge/RandomizerTables.hpp"
#include "VeskCore/tests/cartridge/RunRulesSites.hpp"
#include "VeskCore/tests/cartridge/WorldCartridge.hpp"
#include "VeskCore/tests/cartridge/WorldTables.hpp"

namespace worldprofile {
namespace {

namespace game = veskcore::worldcartridge;
namespace tables = veskcore::testcartridge::world;
using prylfeatures::GameProfile;
using namespace prylfeatures::profile;

namespace function = game::function;

// Where a build keeps its party and save counter: its own places, or FireRed's in the nuzlocke game;
// whether a new game's trainer can be imposed, which the nuzlocke game's FireRed callback2 keeps from being
// seen named; and whether its ROM names the items a new game's bag holds.
struct BuildLayout {
    PartyLayout party;
    std::uint32_t saveCounter;
    bool namesItsTrainer;
    bool namesItems;
};
const BuildLayout worldLayout {
    .party = { .party = game::party, .count = game::partyCount, .borrowedPartyMaps = {} },
    .saveCounter = game::saveCounter,
    .namesItsTrainer = true,
    .namesItems = true,
};
const BuildLayout nuzlockeLayout {
    .party = { .party = game::nuzlocke::party, .count = game::nuzlocke::partyCount, .borrowedPartyMaps = {} },
    .saveCounter = game::nuzlocke::saveCounter,
    .namesItsTrainer = false,
    .namesItems = false,
};

// FireRed's description with the cartridge's own addresses: what the cartridge does not have (screens of
// FireRed alone, a warning about replacing another game's save, save errors) is left out.
GameProfile makeProfile(std::string name, std::string sha1, const char* gameCode, const BuildLayout& layout)
{
    GameProfile profile = GameProfile::fireRed();
    profile.name = std::move(name);
    profile.sha1 = std::move(sha1);
    profile.features = Features::all;
    profile.readAloud = { .layout = gameCode, .menus = gameCode };
    profile.main = { .base = game::main,
        .inBattleByte = game::main + 0x439,
        .overworldCB2 = game::overworldCallback,
        .overworldBasicCB2 = game::overworldCallback + 2 };
    profile.saveBlocks.block1
        = { BlockLocation::ConstantPointer { game::saveBlock1Pointer, game::saveBlock1 } };
    profile.saveBlocks.block2
        = { BlockLocation::ConstantPointer { game::saveBlock2Pointer, game::saveBlock2 } };
    // The cartridge keeps no clock: the play time it saves is always zero.
    profile.saveBlocks.playTimeCounted = false;
    profile.world = {
        .objectEvents = game::objectEvents,
        .objectEvent = { .spriteId = 4, .graphicsId = { .offset = 5, .bytes = 1 }, .localId = 8 },
        .playerAvatar = game::playerAvatar,
        .mapHeader = game::mapHeader,
        .sprites = game::sprites,
        .tasks = game::tasks,
        .fieldCamera = game::fieldCamera,
        .panH = game::panH,
        .panV = game::panV,
        .spriteCoordOffsetX = game::fieldCamera + 0x18,
        .spriteCoordOffsetY = game::fieldCamera + 0x1A,
        .dispcntShadow = std::nullopt,
        .paletteFadeActive = game::paletteFadeActive,
        .fieldMessageBox = game::messageBox,
        .readWindows = { { 0x03000000, 0x600 }, { game::main, 0x440 }, { game::objectEvents, 0x300 } },
    };
    // The cartridge has none of FireRed's help video, failed-save screen or quest log; their states stay 0,
    // so a continued game is seen standing in the overworld.
    profile.visibility = {};
    profile.visibility.frlg = FRLGScreens {
        .helpVideoState = game::helpVideoState,
        .saveFailedFlag = game::saveFailedFlag,
        .questLogState = game::questLogState,
    };
    profile.palette
        = { PaletteSource::Faded { .buffer = game::paletteFaded, .unfaded = game::paletteUnfaded } };
    profile.playerArt = {
        .table = { PlayerArt::Table::Direct { tables::graphicsTable } },
        .characters = {
            // Other players are drawn as a person in their name tag's colour.
            { { .gender = 0, .region = std::nullopt },
                { tables::personId, tables::personPalette, PlayerArt::Run::fireRed, tables::walkingFrames,
                    {} } },
            { { .gender = 1, .region = std::nullopt },
                { tables::personId, tables::personPalette, PlayerArt::Run::fireRed, tables::walkingFrames,
                    {} } },
        },
        .drawsEachCharacter = true,
        .surfBlob = std::nullopt,
        .droughtColors = std::nullopt,
    };
    profile.names.species = { NameTable::FixedWidth { game::speciesNames, 11, game::speciesNameCount } };
    profile.names.moves = { NameTable::FixedWidth { game::moveNames, 13, game::moveNameCount } };
    if (layout.namesItems)
        profile.names.items = { NameTable::InStruct { game::itemNames, 44, 0, 14, game::itemNameCount } };
    profile.party = layout.party;
    profile.idle = { .lockFieldControls = game::lockFieldControls,
        .scriptContextStatus = game::scriptContextStatus,
        .flashRemaining = game::flashRemaining,
        .saveCounter = layout.saveCounter,
        .sectorBuffer = std::nullopt };
    auto& menu = profile.autoSave;
    menu.menuOpen = { AutoSaveLayout::MenuOpen::WindowId { game::startMenuWindow } };
    menu.cursor = game::startMenuCursor;
    menu.count = game::startMenuCount;
    menu.order = game::startMenuOrder;
    menu.orderLength = game::menuItems;
    menu.saveAction = game::menuSave;
    menu.differentSaveFile = game::differentSaveFile;
    menu.saveFileStatus = game::saveFileStatus;
    menu.saveDialog = { .startMenuCallback = game::startMenuCallback,
        .dialogRunning = function::saveRunning,
        .dialogStep = game::saveDialogStep,
        .askSaveAnswer = function::askSaveAnswer,
        .replaceWarningPrinting = 0,
        .overwriteAnswer = function::overwriteAnswer,
        .yesNoCursor = game::yesNoCursor,
        .messagePrinter = game::textPrinter };
    menu.menuGuards = AutoSaveLayout::MenuGuards {
        .buildingTask = function::buildStartMenu,
        .inputTask = function::startMenuTask,
        .menuInput = function::menuInput,
        .saveChosen = function::saveChosen,
        .saveStarting = function::saveStarting,
        .savingSteps
        = { function::printSaving, function::doSave, function::printResult, function::returnSuccess },
        .promptSteps = { function::printAskSave, function::askSaveYesNo, function::printAskOverwrite,
            function::overwriteYesNo },
        .resultSteps = { function::printResult, function::returnSuccess },
        .errorSteps = {},
        .noSaveFlag = std::nullopt,
        .noSaveMaps = {},
    };
    menu.progress.pokemonStorage = { BlockLocation::ConstantPointer { game::storagePointer, game::storage } };
    profile.legacyRepair.reset();
    profile.atlas = { .headerSearch = { 0, 2 }, .layoutTablePool = std::nullopt };
    // Its own introduction: R ends it as FireRed's new game does, and the game names its trainer.
    if (layout.namesItsTrainer)
        profile.keyIntroduction = KeyIntroduction { .waiting = game::newGameCallback,
            .key = prylcore::GBAKeys::r,
            .settingUp = { game::namingCallback, game::newGameSetupCallback },
            .partyCount = 2 };
    return profile;
}

// Where the new game stores its trainer id, for the trainer identity a first visit imposes; the store
// routine's code is read from the image itself.
veskcore::IdentityProfile identityProfileOf(const std::vector<std::uint8_t>& rom)
{
    veskcore::IdentityProfile identity { platform::sha1(rom), game::trainerIdStore, game::trainerIdCallSite,
        game::saveBlock2Pointer, game::saveBlock2, game::main + 4, game::newGameSetupCallback,
        game::differentSaveFile, game::saveFileStatus, std::array<std::uint8_t, 16> {} };
    std::copy_n(rom.begin() + (game::trainerIdStore - veskcore::romBase), veskcore::storeRoutineLength,
        identity.storeRoutineCode->begin());
    return identity;
}

// Where the cartridge keeps its message buffer, printers, map sections and start menu; what it lacks stays 0.
prylfeatures::GameTextLayout textLayout()
{
    return { .stringVar4 = game::stringVar4,
        .stringVar4Size = 256,
        .textPrinters = game::textPrinter,
        .textPrintersTable = game::textPrinter,
        .mapHeader = game::mapHeader,
        .mapNames = game::mapSectionNames,
        .firstMapsec = 1,
        .mapsecCount = std::int64_t(game::mapSections.size()),
        .mapNameStride = 4,
        .mapNameOffset = 0 };
}

prylfeatures::MenuLayout menuLayout()
{
    return { .gMain = game::main,
        .cbOverworld = game::overworldCallback & ~1U,
        .startMenuWindowId = game::startMenuWindow,
        .startMenuCursorPos = game::startMenuCursor,
        .startMenuCount = game::startMenuCount,
        .startMenuOrder = game::startMenuOrder,
        .startMenuActions = game::startMenuActions,
        .speciesNames = game::speciesNames,
        .startMenuActionCount = game::menuItems };
}

// Added before any reader builds the layout tables, which happens only once tests run.
[[maybe_unused]] const bool textLayoutsAdded = [] {
    for (const char* gameCode : { game::gameCode, game::secondregion::gameCode, game::nuzlocke::gameCode })
        prylfeatures::GameTextReader::addLayouts(gameCode, textLayout(), menuLayout());
    return true;
}();

prylruntime::AddedGameProfile saveEntry(
    const std::vector<std::uint8_t>& rom, const std::string& name, std::uint32_t saveCounter)
{
    // Its sections are FireRed's.
    prylruntime::GameSaveProfile save(prylruntime::GameSaveProfile::identify(rom), name,
        prylruntime::GameSaveProfile::fireRed10().payloadLengths(),
        static_cast<int>(GameProfile::fireRed().saveFormat.trainerIdOffset));
    // No script saves the game: only the start menu's dialog does.
    prylruntime::SaveCompletionSymbols completion { .tasks = game::tasks,
        .scriptTask = 0,
        .inputTask = function::startMenuTask,
        .menuCallback = game::startMenuCallback,
        .running = function::saveRunning,
        .step = game::saveDialogStep,
        .counter = saveCounter,
        .savingMessage = function::printSaving,
        .doSave = function::doSave,
        .attemptStatus = game::saveAttemptStatus,
        .damage = game::damagedSectors,
        .block2Pointer = game::saveBlock2Pointer,
        .block2Base = game::saveBlock2,
        .prompts = { function::printAskSave, function::askSaveYesNo, function::askSaveAnswer,
            function::printAskOverwrite, function::overwriteYesNo, function::overwriteAnswer,
            function::printSaving },
        .successes = { function::printResult, function::returnSuccess } };
    return { std::move(save), std::move(completion), game::savedPartyCountOffset };
}

struct Entry {
    std::vector<std::uint8_t> rom;
    prylruntime::AddedGameProfile save;
    GameProfile profile;
};

// Which builds carry a clock chip: those that draw a new game's partners, partly from its date and time.
enum class Clock { chip, none };

Entry registered(const char* imagePath, const std::string& name, const char* gameCode,
    const BuildLayout& layout = worldLayout, Clock clock = Clock::chip)
{
    auto rom = veskcore::testcartridge::readImage(imagePath);
    if (clock == Clock::chip)
        veskcore::addCartridgeClock(platform::sha1(rom));
    if (layout.namesItsTrainer)
        veskcore::addIdentityProfile(identityProfileOf(rom));
    auto save = saveEntry(rom, name, layout.saveCounter);
    Entry made { rom, save, makeProfile(name, save.save.romSHA1(), gameCode, layout) };
    prylruntime::addGameProfile(made.save);
    GameProfile::add(made.profile);
    return made;
}

const Entry& entry()
{
    static const Entry world = registered(game::imagePath, "World test cartridge", game::gameCode);
    return world;
}

const Entry& secondRegionEntry()
{
    static const Entry world = registered(VESK_WORLD_CARTRIDGE_SECOND_REGION_PATH,
        "World test cartridge, second region", game::secondregion::gameCode);
    return world;
}

// The nuzlocke game is also known to the randomizer, to the run rules as a FireRed-like game with the sites
// of RunRulesSites.inc, and to the nuzlocke rules by its species tables: its species n is national number n,
// and three lines of three evolve.
const Entry& nuzlockeEntry()
{
    static const Entry world = [] {
        Entry made = registered(VESK_WORLD_CARTRIDGE_NUZLOCKE_PATH, "World test cartridge, nuzlocke",
            game::nuzlocke::gameCode, nuzlockeLayout, Clock::none);
        namespace cartridge = veskcore::testcartridge;
        veskcore::addRandomizerProfile(cartridge::randomProfileOf(platform::sha1(made.rom)));
        veskcore::addRunRulesRow(cartridge::runRulesRowOf(made.rom));
        prylfeatures::standInNuzlockeCartridge(made.save.save.romSHA1(),
            { .national = cartridge::speciesToNationalOffset,
                .evolutions = cartridge::evolutionsOffset,
                .families = 386 - 6 });
        return made;
    }();
    return world;
}

} // namespace

const std::vector<std::uint8_t>& cartridgeROM()
{
    return entry().rom;
}

const std::string& romSHA1()
{
    return entry().save.save.romSHA1();
}

const GameProfile& gameProfile()
{
    return entry().profile;
}

const prylruntime::GameSaveProfile& saveProfile()
{
    return entry().save.save;
}

prylfeatures::GameTradeSession tradeSession()
{
    const Entry& registered = entry();
    return prylfeatures::GameTradeSession(
        registered.profile, prylfeatures::GameTradeSession::names(registered.rom, registered.profile));
}

namespace secondregion {

const std::vector<std::uint8_t>& cartridgeROM()
{
    return secondRegionEntry().rom;
}

const std::string& romSHA1()
{
    return secondRegionEntry().save.save.romSHA1();
}

const GameProfile& gameProfile()
{
    return secondRegionEntry().profile;
}

} // namespace secondregion

namespace nuzlocke {

const std::vector<std::uint8_t>& cartridgeROM()
{
    return nuzlockeEntry().rom;
}

const std::string& romSHA1()
{
    return nuzlockeEntry().save.save.romSHA1();
}

const GameProfile& gameProfile()
{
    return nuzlockeEntry().profile;
}

const prylruntime::GameSaveProfile& saveProfile()
{
    return nuzlockeEntry().save.save;
}

std::set<std::int64_t> savedCaughtLines(
    const std::string& rom, std::uint32_t counter, const std::vector<std::uint8_t>& image)
{
    if (rom != romSHA1())
        return {};
    static const auto rules
        = prylfeatures::NuzlockeSpeciesRules::make(prylcore::CartridgeImage(cartridgeROM()));
    prylcore::NuzlockeNativeRecoveredSave save;
    save.image = image;
    save.nativeGeneration = 1;
    save.eventSequence = 1;
    save.saveCounter = counter;
    save.originalPokemon.resize(prylcore::NuzlockeNativeEvent::partyRecordBytes);
    save.deliveredPokemon.resize(prylcore::NuzlockeNativeEvent::partyRecordBytes);
    return prylfeatures::NuzlockeInventory::caughtLines(save, rules, false);
}

} // namespace nuzlocke

} // namespace worldprofile
