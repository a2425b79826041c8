#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace prylservices {

// One private edit of the operator's own running game, described for the service's authorisation: the
// edit's purpose, the cartridge load it is bound to and the digest of exactly what it changes.
struct ServiceAdminNativeRequest {
    enum class Purpose { cheatCodes, spawnItem, nextWildEncounter, nextCatch, battleXP5, teleportSelf };

    static std::string_view rawValue(Purpose purpose);
    static std::optional<Purpose> purposeFromRawValue(std::string_view text);

    std::string operation;
    Purpose purpose = Purpose::spawnItem;
    std::string rom;
    std::uint64_t generation = 0;
    std::string requestSHA256;
    std::optional<std::string> format;
    std::optional<std::int64_t> codeCount;
    std::optional<std::int64_t> species;
    std::optional<std::int64_t> level;
    std::optional<bool> shiny;
    std::optional<std::uint32_t> personalityEntropy;

    // Throws ServiceProfileError invalidRequest when a bound of the purpose is broken or the digest is not
    // the one the game side computes for it.
    void validate() const;

    bool operator==(const ServiceAdminNativeRequest&) const = default;
};

// One operator request to "/v3/admin": the acting character and what it asks.
struct ServiceAdminAction {
    enum class Moderation { ban, unban, mute, unmute };
    static constexpr std::array allModerations { Moderation::ban, Moderation::unban, Moderation::mute,
        Moderation::unmute };
    static std::string_view rawValue(Moderation moderation);
    static std::optional<Moderation> moderationFromRawValue(std::string_view text);

    enum class Scope { account, profile };
    static constexpr std::array allScopes { Scope::account, Scope::profile };
    static std::string_view rawValue(Scope scope);
    static std::optional<Scope> scopeFromRawValue(std::string_view text);

    struct Status {
        bool operator==(const Status&) const = default;
    };
    struct Roster {
        std::optional<std::string> after;
        std::int64_t limit = 0;
        bool operator==(const Roster&) const = default;
    };
    struct Audit {
        std::optional<std::int64_t> after;
        std::int64_t limit = 0;
        bool operator==(const Audit&) const = default;
    };
    struct Moderate {
        Moderation action = Moderation::ban;
        std::string operation;
        Scope targetKind = Scope::profile;
        std::string targetID;
        std::string reason;
        bool operator==(const Moderate&) const = default;
    };
    struct Announce {
        std::string operation;
        std::string text;
        std::optional<std::int64_t> shutdownIn;
        bool operator==(const Announce&) const = default;
    };
    struct AnnounceCancel {
        std::string operation;
        bool operator==(const AnnounceCancel&) const = default;
    };
    struct GiftPoll {
        bool operator==(const GiftPoll&) const = default;
    };
    struct GiftCreate {
        std::string operation;
        std::string target;
        bool operator==(const GiftCreate&) const = default;
    };
    // Claims a waiting encounter gift, or confirms a claimed one again.
    struct GiftNative {
        std::string id;
        ServiceAdminNativeRequest request;
        bool revalidate = false;
        bool operator==(const GiftNative&) const = default;
    };
    // Asks for the authorisation of a private edit, or confirms it again.
    struct Native {
        ServiceAdminNativeRequest request;
        bool revalidate = false;
        bool operator==(const Native&) const = default;
    };
    using Kind = std::variant<Status, Roster, Audit, Moderate, Announce, AnnounceCancel, GiftPoll, GiftCreate,
        GiftNative, Native>;

    std::string actorProfile;
    Kind kind;

    // Every operator request needs a signed-in login session.
    bool requiresAccount() const { return true; }

    // The compact JSON body, keys sorted and slashes escaped. Throws ServiceProfileError invalidRequest when
    // a bound is broken; nothing is written then.
    std::vector<std::uint8_t> encoded() const;

    template <typename Case> const Case* as() const { return std::get_if<Case>(&kind); }

    bool operator==(const ServiceAdminAction&) const = default;
};

} // namespace prylservices
