/*
 * Turns a map section number of one of three cartridges into the name shown for it. The data sits
 * in three constexpr tables of rows, one per cartridge, whose order is checked while compiling. A
 * lookup first picks the table by the ROM's SHA-1, then runs a binary search over its section
 * numbers and copies out the name. An unknown cartridge gets an empty table, so it takes the same
 * path as an unlisted section and ends with no name. Nothing here changes at run time, so lookups
 * need no lock and no set-up call.
 */
#include "PrylFeatures/nuzlocke/NuzlockeReplacementCatalog.hpp"

#include "PrylFeatures/profiles/InclementEmeraldAddresses.hpp"
#include "PrylFeatures/profiles/RadicalRedAddresses.hpp"
#include "PrylFeatures/profiles/ReduxAddresses.hpp"

#include <algorithm>

namespace prylfeatures {
namespace {

// One row of an area table. Both members can be built at compile time, which lets the tables below
// be constexpr and lets their order be checked by a static_assert.
struct AreaName {
    // The map section number and the search key. It has a meaning only together with a cartridge:
    // 126 is Viridian Forest in the first table and Ilex Forest in the second.
    int area;
    // Views a string literal, so it stays valid for the whole run and the row owns nothing. Names
    // are not unique within a table (Route 10 stands at both 100 and 110), so a name can't be
    // turned back into one section. Some hold characters outside ASCII, such as é and a curly
    // apostrophe.
    std::string_view name;
};

// Each table is strictly increasing by map section, for the binary search below.
constexpr AreaName radicalRedAreas[] = { { 88, "Pallet Town" }, { 89, "Viridian City" },
    { 90, "Pewter City" }, { 91, "Cerulean City" }, { 92, "Lavender Town" }, { 93, "Vermilion City" },
    { 94, "Celadon City" }, { 95, "Fuchsia City" }, { 96, "Cinnabar Island" }, { 97, "Indigo Plateau" },
    { 98, "Saffron City" }, { 99, "Route 4" }, { 100, "Route 10" }, { 101, "Route 1" }, { 102, "Route 2" },
    { 103, "Route 3" }, { 104, "Route 4" }, { 105, "Route 5" }, { 106, "Route 6" }, { 107, "Route 7" },
    { 108, "Route 8" }, { 109, "Route 9" }, { 110, "Route 10" }, { 111, "Route 11" }, { 112, "Route 12" },
    { 113, "Route 13" }, { 114, "Route 14" }, { 115, "Route 15" }, { 116, "Route 16" }, { 117, "Route 17" },
    { 118, "Route 18" }, { 119, "Route 19" }, { 120, "Route 20" }, { 121, "Route 21" }, { 122, "Route 22" },
    { 123, "Route 23" }, { 124, "Route 24" }, { 125, "Route 25" }, { 126, "Viridian Forest" },
    { 127, "Mt. Moon" }, { 128, "S.S. Anne" }, { 129, "Underground Path" }, { 130, "Underground Path" },
    { 131, "Diglett’s Cave" }, { 132, "Victory Road" }, { 133, "Rocket Hideout" }, { 134, "Silph Co." },
    { 135, "Pokémon Mansion" }, { 136, "Safari Zone" }, { 137, "Pokémon League" }, { 138, "Rock Tunnel" },
    { 139, "Seafoam Islands" }, { 140, "Pokémon Tower" }, { 141, "Cerulean Cave" }, { 142, "Power Plant" },
    { 143, "One Island" }, { 144, "Two Island" }, { 145, "Three Island" }, { 146, "Four Island" },
    { 147, "Five Island" }, { 148, "Seven Island" }, { 149, "Six Island" }, { 150, "Kindle Road" },
    { 151, "Treasure Beach" }, { 152, "Cape Brink" }, { 153, "Bond Bridge" }, { 154, "Three Isle Port" },
    { 155, "Sevii Isle 6" }, { 156, "Sevii Isle 7" }, { 157, "Oak’s Lab" }, { 158, "Sevii Isle 9" },
    { 159, "Resort Gorgeous" }, { 160, "Water Labyrinth" }, { 161, "Five Isle Meadow" },
    { 162, "Memorial Pillar" }, { 163, "Outcast Island" }, { 164, "Green Path" }, { 165, "Water Path" },
    { 166, "Ruin Valley" }, { 167, "Trainer Tower" }, { 168, "Canyon Entrance" }, { 169, "Sevault Canyon" },
    { 170, "Tanoby Ruins" }, { 171, "Sevii Isle 22" }, { 172, "Sevii Isle 23" }, { 173, "Sevii Isle 24" },
    { 174, "Navel Rock" }, { 175, "Mt. Ember" }, { 176, "Berry Forest" }, { 177, "Icefall Cave" },
    { 178, "Rocket Warehouse" }, { 179, "Trainer Tower" }, { 180, "Dotted Hole" }, { 181, "Lost Cave" },
    { 182, "Pattern Bush" }, { 183, "Altering Cave" }, { 184, "Tanoby Chambers" }, { 185, "Three Isle Path" },
    { 186, "Tanoby Key" }, { 187, "Birth Island" }, { 188, "Oak’s Lab" }, { 189, "Liptoo Chamber" },
    { 190, "Weepth Chamber" }, { 191, "Dilford Chamber" }, { 192, "Scufib Chamber" }, { 193, "Rixy Chamber" },
    { 194, "Viapois Chamber" }, { 195, "Ember Spa" }, { 196, "Celadon Dept." } };

// Starts at section 88 like the table above but has gaps: 173, 183, 192, 194, 200 to 202, 205 and
// 206 have no row, and a lookup of one gives no name. Because of the gaps a row's position can't
// be worked out from its section number, so the table has to be searched, not indexed. Many
// sections that share a number with the table above name another place, for example 99, Olivine
// City here and Route 4 there, so rows must not be copied between the two without a check.
constexpr AreaName reduxAreas[] = { { 88, "Pallet Town" }, { 89, "Viridian City" }, { 90, "Pewter City" },
    { 91, "Cerulean City" }, { 92, "Lavender Town" }, { 93, "Vermilion City" }, { 94, "Celadon City" },
    { 95, "Fuchsia City" }, { 96, "Cinnabar Island" }, { 97, "Indigo Plateau" }, { 98, "Saffron City" },
    { 99, "Olivine City" }, { 100, "Route 10" }, { 101, "Route 1" }, { 102, "Route 2" }, { 103, "Route 3" },
    { 104, "Route 4" }, { 105, "Route 5" }, { 106, "Route 6" }, { 107, "Route 7" }, { 108, "Route 8" },
    { 109, "Route 9" }, { 110, "Route 10" }, { 111, "Route 11" }, { 112, "Route 12" }, { 113, "Route 13" },
    { 114, "Route 14" }, { 115, "Route 15" }, { 116, "Route 16" }, { 117, "Route 17" }, { 118, "Route 18" },
    { 119, "Route 19" }, { 120, "Route 20" }, { 121, "Route 21" }, { 122, "Route 22" }, { 123, "Route 23" },
    { 124, "Route 24" }, { 125, "Route 25" }, { 126, "Ilex Forest" }, { 127, "Dark Cave" },
    { 128, "S.S. Aqua" }, { 129, "Waterfall Cave" }, { 130, "Underground Path" }, { 131, "Diglett’s Cave" },
    { 132, "Victory Road" }, { 133, "Soul House Basement" }, { 134, "Silph Co." }, { 135, "Route 27" },
    { 136, "Underwater Kanto" }, { 137, "Pokémon League" }, { 138, "Rock Tunnel" }, { 139, "Route 28" },
    { 140, "Mt. Moon" }, { 141, "Route 29" }, { 142, "Power Plant" }, { 143, "New Bark Town" },
    { 144, "Blackthorn City" }, { 145, "Violet City" }, { 146, "Goldenrod City" }, { 147, "Azalea Town" },
    { 148, "Ecruteak City" }, { 149, "Mahogany Town" }, { 150, "Mt. Silver" }, { 151, "Route 46" },
    { 152, "Route 30" }, { 153, "Route 31" }, { 154, "Route 32" }, { 155, "Route 36" },
    { 156, "Whirl Islands" }, { 157, "Route 33" }, { 158, "Sprout Tower" }, { 159, "Route 35" },
    { 160, "Route 37" }, { 161, "Lighthouse" }, { 162, "Route 38" }, { 163, "Route 39" }, { 164, "Route 42" },
    { 165, "Route 40" }, { 166, "National Park" }, { 167, "Cianwood City" }, { 168, "Underwater Johto" },
    { 169, "Route 43" }, { 170, "Cherrygrove City" }, { 171, "Route 44" }, { 172, "Dragons Den" },
    { 174, "Mt Mortar" }, { 175, "Hollow Tunnel" }, { 176, "Route 45" }, { 177, "Ice Path" },
    { 178, "Fighting Dojo" }, { 179, "Route 41" }, { 180, "Bug Catching Contest" }, { 181, "Ruins of Alph" },
    { 182, "Sinjoh Ruins" }, { 184, "Tin Tower" }, { 185, "Mt. Gold" }, { 186, "Tohjo Falls" },
    { 187, "Lake of Rage" }, { 188, "Union Cave" }, { 189, "Slowpoke Well" }, { 190, "Route 26" },
    { 191, "Route 34" }, { 193, "Cerulean Cave" }, { 195, "Soul House" }, { 196, "Battle Tower" },
    { 197, "Radio Tower" }, { 198, "Radio Tower" }, { 199, "Burnt Tower" }, { 203, "Rocket Hideout" },
    { 204, "Pokémon Mansion" }, { 207, "Celadon Dept." }, { 208, "Goldenrod Dept." }, { 209, "Safari Zone" },
    { 210, "Cerulean Cave" }, { 211, "Viridian Forest" }, { 212, "Cinnabar Volcano" },
    { 213, "Seafoam Islands" }, { 214, "Sevii Waterway" }, { 215, "One Island" }, { 216, "Mt. Ember" },
    { 217, "Crystal Cavern" }, { 218, "Two Island" }, { 219, "Cape Brink" }, { 220, "Three Island" },
    { 221, "Berry Forest" }, { 222, "Four Island" }, { 223, "Icefall Cave" }, { 224, "Five Island" },
    { 225, "Memorial Pillar" }, { 226, "Resort Gorgeous" }, { 227, "Six Island" }, { 228, "Ruins Valley" },
    { 229, "Underwater Sevii" } };

// The only table that starts at section 0, so 0 is a real place here (Littleroot Town) and must
// not be used as a mark for "no area". Sections 66, 87 and 196 have no row. From 88 to 195 the
// rows match the first table except at 157 and 188, which are Sevii Isle 8 and Monean Chamber here
// and Oak’s Lab there. Several sections share the name Underwater, among them 50 to 54.
constexpr AreaName inclementEmeraldAreas[] = { { 0, "Littleroot Town" }, { 1, "Oldale Town" },
    { 2, "Dewford Town" }, { 3, "Lavaridge Town" }, { 4, "Fallarbor Town" }, { 5, "Verdanturf Town" },
    { 6, "Pacifidlog Town" }, { 7, "Petalburg City" }, { 8, "Slateport City" }, { 9, "Mauville City" },
    { 10, "Rustboro City" }, { 11, "Fortree City" }, { 12, "Lilycove City" }, { 13, "Mossdeep City" },
    { 14, "Sootopolis City" }, { 15, "Ever Grande City" }, { 16, "Route 101" }, { 17, "Route 102" },
    { 18, "Route 103" }, { 19, "Route 104" }, { 20, "Route 105" }, { 21, "Route 106" }, { 22, "Route 107" },
    { 23, "Route 108" }, { 24, "Route 109" }, { 25, "Route 110" }, { 26, "Route 111" }, { 27, "Route 112" },
    { 28, "Route 113" }, { 29, "Route 114" }, { 30, "Route 115" }, { 31, "Route 116" }, { 32, "Route 117" },
    { 33, "Route 118" }, { 34, "Route 119" }, { 35, "Route 120" }, { 36, "Route 121" }, { 37, "Route 122" },
    { 38, "Route 123" }, { 39, "Route 124" }, { 40, "Route 125" }, { 41, "Route 126" }, { 42, "Route 127" },
    { 43, "Route 128" }, { 44, "Route 129" }, { 45, "Route 130" }, { 46, "Route 131" }, { 47, "Route 132" },
    { 48, "Route 133" }, { 49, "Route 134" }, { 50, "Underwater" }, { 51, "Underwater" },
    { 52, "Underwater" }, { 53, "Underwater" }, { 54, "Underwater" }, { 55, "Granite Cave" },
    { 56, "Mt. Chimney" }, { 57, "Safari Zone" }, { 58, "Battle Frontier" }, { 59, "Petalburg Woods" },
    { 60, "Rusturf Tunnel" }, { 61, "Abandoned Ship" }, { 62, "New Mauville" }, { 63, "Meteor Falls" },
    { 64, "Meteor Falls" }, { 65, "Mt. Pyre" }, { 67, "Shoal Cave" }, { 68, "Seafloor Cavern" },
    { 69, "Underwater" }, { 70, "Victory Road" }, { 71, "Mirage Island" }, { 72, "Cave of Origin" },
    { 73, "Southern Island" }, { 74, "Fiery Path" }, { 75, "Fiery Path" }, { 76, "Jagged Pass" },
    { 77, "Jagged Pass" }, { 78, "Sealed Chamber" }, { 79, "Underwater" }, { 80, "Scorched Slab" },
    { 81, "Island Cave" }, { 82, "Desert Ruins" }, { 83, "Ancient Tomb" }, { 84, "Inside of Truck" },
    { 85, "Sky Pillar" }, { 86, "Secret Base" }, { 88, "Pallet Town" }, { 89, "Viridian City" },
    { 90, "Pewter City" }, { 91, "Cerulean City" }, { 92, "Lavender Town" }, { 93, "Vermilion City" },
    { 94, "Celadon City" }, { 95, "Fuchsia City" }, { 96, "Cinnabar Island" }, { 97, "Indigo Plateau" },
    { 98, "Saffron City" }, { 99, "Route 4" }, { 100, "Route 10" }, { 101, "Route 1" }, { 102, "Route 2" },
    { 103, "Route 3" }, { 104, "Route 4" }, { 105, "Route 5" }, { 106, "Route 6" }, { 107, "Route 7" },
    { 108, "Route 8" }, { 109, "Route 9" }, { 110, "Route 10" }, { 111, "Route 11" }, { 112, "Route 12" },
    { 113, "Route 13" }, { 114, "Route 14" }, { 115, "Route 15" }, { 116, "Route 16" }, { 117, "Route 17" },
    { 118, "Route 18" }, { 119, "Route 19" }, { 120, "Route 20" }, { 121, "Route 21" }, { 122, "Route 22" },
    { 123, "Route 23" }, { 124, "Route 24" }, { 125, "Route 25" }, { 126, "Viridian Forest" },
    { 127, "Mt. Moon" }, { 128, "S.S. Anne" }, { 129, "Underground Path" }, { 130, "Underground Path" },
    { 131, "Diglett’s Cave" }, { 132, "Victory Road" }, { 133, "Rocket Hideout" }, { 134, "Silph Co." },
    { 135, "Pokémon Mansion" }, { 136, "Safari Zone" }, { 137, "Pokémon League" }, { 138, "Rock Tunnel" },
    { 139, "Seafoam Islands" }, { 140, "Pokémon Tower" }, { 141, "Cerulean Cave" }, { 142, "Power Plant" },
    { 143, "One Island" }, { 144, "Two Island" }, { 145, "Three Island" }, { 146, "Four Island" },
    { 147, "Five Island" }, { 148, "Seven Island" }, { 149, "Six Island" }, { 150, "Kindle Road" },
    { 151, "Treasure Beach" }, { 152, "Cape Brink" }, { 153, "Bond Bridge" }, { 154, "Three Isle Port" },
    { 155, "Sevii Isle 6" }, { 156, "Sevii Isle 7" }, { 157, "Sevii Isle 8" }, { 158, "Sevii Isle 9" },
    { 159, "Resort Gorgeous" }, { 160, "Water Labyrinth" }, { 161, "Five Isle Meadow" },
    { 162, "Memorial Pillar" }, { 163, "Outcast Island" }, { 164, "Green Path" }, { 165, "Water Path" },
    { 166, "Ruin Valley" }, { 167, "Trainer Tower" }, { 168, "Canyon Entrance" }, { 169, "Sevault Canyon" },
    { 170, "Tanoby Ruins" }, { 171, "Sevii Isle 22" }, { 172, "Sevii Isle 23" }, { 173, "Sevii Isle 24" },
    { 174, "Navel Rock" }, { 175, "Mt. Ember" }, { 176, "Berry Forest" }, { 177, "Icefall Cave" },
    { 178, "Rocket Warehouse" }, { 179, "Trainer Tower" }, { 180, "Dotted Hole" }, { 181, "Lost Cave" },
    { 182, "Pattern Bush" }, { 183, "Altering Cave" }, { 184, "Tanoby Chambers" }, { 185, "Three Isle Path" },
    { 186, "Tanoby Key" }, { 187, "Birth Island" }, { 188, "Monean Chamber" }, { 189, "Liptoo Chamber" },
    { 190, "Weepth Chamber" }, { 191, "Dilford Chamber" }, { 192, "Scufib Chamber" }, { 193, "Rixy Chamber" },
    { 194, "Viapois Chamber" }, { 195, "Ember Spa" }, { 197, "Aqua Hideout" }, { 198, "Magma Hideout" },
    { 199, "Mirage Tower" }, { 200, "Birth Island" }, { 201, "Faraway Island" }, { 202, "Artisan Cave" },
    { 203, "Marine Cave" }, { 204, "Underwater" }, { 205, "Terra Cave" }, { 206, "Underwater" },
    { 207, "Underwater" }, { 208, "Underwater" }, { 209, "Desert Underpass" }, { 210, "Altering Cave" },
    { 211, "Navel Rock" }, { 212, "Trainer Hill" }, { 213, "Seaspray Cave" }, { 214, "Ember Path" },
    { 215, "Ashen Woods" }, { 216, "Sandstrewn Ruins" }, { 217, "Dewford Meadow" }, { 218, "Dewford Manor" },
    { 219, "Verdant Glade" } };

// Tells whether each row's section number is greater than the one before it. It is constexpr so
// that the assertion below can run it while compiling; a table of no rows or one row passes, as it
// has no pair to compare.
constexpr bool strictlyIncreasing(std::span<const AreaName> table)
{
    // Looks for the first neighbouring pair whose left number is greater than or equal to the
    // right one; reaching the end means there is none. Using greater_equal and not greater also
    // catches duplicates: 104 followed by 104 is found because 104 >= 104, and so is 105 followed
    // by 104.
    return std::ranges::adjacent_find(table, std::ranges::greater_equal {}, &AreaName::area) == table.end();
}
// A misplaced or repeated row stops the build here; otherwise the binary search could miss rows
// that are present. A new table has to be added to this condition as well, since nothing else
// checks its order.
static_assert(strictlyIncreasing(radicalRedAreas) && strictlyIncreasing(reduxAreas)
    && strictlyIncreasing(inclementEmeraldAreas));

// Picks the table of a cartridge. The span it returns views an array with static storage, so it
// may be kept and passed on freely, and no rows are copied.
std::span<const AreaName> areasOf(std::string_view rom)
{
    // The comparison is by exact characters, so a hash in the other letter case or with a space
    // around it matches none of the three.
    if (rom == RadicalRedAddresses::sha1)
        return radicalRedAreas;
    if (rom == ReduxAddresses::sha1)
        return reduxAreas;
    if (rom == InclementEmeraldAddresses::sha1)
        return inclementEmeraldAreas;
    // An empty span stands for an unknown cartridge. The caller needs no separate test for it,
    // because a search in an empty range ends at once at its end.
    return {};
}

} // namespace

// Answers in a number of steps that grows with the logarithm of the table's size. Any int may be
// passed: negative numbers and numbers beyond the last row just find nothing.
std::optional<std::string> NuzlockeReplacementCatalog::areaName(std::string_view rom, int area)
{
    const auto areas = areasOf(rom);
    // Finds the first row whose section is not less than `area`, comparing by the projected number
    // alone. The empty braces select the default ordering, which is the one the static_assert
    // above has proved.
    const auto found = std::ranges::lower_bound(areas, area, {}, &AreaName::area);
    // lower_bound gives a position even when the section is missing, so the number must be
    // compared again. In the Redux table 173 lands on the row of 174 and is refused here, while
    // 230 lands on the end. The end test has to come first, because the end position must not be
    // dereferenced; it also covers the empty table.
    if (found == areas.end() || found->area != area)
        return std::nullopt;
    // Makes a string of its own from the view, so the result doesn't depend on the table.
    return std::string(found->name);
}

} // namespace prylfeatures
