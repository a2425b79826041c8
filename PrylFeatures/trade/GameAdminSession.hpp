#pragma once

#include "PrylCore/CartridgeImage.hpp"
#include "PrylCore/FrameSnapshot.hpp"
#include "PrylCore/GuardedRAMTransaction.hpp"
#include "PrylCore/MemorySnapshot.hpp"
#include "PrylFeatures/profiles/GameProfile.hpp"
#include "PrylFeatures/trade/GameAdminErrors.hpp"
#include "PrylFeatures/trade/GameTradeSession.hpp"
#include "PrylTrade/TradeEvolutionMechanics.hpp"

#include <QCoro/QCoroTask>

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace prylfeatures {

struct GameAdminSpecies {
    // The ROM's internal species index.
    int id = 0;
    int national = 0;
    std::string name;
    bool operator==(const GameAdminSpecies&) const = default;
};

struct GameAdminItem {
    int id = 0;
    std::string name;
    GameAdminPocket pocket = GameAdminPocket::items;
    bool operator==(const GameAdminItem&) const = default;
};

// What the operator may give to their own running game, and where its bag lies: species and items of the
// loaded cartridge, each bag pocket with its size and quantity rules, and the idle gate for the writes.
// A value owned by its caller.
class GameAdminSession {
public:
    struct Species {
        GameAdminSpecies display;
        pryltrade::TradeEvolutionMechanics mechanics;
        std::uint8_t friendship = 0;
        bool secondAbility = false;
        bool operator==(const Species&) const = default;
    };

    struct ItemCatalog {
        struct Pocket {
            // Where `offset` counts from: the current address of a save block, or the bus itself.
            enum class Area { saveBlock1, saveBlock2, absolute };
            Area area = Area::saveBlock1;
            std::uint32_t offset = 0;
            // Number of 4-byte slots.
            int capacity = 0;
            // Highest quantity one slot holds.
            int limit = 0;
            // Whether one item may take more than one slot.
            bool stacks = false;
            bool operator==(const Pocket&) const = default;
        };
        // Offset in save block 2 of the key whose low half is XORed into every quantity.
        std::uint32_t quantityKey = 0;
        std::map<GameAdminPocket, Pocket> pockets;
        // Flat pairs of item id and pocket raw value: every item that may stand in the bag.
        std::vector<std::uint16_t> inventory;
        // The items that may be given, with their names.
        std::vector<std::pair<int, std::string>> offered;
        bool operator==(const ItemCatalog&) const = default;
    };

    // The catalogue of a hack that moved or enlarged its bag. Which items it holds and offers is fixed;
    // what it calls them is the cartridge's own text.
    struct FixedItemCatalog {
        std::uint32_t quantityKey = 0;
        std::map<GameAdminPocket, ItemCatalog::Pocket> pockets;
        std::vector<std::uint16_t> inventory;
        // Ascending item ids.
        std::vector<int> offered;
        // The catalogue with the names `itemNames` gives the offered items; an item without a name is
        // not offered.
        ItemCatalog named(const std::map<int, std::string>& itemNames) const;
    };

    struct Bag {
        std::uint32_t quantityKey = 0;
        std::map<GameAdminPocket, ItemCatalog::Pocket> pockets;
        bool operator==(const Bag&) const = default;
    };

    // A session for a cartridge with an item catalogue, built off the caller's thread; none otherwise.
    static QCoro::Task<std::optional<GameAdminSession>> prepare(prylcore::CartridgeImage rom);
    // Throws GameAdminError (unsupportedROM, invalidCatalog) and TradeEvolutionError of a species' tables.
    explicit GameAdminSession(const prylcore::CartridgeImage& rom);
    // The session of an image identified as `profile`'s cartridge; throws as above.
    GameAdminSession(const prylcore::CartridgeImage& rom, const GameProfile& profile);
    // A session with the retail bag.
    GameAdminSession(GameProfile profile, std::map<int, Species> catalog, std::map<int, GameAdminItem> items);
    // A session without species. Throws GameAdminError::invalidCatalog for an inventory pocket outside 1 to
    // 7, an offered item the inventory or the bag has no pocket for, and nothing offered.
    GameAdminSession(GameProfile profile, const ItemCatalog& track,
        std::map<int, GameTradeSession::NameBytes> speciesNames);

    static Bag retailBag(bool emerald);
    // Radical Red 4.1, Crystal Advance Redux and Inclement Emerald, by ROM SHA-1.
    static const std::map<std::string, FixedItemCatalog, std::less<>>& replacementItemCatalogs();

    // By national number.
    std::vector<GameAdminSpecies> species() const;
    // By item id.
    std::vector<GameAdminItem> items() const;

    // One frame of the running game for the idle gate: whether it has stood idle and steady long enough.
    bool observe(const std::optional<prylcore::NativeMemoryCapture>& capture,
        const std::optional<pryltrade::TradeDeliveryIdentity>& identity, bool isRunning);
    // `quantity` of `item` added to its pocket, as one guarded write of the whole pocket over `memory`,
    // taken under the input reservation. Throws GameAdminError, the snapshot's read errors and the RAM
    // values' validation errors.
    prylcore::GuardedRAMTransaction planItem(const prylcore::MemorySnapshot& memory,
        const pryltrade::TradeDeliveryIdentity& identity, int item, int quantity);

    const std::string& romSHA1() const { return m_romSHA1; }
    const GameProfile& profile() const { return m_profile; }
    const std::map<int, Species>& catalog() const { return m_catalog; }
    const std::map<int, GameAdminItem>& itemTable() const { return m_itemTable; }
    const std::map<int, GameAdminPocket>& pocketOf() const { return m_pocketOf; }
    const Bag& bag() const { return m_bag; }
    const GameTradeSession& gate() const { return m_gate; }

private:
    GameAdminSession(GameProfile profile, std::map<int, Species> catalog, std::map<int, GameAdminItem> items,
        std::map<int, GameAdminPocket> pocketOf, Bag bag, std::map<int, GameTradeSession::NameBytes> names);
    prylcore::GuardedRAMTransaction transaction(const GameTradeObservation& observation,
        const std::vector<prylcore::RAMExpectation>& additional,
        std::vector<prylcore::RAMReplacement> writes) const;

    std::string m_romSHA1;
    GameProfile m_profile;
    std::map<int, Species> m_catalog;
    std::map<int, GameAdminItem> m_itemTable;
    std::map<int, GameAdminPocket> m_pocketOf;
    Bag m_bag;
    GameTradeSession m_gate;
};

} // namespace prylfeatures
