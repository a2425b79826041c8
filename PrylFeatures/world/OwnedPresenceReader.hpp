#pragma once

#include "PrylFeatures/profiles/GameProfile.hpp"
#include "PrylFeatures/world/GameFollowerReader.hpp"
#include "PrylFeatures/world/WorldCapabilities.hpp"
#include "PrylFeatures/world/WorldRAMReader.hpp"
#include "PrylWorld/world/RemotePlayer.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

namespace prylfeatures {

// One party Pokémon as the presence publishes it.
struct PresencePartyMon {
    // The game's internal species number.
    std::int64_t species = 0;
    std::int64_t level = 0;
    std::int64_t item = 0;
    // The non-zero moves in slot order.
    std::vector<std::int64_t> moves;
    // Maximum HP, attack, defence, speed, special attack, special defence.
    std::vector<std::int64_t> stats;
    std::int64_t nature = 0;

    // Decodes a 100-byte Gen-3 party record; nothing without a species. The checksum is not checked.
    static std::optional<PresencePartyMon> make(std::span<const std::uint8_t> bytes, bool plaintext);

    // "species:level:item:moves:stats:nature", the lists joined by ".".
    std::string wire() const;

    bool operator==(const PresencePartyMon&) const = default;
};

// Reads from one frame the presence the player publishes: where and how the avatar stands, the party, the
// follower and the save's lineage, with the flags that decide whether there is a presence at all. Keeps
// only the party last read on a map where the party is the player's own. Owned by one world session.
class OwnedPresenceReader {
public:
    struct Sample {
        std::optional<prylworld::PrylPresence> presence;
        bool busy = true;
        bool playerIsOnMap = false;
        bool isOnOverworldScreen = false;
        bool isolated = false;
        bool questLog = false;
        // The trainer id bytes of save block 2 as lowercase hexadecimal, in memory order.
        std::optional<std::string> lineage;
        std::vector<std::string> party;
        std::vector<std::string> partyDetails;
        std::optional<prylworld::FollowerAppearance> followerLead;

        bool operator==(const Sample&) const = default;
    };

    OwnedPresenceReader(GameProfile profile, WorldCapabilities capabilities,
        std::optional<GameFollowerReader> followerReader);

    Sample sample(const WorldRAMReader& reader);
    void forgetOwnParty() { m_lastOwnParty.clear(); }

private:
    struct Basics;
    std::vector<PresencePartyMon> party(
        const WorldRAMReader& reader, const Basics& basics, const std::optional<GameProfile::MapKey>& map);
    // Nothing when the party records cannot be read.
    std::optional<std::vector<PresencePartyMon>> readParty(
        const WorldRAMReader& reader, bool plaintext) const;
    void readTrainer(
        const WorldRAMReader& reader, Sample& sample, std::string& name, std::int64_t& gender) const;

    GameProfile m_profile;
    WorldCapabilities m_capabilities;
    std::optional<GameFollowerReader> m_followerReader;
    std::map<std::int64_t, std::set<std::int64_t>> m_wheelieAnims;
    std::vector<PresencePartyMon> m_lastOwnParty;
};

} // namespace prylfeatures
