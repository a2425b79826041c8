/*
 * Supplies fixed item catalogues for three ROMs, chosen by SHA-1. Each builder lists where its bag
 * pockets lie and which ranges of item ids belong to them; `catalog` expands the ranges into a
 * flat inventory and a sorted list of ids that may be given. Names are not part of the result and
 * are joined later through `FixedItemCatalog::named`.
 */
#include "PrylFeatures/trade/GameAdminSession.hpp"

#include <algorithm>
#include <initializer_list>

namespace prylfeatures {

namespace {

using BagPocket = GameAdminSession::ItemCatalog::Pocket;
using Area = BagPocket::Area;

// Both ends are included, so a single id is written as { 182, 182 }.
struct Range {
    int first;
    int last;
};

// The item ids a pocket holds, and those among them that are never given.
struct PocketItems {
    GameAdminPocket pocket;
    std::initializer_list<Range> held;
    std::initializer_list<Range> withheld = {};
};

// An empty list matches nothing, so a pocket without withheld ranges offers everything it holds.
bool within(int id, std::initializer_list<Range> ranges)
{
    return std::ranges::any_of(
        ranges, [id](const Range& range) { return range.first <= id && id <= range.last; });
}

// Ranges must not overlap across the contents: a repeated id would keep the first pocket it was
// listed under, yet enter the offered list twice.
GameAdminSession::FixedItemCatalog catalog(std::uint32_t quantityKey,
    std::map<GameAdminPocket, BagPocket> pockets, std::initializer_list<PocketItems> contents)
{
    std::map<int, GameAdminPocket> held;
    std::vector<int> offered;
    for (const auto& items : contents)
        for (const auto& range : items.held)
            for (int id = range.first; id <= range.last; ++id) {
                held.emplace(id, items.pocket);
                // A withheld id stays in the inventory, so it still has a known pocket when it
                // turns up in the bag. Id 276 of `radicalRed` is such a case: held under items,
                // but not offered.
                if (!within(id, items.withheld))
                    offered.push_back(id);
            }
    GameAdminSession::FixedItemCatalog fixed { quantityKey, std::move(pockets), {}, {} };
    // Writes id and pocket side by side, the layout `inventoryPockets` reads back in steps of two.
    // The map yields ascending ids, and each must fit 16 bits.
    for (const auto& [id, pocket] : held) {
        fixed.inventory.push_back(static_cast<std::uint16_t>(id));
        fixed.inventory.push_back(static_cast<std::uint16_t>(pocket));
    }
    // Ids arrive pocket by pocket, for example 13 and up from items before 1 to 12 from balls, so
    // they need sorting to keep the ascending order `offered` promises.
    std::ranges::sort(offered);
    fixed.offered = std::move(offered);
    return fixed;
}

// All five pockets sit at fixed bus addresses and follow each other without a gap. Items take 450
// slots of 4 bytes, 0x708 in all, and 0x0203BB20 + 0x708 is 0x0203C228, where the key items begin.
// A changed capacity therefore has to agree with the next address.
GameAdminSession::FixedItemCatalog radicalRed()
{
    return catalog(0xF20,
        {
            { GameAdminPocket::items, { Area::absolute, 0x0203BB20, 450, 999, false } },
            { GameAdminPocket::keys, { Area::absolute, 0x0203C228, 75, 1, false } },
            { GameAdminPocket::balls, { Area::absolute, 0x0203C354, 50, 999, false } },
            { GameAdminPocket::machines, { Area::absolute, 0x0203C41C, 128, 1, false } },
            { GameAdminPocket::berries, { Area::absolute, 0x0203C61C, 75, 999, false } },
        },
        {
            { GameAdminPocket::items,
                { { 13, 132 }, { 176, 181 }, { 183, 191 }, { 194, 238 }, { 254, 258 }, { 276, 277 },
                    { 485, 741 }, { 743, 749 } },
                { { 276, 277 }, { 532, 613 }, { 728, 741 }, { 743, 746 }, { 749, 749 } } },
            { GameAdminPocket::keys,
                { { 182, 182 }, { 259, 272 }, { 274, 275 }, { 278, 288 }, { 347, 374 }, { 470, 484 },
                    { 742, 742 } },
                { { 267, 267 }, { 347, 347 }, { 353, 353 } } },
            { GameAdminPocket::balls, { { 1, 12 }, { 239, 253 } } },
            { GameAdminPocket::machines, { { 289, 346 }, { 376, 445 } }, { { 376, 445 } } },
            { GameAdminPocket::berries, { { 133, 175 }, { 446, 469 } } },
        });
}

// Items and balls lie in save block 2, back to back: 0xB1C + 100 * 4 = 0xCAC. The other three
// pockets keep the offsets and capacities of the FireRed columns in `retailPockets`.
GameAdminSession::FixedItemCatalog redux()
{
    return catalog(0xF20,
        {
            { GameAdminPocket::items, { Area::saveBlock2, 0xB1C, 100, 999, false } },
            { GameAdminPocket::keys, { Area::saveBlock1, 0x3B8, 30, 1, false } },
            { GameAdminPocket::balls, { Area::saveBlock2, 0xCAC, 25, 999, false } },
            { GameAdminPocket::machines, { Area::saveBlock1, 0x464, 58, 1, false } },
            { GameAdminPocket::berries, { Area::saveBlock1, 0x54C, 43, 999, false } },
        },
        {
            { GameAdminPocket::items,
                { { 13, 119 }, { 122, 123 }, { 125, 132 }, { 160, 240 }, { 254, 259 }, { 267, 271 },
                    { 347, 347 }, { 354, 354 }, { 357, 358 }, { 361, 361 }, { 367, 367 }, { 372, 372 },
                    { 376, 394 }, { 413, 418 } },
                { { 175, 175 } } },
            { GameAdminPocket::keys,
                { { 120, 121 }, { 124, 124 }, { 253, 253 }, { 260, 266 }, { 272, 272 }, { 274, 288 },
                    { 348, 353 }, { 355, 356 }, { 359, 360 }, { 362, 366 }, { 368, 371 }, { 373, 374 },
                    { 395, 410 }, { 419, 440 } },
                { { 419, 440 } } },
            { GameAdminPocket::balls, { { 1, 12 }, { 241, 252 } } },
            { GameAdminPocket::machines, { { 289, 346 } } },
            { GameAdminPocket::berries, { { 133, 159 }, { 411, 412 } } },
        });
}

// Seven pockets in a row in save block 1, with medicine and battle items apart from the general
// ones. Each offset is the previous one plus four bytes per slot, as in 0x510 + 93 * 4 = 0x684.
// Here some pockets let one item fill several slots.
GameAdminSession::FixedItemCatalog inclementEmerald()
{
    return catalog(0xAC,
        {
            { GameAdminPocket::items, { Area::saveBlock1, 0x510, 93, 999, true } },
            { GameAdminPocket::keys, { Area::saveBlock1, 0x684, 55, 1, false } },
            { GameAdminPocket::balls, { Area::saveBlock1, 0x760, 27, 999, true } },
            { GameAdminPocket::machines, { Area::saveBlock1, 0x7CC, 108, 1, false } },
            { GameAdminPocket::berries, { Area::saveBlock1, 0x97C, 66, 999, false } },
            { GameAdminPocket::medicine, { Area::saveBlock1, 0xA84, 44, 999, true } },
            { GameAdminPocket::battle, { Area::saveBlock1, 0xB34, 180, 999, true } },
        },
        {
            { GameAdminPocket::items,
                { { 137, 173 }, { 175, 227 }, { 229, 229 }, { 243, 243 }, { 245, 245 }, { 250, 253 },
                    { 255, 255 }, { 274, 274 }, { 358, 377 }, { 387, 399 }, { 593, 635 }, { 657, 691 } },
                { { 657, 691 } } },
            { GameAdminPocket::keys,
                { { 174, 174 }, { 468, 483 }, { 485, 487 }, { 489, 506 }, { 510, 516 }, { 636, 656 } },
                { { 470, 470 }, { 656, 656 } } },
            { GameAdminPocket::balls, { { 1, 27 } } },
            { GameAdminPocket::machines, { { 410, 467 } } },
            { GameAdminPocket::berries, { { 70, 136 } } },
            { GameAdminPocket::medicine, { { 28, 69 } } },
            { GameAdminPocket::battle,
                { { 230, 242 }, { 244, 244 }, { 246, 249 }, { 254, 254 }, { 256, 273 }, { 275, 357 },
                    { 378, 386 }, { 400, 400 } },
                { { 400, 400 } } },
        });
}

} // namespace

const std::map<std::string, GameAdminSession::FixedItemCatalog, std::less<>>&
GameAdminSession::replacementItemCatalogs()
{
    // Built once, on the first call, and kept for the life of the program, so references into it
    // stay valid. Initialisation of a local static is guarded by the language, which matters
    // because sessions are prepared in the background.
    static const std::map<std::string, FixedItemCatalog, std::less<>> catalogs {
        { "964f951a0fdaf209e4ea1344883ef0d557bb3a80", radicalRed() },
        { "891496dd316484c2bc99d63abe64b35a13ba34ce", redux() },
        { "207ed266cf2ebd209da0c0076eeda9c828d880f1", inclementEmerald() },
    };
    return catalogs;
}

} // namespace prylfeatures
