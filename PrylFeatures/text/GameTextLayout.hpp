#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <vector>

namespace prylfeatures {

// Where one game keeps its text buffers, text printers, windows, map names and object records. GBA bus
// addresses; an absent one means the game has no such object and its readers report nothing.
struct GameTextLayout {
    // The general message buffer (gStringVar4).
    std::uint32_t stringVar4 = 0;
    std::int64_t stringVar4Size = 0;
    // The displayed battle message (gDisplayedStringBattle).
    std::uint32_t battleString = 0;
    std::int64_t battleStringSize = 0;
    // 32 text printers of 36 bytes each, scanned for the message being printed.
    std::optional<std::uint32_t> textPrinters;
    // gBattleMainFunc.
    std::optional<std::uint32_t> battleMainFunc;
    // The byte of gMain whose bit 1 is the in-battle flag.
    std::optional<std::uint32_t> inBattleFlag;
    // The printer table as the profile's frame-hook decision takes it.
    std::optional<std::uint32_t> textPrintersTable;
    // gWindows: 32 records of 12 bytes.
    std::optional<std::uint32_t> windows;
    std::optional<std::uint32_t> mapHeader;
    // ROM table of the map-section names.
    std::optional<std::uint32_t> mapNames;
    std::int64_t firstMapsec = 0;
    std::int64_t mapsecCount = 0;
    // 4: the entry is the name pointer; 8: a region-map record.
    std::int64_t mapNameStride = 0;
    std::int64_t mapNameOffset = 0;
    // gMain.callback2 values (Thumb bit clear) of the boot screens.
    std::set<std::uint32_t> bootScreens;
    // Speakers are told by the FireRed family's sprite kinds.
    bool hasKantoSprites = false;
    // Message window records, read where the game has no text printers.
    std::vector<std::uint32_t> messageWindows;
    // Head pointer of a linked list of text printers; 0 where the game has a fixed table.
    std::uint32_t textPrinterList = 0;
    std::optional<std::uint32_t> selectedObjectEvent;
    std::optional<std::uint32_t> objectEvents;
    std::optional<std::uint32_t> playerAvatar;

    bool operator==(const GameTextLayout&) const = default;
};

} // namespace prylfeatures
