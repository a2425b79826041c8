#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace prylfeatures {

// The region a harbour lies in.
enum class FerryRegion { kanto, johto, hoenn };

inline constexpr std::array<FerryRegion, 3> allFerryRegions { FerryRegion::kanto, FerryRegion::johto,
    FerryRegion::hoenn };

// The region's wire name: "kanto", "johto", "hoenn".
constexpr std::string_view rawValue(FerryRegion region)
{
    switch (region) {
    case FerryRegion::kanto:
        return "kanto";
    case FerryRegion::johto:
        return "johto";
    case FerryRegion::hoenn:
        return "hoenn";
    }
    return {};
}

// Which ferry a harbour sends travellers with: between the retail games' regions, or between the hacks'.
enum class FerryService { retail, region };

// How the player meets the ferry at a harbour: the game's own attendant, or a ticket figure the overlay
// draws near it.
enum class FerryDockInteraction { nativeAttendant, overlayTicket };

// One harbour of one game.
struct FerryDock {
    std::string id;
    std::string name;
    FerryRegion region = FerryRegion::kanto;
    std::int64_t mapGroup = 0;
    std::int64_t mapNumber = 0;
    std::int64_t npcLocalID = 0;
    // The attendant's home tile in map coordinates (the game keeps them plus 7).
    std::int64_t npcX = 0;
    std::int64_t npcY = 0;
    FerryService service = FerryService::retail;

    bool operator==(const FerryDock&) const = default;
};

// Where a traveller at a harbour may go: the wire names of the harbour's own region and of the offered
// destinations, in order, for the harbour's ferry.
struct FerryDestinationRequest {
    FerryDock dock;
    std::string sourceWire;
    std::vector<std::string> destinationWires;

    bool operator==(const FerryDestinationRequest&) const = default;
};

// The running character's game under which ferry tickets may be drawn.
struct FerryDockScope {
    std::string gameProfileID;
    std::string romSHA1;
    std::string lineage;
    std::uint64_t generation = 0;

    bool operator==(const FerryDockScope&) const = default;
};

// Where and how the overlay draws a harbour's ticket figure.
struct FerryTicketPlacement {
    // Every ticket figure is recoloured with this hue, in degrees.
    static constexpr double assignedHue = 285.0;
    static constexpr const char* label = "Ferry Transport";

    FerryDock dock;
    // The ticket's tile in map coordinates.
    std::int64_t x = 0;
    std::int64_t y = 0;
    std::uint8_t elevation = 3;
    // The object graphics the figure is drawn with: the attendant's.
    std::int64_t graphicsID = 0;
    // The cartridge address of the figure's 16 colours.
    std::uint32_t basePalette = 0;

    bool operator==(const FerryTicketPlacement&) const = default;
};

} // namespace prylfeatures
