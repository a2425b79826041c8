#pragma once

#include "PrylCore/CartridgeImage.hpp"
#include "PrylCore/FrameSnapshot.hpp"
#include "PrylFeatures/profiles/GameProfile.hpp"

#include <QCoro/QCoroTask>

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace prylfeatures {

// A shiny wild opponent the player met, and later caught.
struct GameShinyEncounter {
    std::string rom;
    // The save's trainer id bytes as 8 lower-case hexadecimal digits.
    std::string lineage;
    std::uint32_t personality = 0;
    std::uint32_t originalTrainer = 0;
    int nationalSpecies = 0;
    bool caught = false;
    // The first 80 bytes of the opponent's party record.
    std::vector<std::uint8_t> pokemon;
    bool operator==(const GameShinyEncounter&) const = default;
};

// Watches every frame of the running game for a wild battle against a shiny opponent that began in the
// overworld: reports the opponent when it appears and again when the battle ends with it caught. A value
// owned by its caller.
class GameShinyEncounterSession {
public:
    static constexpr std::size_t speciesEntries = 412;

    // A session for a cartridge the auto-save supports and whose national Pokédex table is known, read off
    // the caller's thread; none otherwise.
    static QCoro::Task<std::optional<GameShinyEncounterSession>> prepare(prylcore::CartridgeImage rom);
    // The synchronous work of `prepare`.
    static std::optional<GameShinyEncounterSession> make(const prylcore::CartridgeImage& rom);

    // `national[s]` is the national Pokédex number of species s; entry 0 is 0.
    GameShinyEncounterSession(GameProfile profile, std::vector<int> national);

    // One frame, in order; a gap in the sequence restarts the battle state. Memory that cannot be read
    // clears the state and reports nothing.
    std::optional<GameShinyEncounter> observe(const prylcore::NativeMemoryCapture& capture);
    void reset();

private:
    struct Locations {
        std::uint32_t outcome;
        std::uint32_t battleType;
        std::uint32_t opponent;
        std::uint32_t wildMask;
    };
    std::optional<GameShinyEncounter> inBattle(const prylcore::MemorySnapshot& memory, std::uint8_t outcome);
    std::optional<GameShinyEncounter> afterBattle(
        const prylcore::MemorySnapshot& memory, std::uint8_t outcome);
    std::optional<GameShinyEncounter> opponent(const prylcore::MemorySnapshot& memory) const;
    void restart(const prylcore::NativeMemoryCapture& capture, const std::string& lineage);

    GameProfile m_profile;
    std::vector<int> m_national;
    Locations m_at;
    std::optional<std::uint64_t> m_generation;
    std::optional<std::uint64_t> m_lastSequence;
    std::optional<std::string> m_lineage;
    bool m_sawField = false;
    bool m_inBattle = false;
    bool m_eligible = false;
    std::optional<GameShinyEncounter> m_candidate;
    std::uint8_t m_observedOutcome = 0;
};

} // namespace prylfeatures

// Keys "rom", "lineage", "personality", "originalTrainer", "nationalSpecies", "caught" and "pokemon" (the
// bytes in Base64), written in that order.
template <> struct nlohmann::adl_serializer<prylfeatures::GameShinyEncounter> {
    static prylfeatures::GameShinyEncounter from_json(const nlohmann::ordered_json& json);
    static void to_json(nlohmann::ordered_json& json, const prylfeatures::GameShinyEncounter& encounter);
};
