#pragma once

#include "PrylNetwork/ServiceProfileMove.hpp"
#include "PrylServices/ServiceBattleRecord.hpp"
#include "PrylServices/ServiceGameRegion.hpp"
#include "PrylServices/ServiceNuzlockeRecords.hpp"
#include "PrylServices/ServiceProfile.hpp"
#include "PrylServices/ServiceWorldActivity.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace prylservices {

// One character of the account, exactly as the profile service sends it. Decoding checks only types and
// enumeration values; validate() checks consistency.
struct ServiceGameProfile {
    enum class State { initializing, initialized, travelPending };
    enum class ResumeMode { freshIntro, authoritativeContinue, ferryRecovery };

    struct Travel {
        enum class Phase { awaitingInitialization, awaitingArrivalValidation };
        std::string transfer;
        ServiceGameRegion destination = ServiceGameRegion::kanto;
        Phase phase = Phase::awaitingInitialization;
        bool operator==(const Travel&) const = default;
    };

    struct Stats {
        std::optional<std::int64_t> playtimeSeconds;
        std::optional<std::int64_t> partyCount;
        std::optional<std::int64_t> badges;
        std::optional<std::int64_t> badgeCapacity;
        std::optional<std::int64_t> money;
        std::optional<std::int64_t> pokedexSeen;
        std::optional<std::int64_t> pokedexCaught;
        std::optional<std::string> pokedexScope;
        std::string status;
        bool operator==(const Stats&) const = default;
    };

    struct SharedDex {
        static constexpr std::size_t byteCount = 62;
        std::string policy;
        std::string seen;
        std::string caught;

        static std::optional<std::vector<std::uint8_t>> bytes(std::string_view text);
        std::optional<std::vector<std::uint8_t>> seenBytes() const { return bytes(seen); }
        std::optional<std::vector<std::uint8_t>> caughtBytes() const { return bytes(caught); }
        bool isValid() const;
        bool operator==(const SharedDex&) const = default;
    };

    std::string id;
    std::string username;
    ServiceGameRegion region = ServiceGameRegion::kanto;
    std::string rom;
    std::int64_t regionRevision = 0;
    State state = State::initializing;
    ResumeMode resumeMode = ResumeMode::freshIntro;
    std::optional<std::string> campaign;
    std::optional<std::uint32_t> saveCounter;
    std::optional<std::int64_t> saveRevision;
    std::optional<Travel> travel;
    Stats stats;
    std::optional<bool> nuzlockeFlag;
    std::optional<bool> runEndedFlag;
    std::optional<bool> runRecoveryPendingFlag;
    std::optional<std::int64_t> seedVersion;
    std::optional<std::int64_t> rulesVersion;
    std::optional<ServiceNuzlockeRunCard> runCard;
    std::optional<ServiceWorldActivity> worldActivity;
    std::optional<ServiceBattleRecord> battle;
    std::optional<SharedDex> sharedDex;
    std::optional<ServiceMigrationObedience> migrationObedience;

    bool nuzlocke() const { return nuzlockeFlag.value_or(false); }
    bool runEnded() const { return runEndedFlag.value_or(false); }
    bool runRecoveryPending() const { return runRecoveryPendingFlag.value_or(false); }
    bool supportsNuzlockeRules() const { return nuzlocke() && seedVersion == 1 && rulesVersion == 1; }
    static std::int64_t pokedexBound(const std::optional<std::string>& scope);

    // Throws ServiceProfileError invalidResponse on the first rule that fails.
    void validate() const;

    static ServiceGameProfile fromJson(const nlohmann::json& json);
    nlohmann::json toJson() const;
    bool operator==(const ServiceGameProfile&) const = default;
};

// The result of joining a character. Never printed: it holds the character's token.
struct ServiceProfileJoin {
    ServiceGameProfile profile;
    std::string authorityAccount;
    std::int64_t expiresAt = 0;
    std::string token;

    // The provisioning the player model's service hub runs with on the server the join was made on.
    ServiceProvisioning provisioning(const ServiceProfile& server) const;

    std::string description() const { return "ServiceProfileJoin(<redacted>)"; }
    std::string debugDescription() const { return description(); }
};

using prylnetwork::ServiceProfileMove;

// The title of the moved character's region when this app knows it, else its wire name as sent.
std::string regionTitle(const ServiceProfileMove& move);

} // namespace prylservices
