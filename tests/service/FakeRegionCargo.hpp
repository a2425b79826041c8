#pragma once

#include "PrylFeatures/profiles/GameProfile.hpp"
#include "PrylServices/ServiceGameRegion.hpp"
#include "tests/service/FakeFerrySaves.hpp"

#include <QByteArray>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// What the region ferry carries from one region's game into another's: the party, the bag's items, the money
// and the PC storage of the traveller's save, as each game keeps them.
namespace fakeservice {

// The regions a character of `region` sails between: the three originals, or the three replacements.
const std::vector<prylservices::ServiceGameRegion>& regionFamily(prylservices::ServiceGameRegion region);

// The bag's pockets, in the order the games keep them.
enum class RegionPocket { items, keyItems, balls, machines, berries };
// Whether the region ferry carries the items of `pocket` (items, balls and berries); key items and machines
// stay in each region's game.
bool regionPocketTravels(RegionPocket pocket);

// How a region's game keeps what the region ferry carries.
struct RegionFerryGame {
    std::string rom;
    FerrySaveLayout save;
    prylfeatures::GameProfile profile;
    // Save block 2's encryption key, save block 1's money, and the bag's pockets in save block 1 (where each
    // starts and how many slots it has), all in the saves' first sections.
    std::size_t key = 0;
    std::size_t money = 0;
    std::array<std::pair<std::size_t, std::size_t>, 5> pockets {};

    // The game of the cartridge `rom`; none for one whose saves or Pokémon the service cannot read.
    static std::optional<RegionFerryGame> of(const std::string& rom);
};

// What the newest slot of a save holds that the region ferry carries.
struct RegionFerryHoldings {
    struct Item {
        RegionPocket pocket = RegionPocket::items;
        int id = 0;
        int quantity = 0;
    };
    // The party's records as the game keeps them, 100 bytes each.
    std::vector<QByteArray> party;
    std::vector<Item> bag;
    std::int64_t money = 0;
    // The PC's occupied slots' records (80 bytes each), box by box.
    std::vector<QByteArray> boxes;
};

// What `image`, a save of `game`, holds; none when it is no save of that game.
std::optional<RegionFerryHoldings> regionHoldings(const QByteArray& image, const RegionFerryGame& game);

// The record `record` of the game `from` as the game `into` keeps it (a party record, or a box record's 80
// bytes); none when it does not read whole.
std::optional<QByteArray> regionRecord(
    const QByteArray& record, const RegionFerryGame& into, const RegionFerryGame& from);

// `target`, a save of `into`, as the traveller from `source`, a save of `from`, arrives in it: with the
// party, the money and the PC storage of `source`, each Pokémon as `into` keeps it, and `carried` as the
// items of the travelling pockets, whatever they held; the other pockets keep theirs. None when either image
// is no save of its game, a Pokémon does not read whole, or a pocket has no room.
std::optional<QByteArray> regionArrival(QByteArray target, const QByteArray& source,
    const RegionFerryGame& into, const RegionFerryGame& from,
    const std::vector<RegionFerryHoldings::Item>& carried);

} // namespace fakeservice
