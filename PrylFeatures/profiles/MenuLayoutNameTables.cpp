/*
 * Keeps fixed name table constants by game key and, from a separate list, tells which keys have a
 * text layout.
 */
#include "PrylFeatures/profiles/MenuLayoutNameTables.hpp"

#include <algorithm>

namespace prylfeatures {

const std::map<std::string, MenuLayoutNameTables, std::less<>>& MenuLayoutNameTables::menuLayouts()
{
    static const MenuLayoutNameTables fireRed { 0x08245EE0, 440, 0x08247094, 0x083DB028, 0x08251FEE };
    static const MenuLayoutNameTables fireRed11 { 0x08245F50, 440, 0x08247104, 0x083DB098, 0x0825205E };
    static const MenuLayoutNameTables emerald { 0x083185C8, 412, 0x0831977C, 0x085839A0, 0x0831DC82 };
    static const std::map<std::string, MenuLayoutNameTables, std::less<>> layouts {
        { "BPRE", fireRed },
        { "BPGE", fireRed },
        { "BPRE1", fireRed11 },
        { "BPEE", emerald },
    };
    return layouts;
}

bool MenuLayoutNameTables::hasTextLayout(std::string_view key)
{
    // BPEE-expansion and AXVE have no entry in menuLayouts, so a true result does not promise name
    // tables there. Keys match exactly, including case and suffix.
    static constexpr std::string_view keys[] { "BPRE", "BPGE", "BPRE1", "BPEE-expansion", "AXVE", "BPEE" };
    return std::ranges::find(keys, key) != std::end(keys);
}

} // namespace prylfeatures
