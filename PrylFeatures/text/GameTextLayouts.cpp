/*
 * Holds the memory addresses of each supported game and hands them out by key. Built-in layouts
 * are made by one function per game; addLayouts lets the program register more under new keys. The
 * first call of layouts merges both into one table and seals the additions, so registration has to
 * happen before any lookup, layoutKeyFor included. From then on the table does not change, which
 * is why it can be read without a lock.
 */
#include "PrylFeatures/text/GameTextReader.hpp"

#include <mutex>
#include <stdexcept>

namespace prylfeatures {
namespace {

// The printer table's 32 records of 36 bytes take 0x480 bytes and end at 0x020204B4, exactly where
// the windows begin. Map sections are numbered from 88, so 109 of them reach up to 196, and the
// name table is made of plain 4-byte pointers.
GameTextLayout fireRedTextLayout()
{
    return {
        .stringVar4 = 0x02021D18,
        .stringVar4Size = 1000,
        .battleString = 0x0202298C,
        .battleStringSize = 300,
        .textPrinters = 0x02020034,
        .battleMainFunc = 0x03004F84,
        .inBattleFlag = 0x03003529,
        .textPrintersTable = 0x02020034,
        .windows = 0x020204B4,
        .mapHeader = 0x02036DFC,
        .mapNames = 0x083F1CAC,
        .firstMapsec = 88,
        .mapsecCount = 109,
        .mapNameStride = 4,
        .mapNameOffset = 0,
        .bootScreens = { 0x080EC820, 0x080EC864, 0x080EC9D4, 0x08078914, 0x08078B9C },
        .hasKantoSprites = true,
        .messageWindows = {},
        .textPrinterList = 0,
        .selectedObjectEvent = 0x03005074,
        .objectEvents = 0x02036E38,
        .playerAvatar = 0x02037078,
    };
}

// The RAM addresses equal those of fireRedTextLayout. The ROM addresses differ: the boot screens
// lie 0x14 higher and the map names 0x70 higher, so a change to a RAM address belongs in both
// functions.
GameTextLayout fireRed11TextLayout()
{
    return {
        .stringVar4 = 0x02021D18,
        .stringVar4Size = 1000,
        .battleString = 0x0202298C,
        .battleStringSize = 300,
        .textPrinters = 0x02020034,
        .battleMainFunc = 0x03004F84,
        .inBattleFlag = 0x03003529,
        .textPrintersTable = 0x02020034,
        .windows = 0x020204B4,
        .mapHeader = 0x02036DFC,
        .mapNames = 0x083F1D1C,
        .firstMapsec = 88,
        .mapsecCount = 109,
        .mapNameStride = 4,
        .mapNameOffset = 0,
        .bootScreens = { 0x080EC834, 0x080EC878, 0x080EC9E8, 0x08078928, 0x08078BB0 },
        .hasKantoSprites = true,
        .messageWindows = {},
        .textPrinterList = 0,
        .selectedObjectEvent = 0x03005074,
        .objectEvents = 0x02036E38,
        .playerAvatar = 0x02037078,
    };
}

// Has no fixed printer table, so currentMessage follows the linked list from textPrinterList
// instead. Its battle buffer is also longer, 425 bytes instead of 300.
GameTextLayout emeraldExpansionTextLayout()
{
    return {
        .stringVar4 = 0x02036698,
        .stringVar4Size = 1000,
        .battleString = 0x02000648,
        .battleStringSize = 425,
        .textPrinters = std::nullopt,
        .battleMainFunc = 0x03002514,
        .inBattleFlag = 0x03006C05,
        .textPrintersTable = std::nullopt,
        .windows = 0x02037540,
        .mapHeader = 0x02001AA0,
        .mapNames = 0x08D61020,
        .firstMapsec = 0,
        .mapsecCount = 209,
        .mapNameStride = 8,
        .mapNameOffset = 4,
        .bootScreens = { 0x08160A14, 0x08160A98, 0x081609B8, 0x08160468, 0x0821841C, 0x08217C70 },
        .hasKantoSprites = false,
        .messageWindows = {},
        .textPrinterList = 0x02036D80,
        .selectedObjectEvent = 0x030025EC,
        .objectEvents = 0x0200158C,
        .playerAvatar = 0x0200155C,
    };
}

// Has neither a printer table nor a printer list, so printing is followed through the three
// message windows. Without a window table visibleWindowCount has no value, and instantPage
// therefore reports nothing for this layout. The general buffer is 256 bytes, not 1000.
GameTextLayout rubyTextLayout()
{
    return {
        .stringVar4 = 0x020234CC,
        .stringVar4Size = 256,
        .battleString = 0x020238CC,
        .battleStringSize = 300,
        .textPrinters = std::nullopt,
        .battleMainFunc = 0x030042D4,
        .inBattleFlag = 0x03001BAD,
        .textPrintersTable = std::nullopt,
        .windows = std::nullopt,
        .mapHeader = 0x0202E828,
        .mapNames = 0x083E73C4,
        .firstMapsec = 0,
        .mapsecCount = 88,
        .mapNameStride = 8,
        .mapNameOffset = 4,
        .bootScreens = { 0x0813BA44, 0x0813BA88, 0x0813B798, 0x0813B7EC, 0x0807C0F0, 0x0807C454 },
        .hasKantoSprites = false,
        .messageWindows = { 0x0202E87C, 0x0202E908, 0x03004210 },
        .textPrinterList = 0,
        .selectedObjectEvent = 0x03004AE0,
        .objectEvents = 0x030048A0,
        .playerAvatar = 0x0202E858,
    };
}

// Uses a fixed printer table like fireRedTextLayout, but map sections count from 0 and the names
// sit in 8-byte records.
GameTextLayout emeraldTextLayout()
{
    return {
        .stringVar4 = 0x02021FC4,
        .stringVar4Size = 1000,
        .battleString = 0x02022E2C,
        .battleStringSize = 300,
        .textPrinters = 0x020201B0,
        .battleMainFunc = 0x03005D04,
        .inBattleFlag = 0x030026F9,
        .textPrintersTable = 0x020201B0,
        .windows = 0x02020004,
        .mapHeader = 0x02037318,
        .mapNames = 0x085A147C,
        .firstMapsec = 0,
        .mapsecCount = 213,
        .mapNameStride = 8,
        .mapNameOffset = 4,
        .bootScreens = { 0x0816CEAC, 0x0816CF0C, 0x0816CC00, 0x0816CC54, 0x080AA7A4, 0x080AAB2C },
        .hasKantoSprites = false,
        .messageWindows = {},
        .textPrinterList = 0,
        .selectedObjectEvent = 0x03005DF0,
        .objectEvents = 0x02037350,
        .playerAvatar = 0x02037590,
    };
}

// The keys are what layoutKeyFor looks up: a game code, or a code with its version number
// appended, as in "BPRE1". "BPEE-expansion" fits neither form and is found when that whole string
// is passed as the code.
std::map<std::string, GameTextLayout, std::less<>> builtInTextLayouts()
{
    return {
        { "BPRE", fireRedTextLayout() },
        { "BPGE", fireRedTextLayout() },
        { "BPRE1", fireRed11TextLayout() },
        { "BPEE-expansion", emeraldExpansionTextLayout() },
        { "AXVE", rubyTextLayout() },
        { "BPEE", emeraldTextLayout() },
    };
}

// The tables are read without a lock once built, so additions end when the first of them is built.
struct LayoutAdditions {
    // Guards the three members below.
    std::mutex lock;
    bool sealed = false;
    std::map<std::string, GameTextLayout, std::less<>> text;
    std::map<std::string, MenuLayout, std::less<>> menus;
};

// Created on first use, so a layout can be added during static initialisation whatever the order
// of the source files.
LayoutAdditions& layoutAdditions()
{
    static LayoutAdditions additions;
    return additions;
}

} // namespace

// Throws std::logic_error once the additions are sealed or when the key is taken, and leaves
// everything unchanged in both cases. The menu layout is optional.
void GameTextReader::addLayouts(std::string key, GameTextLayout text, std::optional<MenuLayout> menus)
{
    auto& additions = layoutAdditions();
    std::scoped_lock lock(additions.lock);
    if (additions.sealed)
        throw std::logic_error("Game text layouts can only be added before the first reader uses them.");
    // Asks the built-in list directly. Calling layouts() here would seal the additions and lock
    // the mutex that this method already holds.
    if (builtInTextLayouts().contains(key) || additions.text.contains(key))
        throw std::logic_error("A game text layout is already known under the key " + key + ".");
    // Copies the key, because the line after it moves the key away.
    if (menus)
        additions.menus.emplace(key, std::move(*menus));
    additions.text.emplace(std::move(key), std::move(text));
}

// Returns copies made under the lock, so the caller can use them after it is released. Repeated
// calls are harmless, as sealing stays in force.
GameTextReader::AddedLayouts GameTextReader::sealedAddedLayouts()
{
    auto& additions = layoutAdditions();
    std::scoped_lock lock(additions.lock);
    additions.sealed = true;
    return { additions.text, additions.menus };
}

const std::map<std::string, GameTextLayout, std::less<>>& GameTextReader::layouts()
{
    static const std::map<std::string, GameTextLayout, std::less<>> table = [] {
        auto layouts = builtInTextLayouts();
        // merge keeps the existing entry when keys collide, though addLayouts has already refused
        // such keys.
        layouts.merge(sealedAddedLayouts().text);
        return layouts;
    }();
    return table;
}

// An unknown version falls back to the plain code: "BPRE" with version 1 gives "BPRE1", with
// version 2 it gives "BPRE". Version 0 goes straight to the plain code.
std::optional<std::string> GameTextReader::layoutKeyFor(std::string_view gameCode, std::uint8_t version)
{
    const auto& table = layouts();
    if (version != 0) {
        auto versioned = std::string(gameCode) + std::to_string(version);
        if (table.contains(versioned))
            return versioned;
    }
    if (table.contains(gameCode))
        return std::string(gameCode);
    return std::nullopt;
}

} // namespace prylfeatures
