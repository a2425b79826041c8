#pragma once

#include "tests/service/FakeSaveStatistics.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace fakeservice {

// The community snapshot's "world_activity": per retail region and per play mode the characters, how many
// of them have a save the service reads, and the leader boards ranked by those saves (collectors by species
// caught, explorers by species seen, badge leaders by badges).
class FakeWorldActivity {
public:
    struct Character {
        std::string username;
        std::string region;
        bool nuzlocke = false;
        std::optional<FakeSaveStatistics> statistics;
    };
    struct Ranked {
        std::string username;
        std::int64_t value = 0;
    };

    // Regions count their Normal characters only, with the players online there by region.
    static nlohmann::json make(const std::vector<Character>& characters,
        const std::map<std::string, int>& onlineByRegion, std::int64_t generatedAt);

    // One leader board: at most `limit` rows, best first, values above `bound` counted as `bound` and zero
    // values left out. Tied values share the rank of the first of them.
    static nlohmann::json leaders(std::vector<Ranked> ranked, std::size_t limit, std::int64_t bound);
};

} // namespace fakeservice
