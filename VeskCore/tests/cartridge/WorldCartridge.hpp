#pragma once

// What the world cartridge (WorldCartridge.s) puts where. Its image is at VESK_WORLD_CARTRIDGE_PATH for
// targets that link VeskWorldCartridge; its avatar art and maps are those of WorldTables.hpp.

#include "VeskCore/tests/cartridge/CartridgeImage.hpp"

#include <array>
#include <cstdint>

namespace veskcore::worldcartridge {

inline constexpr const char* imagePath = VESK_WORLD_CARTRIDGE_PATH;
inline constexpr char gameCode[] = "ZTWD";
inline constexpr std::size_t saveSize = 131'072;
// Each section's payload, as FireRed's: the length its checksum covers.
inline constexpr std::array<std::uint64_t, 14> sectionLengths { 3'876, 3'968, 3'968, 3'968, 3'816, 3'968,
    3'968, 3'968, 3'968, 3'968, 3'968, 3'968, 3'968, 2'000 };

// In-chip work RAM.
inline constexpr std::uint32_t magicAddress = 0x03000000;
inline constexpr std::uint32_t magic = 0x444C5257; // "WRLD"
inline constexpr std::uint32_t keysAddress = 0x03000004; // ~KEYINPUT & 0x3FF of the latest frame
// FireRed's help video, failed-save screen and quest log states: always 0, none of them ever shows.
inline constexpr std::uint32_t helpVideoState = 0x03000010;
inline constexpr std::uint32_t saveFailedFlag = 0x03000014;
inline constexpr std::uint32_t questLogState = 0x03000018;
inline constexpr std::uint32_t saveBlock1Pointer = 0x03000100;
inline constexpr std::uint32_t saveBlock2Pointer = 0x03000104;
inline constexpr std::uint32_t storagePointer = 0x03005010;
inline constexpr std::uint32_t tasks = 0x03000200;
inline constexpr std::uint32_t fieldCamera = 0x03000500;
inline constexpr std::uint32_t panH = 0x03000520;
inline constexpr std::uint32_t panV = 0x03000522;
inline constexpr std::uint32_t lockFieldControls = 0x03000524;
inline constexpr std::uint32_t scriptContextStatus = 0x03000525;
inline constexpr std::uint32_t flashRemaining = 0x03000528;
inline constexpr std::uint32_t saveCounter = 0x0300052C;
inline constexpr std::uint32_t saveFileStatus = 0x03000530;
inline constexpr std::uint32_t saveDialogStep = 0x03000534;
inline constexpr std::uint32_t saveAttemptStatus = 0x03000538; // 1: the last save succeeded
inline constexpr std::uint32_t damagedSectors = 0x0300053C;
inline constexpr std::uint32_t main = 0x03001000; // callback2 +4, intrCheck +0x1C, vblankCounter2 +0x24
inline constexpr std::uint32_t overworldCallback = 0x08000401;
// What callback1 holds: FireRed's overworld callback, as a game standing in the overworld after Continue.
inline constexpr std::uint32_t overworldCallback1 = 0x08056535;
// What callback2 holds while a new game's introduction runs, until a key is pressed: FireRed's.
inline constexpr std::uint32_t newGameCallback = 0x0812EB11;
// R (but in the nuzlocke build) ends it as FireRed's new game does: callback2, and FireRed's callback2
// (`fireRedCallback2`), hold FireRed's naming screen's callback for `namingFrames`, then on one frame
// callback2 holds its new-game setup's, which sets `differentSaveFile` and stores the trainer id at save
// block 2 + 10 through `trainerIdStore` (four Thumb byte stores, 4 bytes apart), called from
// `trainerIdCallSite`; the game then stands in the overworld with its save file empty (`saveFileStatus` 0)
// until its first save. Any other key leaves it for the overworld at once, the save file counted as loaded.
inline constexpr std::uint32_t fireRedCallback2 = 0x030030F4;
inline constexpr std::uint32_t namingCallback = 0x0809D9E1;
inline constexpr std::uint32_t newGameSetupCallback = 0x08056645;
inline constexpr std::uint32_t namingFrames = 20;
inline constexpr std::uint32_t trainerIdStore = 0x08046900;
inline constexpr std::uint32_t trainerIdCallSite = 0x08046930;

// On-board work RAM.
inline constexpr std::uint32_t sprites = 0x02000000;
inline constexpr std::uint32_t paletteUnfaded = 0x02002000;
inline constexpr std::uint32_t paletteFaded = 0x02002400;
inline constexpr std::uint32_t objectEvents = 0x02003000;
inline constexpr std::uint32_t playerAvatar = 0x02003240;
inline constexpr std::uint32_t mapHeader = 0x02003260;
inline constexpr std::uint32_t paletteFadeActive = 0x02003280;
inline constexpr std::uint32_t messageBox = 0x02003281;
inline constexpr std::uint32_t startMenuWindow = 0x02003290; // 0xFF while the menu is closed
inline constexpr std::uint32_t startMenuCursor = 0x02003291;
inline constexpr std::uint32_t startMenuCount = 0x02003292;
inline constexpr std::uint32_t startMenuOrder = 0x02003293;
inline constexpr std::uint32_t differentSaveFile = 0x020032A0;
inline constexpr std::uint32_t startMenuCallback = 0x020032A4;
inline constexpr std::uint32_t yesNoCursor = 0x020032A8; // 0: YES
inline constexpr std::uint32_t textPrinter = 0x020032C0; // +27: printing
inline constexpr std::uint32_t partyCount = 0x02004000;
inline constexpr std::uint32_t party = 0x02004004;
// FireRed's save blocks and storage, where a trade's live save check reads them.
inline constexpr std::uint32_t saveBlock2 = 0x02024588;
inline constexpr std::uint32_t saveBlock1 = 0x0202552C;
inline constexpr std::uint32_t storage = 0x02029314;

// The start menu: seven items, SAVE at 4, EXIT at 6, in task 0.
inline constexpr std::uint8_t menuItems = 7;
inline constexpr std::uint8_t menuSave = 4;
inline constexpr std::uint8_t menuExit = 6;

// The functions task 0, the menu callback and the dialog step name (Thumb-style, bit 0 set). The menu's
// task is built, then waits on the menu callback: the menu's input, then the save chosen, the save
// starting and the save dialog running its steps in order.
namespace function {
inline constexpr std::uint32_t at(std::uint32_t index)
{
    return 0x08046801 + 4 * index;
}
inline constexpr std::uint32_t buildStartMenu = at(0);
inline constexpr std::uint32_t startMenuTask = at(1);
inline constexpr std::uint32_t menuInput = at(2);
inline constexpr std::uint32_t saveChosen = at(3);
inline constexpr std::uint32_t saveStarting = at(4);
inline constexpr std::uint32_t saveRunning = at(5);
inline constexpr std::uint32_t printAskSave = at(6);
inline constexpr std::uint32_t askSaveYesNo = at(7);
inline constexpr std::uint32_t askSaveAnswer = at(8);
inline constexpr std::uint32_t printAskOverwrite = at(9);
inline constexpr std::uint32_t overwriteYesNo = at(10);
inline constexpr std::uint32_t overwriteAnswer = at(11);
inline constexpr std::uint32_t printSaving = at(12);
inline constexpr std::uint32_t doSave = at(13);
inline constexpr std::uint32_t printResult = at(14);
inline constexpr std::uint32_t returnSuccess = at(15);
} // namespace function

// The map, the player and the trainer.
inline constexpr std::int64_t mapGroup = 1;
inline constexpr std::int64_t mapNum = 1;
inline constexpr std::int64_t mapWidth = 10;
inline constexpr std::int64_t mapHeight = 10;
inline constexpr std::int64_t startX = 4;
inline constexpr std::int64_t startY = 4;
inline constexpr std::int64_t objectCoordinateOffset = 7;
inline constexpr std::int64_t playerGraphicsId = 8;
enum Facing : std::int64_t { south = 1, north = 2, west = 3, east = 4 };
inline constexpr char trainerName[] = "ASH";
inline constexpr char lineage[] = "393031d4"; // trainer id 0xD4313039 in memory order
inline constexpr std::uint32_t trainerId = 0xD4313039;
// A, B, Start and Select held together in the free field reset the game, and a new game begins over the
// saved one, as New Game over a saved file does: the introduction again, `differentSaveFile` 1, the trainer
// of this id (at +10 of save block 2), the new game's party and the player on the start tile.
inline constexpr std::uint32_t newGameTrainerId = 0x2B1C0D5E;

// The party in save block 1 once saved: the count at +0x34, six records at +0x38.
inline constexpr std::uint32_t savedPartyCountOffset = 0x34;
struct PartyMember {
    std::int64_t species, level, move1, move2;
};
// B (like Select) ends the introduction with the partners' fixed personalities, below; any other key draws
// them for the new game, as multiples of 24, from its frame and the date and time of the cartridge's clock
// (the nuzlocke build keeps them fixed): a chip of the kind the games with a clock carry, which hosts add as
// they add one to those games. Without one the draw is the frame's alone.
inline constexpr PartyMember pikachu { 25, 10, 84, 45 };
inline constexpr PartyMember bulbasaur { 1, 8, 33, 45 };
inline constexpr std::array<std::uint32_t, 2> fixedPersonalities { 24000, 120000 };
inline constexpr std::array<std::uint32_t, 2> otherFixedPersonalities { 48000, 96000 };
// The partners a new game holds instead when Select ends its introduction.
inline constexpr PartyMember squirtle { 7, 9, 33, 39 };
inline constexpr PartyMember charmander { 4, 9, 10, 45 };

// Species names in ROM: 11 bytes each by id, ids 0 to 25; 1 and 25 are named, the rest "?".
inline constexpr std::uint32_t speciesNames = 0x0804A000;
inline constexpr std::int64_t speciesNameCount = 26;
// Move names, 13 bytes each, for the moves the partners know (not in the nuzlocke build).
inline constexpr std::uint32_t moveNames = 0x08060000;
inline constexpr std::int64_t moveNameCount = 85;
// Item records, 44 bytes each with the name in the first 14, by id: Poké Ball (4) and Potion (13) named.
inline constexpr std::uint32_t itemNames = 0x08061000;
inline constexpr std::int64_t itemNameCount = 14;
// A new game's belongings (not in the nuzlocke build): the money, and the bag's one slot each of Potions
// and of Poké Balls; the second region build's new game holds its own money and nothing in the bag.
inline constexpr std::uint32_t newGameMoney = 3000;
inline constexpr std::uint32_t secondRegionNewGameMoney = 500;
inline constexpr std::uint16_t potion = 13;
inline constexpr std::uint16_t newGamePotions = 3;
inline constexpr std::uint16_t pokeBall = 4;
inline constexpr std::uint16_t newGamePokeBalls = 5;

// What the game text readers read (WorldReading.inc). A on the top row facing north opens the sign, whose
// messages show one after another in the message buffer, printed by text printer 1 of the printer table
// at `textPrinter` (36 bytes each) and drawn at the bottom of the picture; the A after the last closes it.
inline constexpr std::uint32_t stringVar4 = 0x02005000;
inline constexpr std::uint32_t signMessage = 0x020032B0; // the message shown, from 1; 0: closed
inline constexpr std::array<const char*, 2> signTexts { "WELCOME TO THE QUIET POND",
    "PLEASE KEEP THE WATER CLEAN" };
// Map sections from 1, named by the pointer table: the rows above `southShoreRow` are the north shore.
inline constexpr std::uint32_t mapSectionNames = 0x0804B000;
inline constexpr std::array<const char*, 2> mapSections { "NORTH SHORE", "SOUTH SHORE" };
inline constexpr std::int64_t southShoreRow = 5;
// The start menu's actions, 8 bytes each: the name pointer first.
inline constexpr std::uint32_t startMenuActions = 0x0804B040;
inline constexpr std::array<const char*, menuItems> startMenuNames { "POKEDEX", "POKEMON", "BAG", "PLAYER",
    "SAVE", "OPTION", "EXIT" };

// Keys (KEYINPUT bits, pressed = 1).
inline constexpr std::uint32_t keyA = 1u << 0;
inline constexpr std::uint32_t keyB = 1u << 1;
inline constexpr std::uint32_t keySelect = 1u << 2;
inline constexpr std::uint32_t keyStart = 1u << 3;
inline constexpr std::uint32_t keyRight = 1u << 4;
inline constexpr std::uint32_t keyLeft = 1u << 5;
inline constexpr std::uint32_t keyUp = 1u << 6;
inline constexpr std::uint32_t keyDown = 1u << 7;
inline constexpr std::uint32_t keyR = 1u << 8;
inline constexpr std::uint32_t keyL = 1u << 9;

// The same cartridge assembled as a second region's game (VeskWorldCartridgeSecondRegion): its own game code,
// and the player on the cave of WorldTables.hpp instead of the pond; everything else is as above.
namespace secondregion {
inline constexpr char gameCode[] = "ZTWE";
inline constexpr std::int64_t mapGroup = 0;
inline constexpr std::int64_t mapNum = 2;
} // namespace secondregion

// The same cartridge assembled as a nuzlocke game (VeskWorldCartridgeNuzlocke, WorldNuzlocke.inc; its image
// is at VESK_WORLD_CARTRIDGE_NUZLOCKE_PATH for targets that link it): its own game code, the party where
// FireRed keeps it, the run-rules sites of RunRulesSites.hpp and the game tables of RandomizerTables.hpp;
// everything else is as above. In the free field L starts a wild battle with `wildPokemon`, and Select stores
// 0 HP into the first living party Pokémon (the last one once every other has fainted), and R earns the next
// badge (the first of FireRed's badge flags, from 0x820, not set yet); in the battle R throws a ball, which
// catches unless the run rules refuse it, delivering the Pokémon to the party, and B runs.
namespace nuzlocke {
inline constexpr char gameCode[] = "ZTWN";
inline constexpr std::uint32_t partyCount = 0x02024029; // u8
inline constexpr std::uint32_t party = 0x02024284;
inline constexpr std::uint32_t enemyParty = 0x0202402C;
// u32: FireRed's, which a save rebuilt from a run's checkpoint counts on from.
inline constexpr std::uint32_t saveCounter = 0x03005390;
inline constexpr std::uint32_t battleStep = 0x0300001C; // u32, 0 while no battle runs
inline constexpr std::uint8_t area = 0x58; // the map section a battle's events name
// What a caught Pokémon's battle ends with: FireRed's outcome code.
inline constexpr std::uint8_t outcomeCaught = 7;
struct WildPokemon {
    std::uint32_t personality;
    std::uint32_t trainerId;
    std::int64_t species, level;
};
inline constexpr WildPokemon wildPokemon { 76800, trainerId, 16, 3 };
} // namespace nuzlocke

} // namespace veskcore::worldcartridge
