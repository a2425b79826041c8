#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace prylfeatures {

// The name-table fields of the game text reader's menu layouts, kept here so that the profile lookup
// and the reader's own layout table take them from one place.
struct MenuLayoutNameTables {
    // ROM address of the species name table.
    std::uint32_t speciesNames = 0;
    // Species numbers below this are valid.
    std::int64_t speciesCount = 0;
    // ROM address of the move name table.
    std::uint32_t moveNames = 0;
    // ROM address of the item records.
    std::uint32_t items = 0;
    // ROM address of the national Pokédex number of each species from 1 on (16 bits each); 0 when unknown.
    std::uint32_t speciesToNationalDex = 0;

    bool operator==(const MenuLayoutNameTables&) const = default;

    // Keyed by layout key: "BPRE" and "BPGE" (FireRed and LeafGreen), "BPRE1" (FireRed 1.1), "BPEE".
    static const std::map<std::string, MenuLayoutNameTables, std::less<>>& menuLayouts();
    // Whether the game text reader has a text layout under `key` ("BPRE", "BPGE", "BPRE1",
    // "BPEE-expansion", "AXVE", "BPEE").
    static bool hasTextLayout(std::string_view key);
};

} // namespace prylfeatures
