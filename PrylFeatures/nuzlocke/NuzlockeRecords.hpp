#pragma once

#include <nlohmann/json_fwd.hpp>

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The value records that nuzlocke rule events, run states, journal entries and service requests are built
// from. Each record with rules has a checking `make` and a `validate()` that applies the same rules; both
// throw NuzlockeError `invalidEvent`. The JSON readers check nothing (not even the fixed `kind` texts), so
// every reader of a file, message or reply validates before use. Plain values: any thread.
namespace prylfeatures {

// The identity of one Pokémon; `shedinja` is set exactly for a Shedinja. Ordered so that sets hold it.
struct NuzlockePokemonID {
    static constexpr std::int64_t shedinjaNational = 292;

    std::uint32_t personality = 0;
    std::uint32_t otID = 0;
    bool shedinja = false;

    // The identity of a Pokémon of the national number `species`.
    static NuzlockePokemonID ofSpecies(std::uint32_t personality, std::uint32_t otID, std::int64_t species)
    {
        return { personality, otID, species == shedinjaNational };
    }

    auto operator<=>(const NuzlockePokemonID&) const = default;
};

// The place an encounter belongs to: the unit of the one-catch-per-area rule. A fixed encounter (a scripted
// or roaming Pokémon) forms an area of its own, named by `staticID`, with area number 0.
struct NuzlockeArea {
    std::string rom;
    std::int64_t area = 0;
    std::optional<std::string> staticID;

    // The area number becomes 0 when `staticID` is present.
    static NuzlockeArea make(std::string rom, std::int64_t area, std::optional<std::string> staticID);
    void validate() const;

    auto operator<=>(const NuzlockeArea&) const = default;
};

struct NuzlockeEncounter {
    std::string id;
    NuzlockeArea area;
    NuzlockePokemonID pokemon;
    std::int64_t species = 0; // national number
    std::int64_t line = 0; // the evolution line's national number
    bool shiny = false;

    // Keeps `area` exactly as given.
    static NuzlockeEncounter make(std::string id, NuzlockeArea area, NuzlockePokemonID pokemon,
        std::int64_t species, std::int64_t line, bool shiny);
    void validate() const;

    bool operator==(const NuzlockeEncounter&) const = default;
};

// A catch about to be allowed, tied to the native checkpoint taken at that moment.
struct NuzlockeCaptureIntent {
    static constexpr std::string_view kindText = "capture_intent";
    static constexpr std::size_t sourceBytes = 100;
    static constexpr std::size_t nativeTrainerBytes = 13;

    std::string kind;
    std::string encounter;
    std::string checkpointSHA256;
    std::vector<std::uint8_t> source; // the party record the catch starts from
    std::vector<std::uint8_t> nativeTrainer;
    std::uint32_t rngState = 0;
    std::uint32_t liquidCrystalFlag = 0;

    static NuzlockeCaptureIntent make(std::string encounter, std::string checkpointSHA256,
        std::vector<std::uint8_t> source, std::vector<std::uint8_t> nativeTrainer, std::uint32_t rngState,
        std::uint32_t liquidCrystalFlag);
    void validate() const;
    // 64 lowercase hexadecimal characters: a SHA-256 as text.
    static bool hash(std::string_view text);

    bool operator==(const NuzlockeCaptureIntent&) const = default;
};

// Where a caught Pokémon was stored: "party" slot 0-5, or "pc" box 0-24 slot 0-29.
struct NuzlockeCaptureDestination {
    std::string kind;
    std::int64_t slot = 0;
    std::optional<std::int64_t> box;

    // The game's 16-bit storage location: 0-5 the party, 6-755 the boxes in order, 30 slots a box.
    static NuzlockeCaptureDestination make(std::uint16_t nativeLocation);
    void validate() const;

    bool operator==(const NuzlockeCaptureDestination&) const = default;
};

// The catch after the Pokémon was delivered: a party record in the party, a box record in the PC.
struct NuzlockeCaptureFinalized {
    static constexpr std::string_view kindText = "capture_finalized";
    static constexpr std::size_t partyRecordBytes = 100;
    static constexpr std::size_t boxRecordBytes = 80;

    std::string kind;
    std::string encounter;
    std::string checkpointSHA256;
    std::vector<std::uint8_t> delivered;
    NuzlockeCaptureDestination destination;

    static NuzlockeCaptureFinalized make(std::string encounter, std::string checkpointSHA256,
        std::vector<std::uint8_t> delivered, NuzlockeCaptureDestination destination);
    void validate() const;

    bool operator==(const NuzlockeCaptureFinalized&) const = default;
};

// How an encounter ended.
enum class NuzlockeOutcome { caught, fled, defeated, interrupted };
// Why a Pokémon died or the run was wiped.
enum class NuzlockeCause { battle, poison, whiteout };

std::string_view rawValue(NuzlockeOutcome outcome);
std::string_view rawValue(NuzlockeCause cause);
std::optional<NuzlockeOutcome> nuzlockeOutcome(std::string_view rawValue);
std::optional<NuzlockeCause> nuzlockeCause(std::string_view rawValue);

// Keys are snake_case, bytes standard base64; "static_id" and "box" are left out when absent and read as
// absent when null. Readers need every other key, ignore unknown ones and fail with nlohmann's exceptions on
// a wrong type, a number outside its field, bad base64 or an unknown outcome or cause.
void to_json(nlohmann::json& json, const NuzlockePokemonID& pokemon);
void from_json(const nlohmann::json& json, NuzlockePokemonID& pokemon);
void to_json(nlohmann::json& json, const NuzlockeArea& area);
void from_json(const nlohmann::json& json, NuzlockeArea& area);
void to_json(nlohmann::json& json, const NuzlockeEncounter& encounter);
void from_json(const nlohmann::json& json, NuzlockeEncounter& encounter);
void to_json(nlohmann::json& json, const NuzlockeCaptureIntent& intent);
void from_json(const nlohmann::json& json, NuzlockeCaptureIntent& intent);
void to_json(nlohmann::json& json, const NuzlockeCaptureDestination& destination);
void from_json(const nlohmann::json& json, NuzlockeCaptureDestination& destination);
void to_json(nlohmann::json& json, const NuzlockeCaptureFinalized& finalized);
void from_json(const nlohmann::json& json, NuzlockeCaptureFinalized& finalized);
void to_json(nlohmann::json& json, NuzlockeOutcome outcome);
void from_json(const nlohmann::json& json, NuzlockeOutcome& outcome);
void to_json(nlohmann::json& json, NuzlockeCause cause);
void from_json(const nlohmann::json& json, NuzlockeCause& cause);

} // namespace prylfeatures
