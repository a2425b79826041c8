#pragma once

#include "PrylServices/ServiceGameRegion.hpp"
#include "PrylServices/admin/ServiceAdminAction.hpp"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

// The records the operator service answers with. Each is checked against the request it answers by
// ServiceAdminWire::decode; a record that exists passed those checks.
namespace prylservices {

// The caller's operator access. A player who is not eligible has role "player" and no capabilities.
struct ServiceAdminStatus {
    std::int64_t v = 1;
    std::string state;
    std::string actorProfile;
    std::string role;
    bool eligible = false;
    std::vector<std::string> capabilities;
    std::vector<std::string> nativeCapabilities;
    bool operator==(const ServiceAdminStatus&) const = default;
};

// One row of the roster, identified by its profile.
struct ServiceAdminPlayer {
    std::string profile;
    std::string account;
    std::string name;
    ServiceGameRegion region = ServiceGameRegion::kanto;
    std::string rom;
    std::string role;
    bool banned = false;
    bool muted = false;
    bool operator==(const ServiceAdminPlayer&) const = default;
};

struct ServiceAdminRoster {
    std::int64_t v = 1;
    std::string state;
    std::vector<ServiceAdminPlayer> players;
    // The cursor of the following page; none on the last.
    std::optional<std::string> next;
    bool operator==(const ServiceAdminRoster&) const = default;
};

// The result of a moderation.
struct ServiceAdminChange {
    std::int64_t v = 1;
    std::string state;
    std::string operation;
    std::string action;
    std::string targetKind;
    std::string targetID;
    bool active = false;
    std::vector<std::string> affectedProfiles;
    std::int64_t auditID = 0;
    bool operator==(const ServiceAdminChange&) const = default;
};

// One audit-log entry, identified by its id.
struct ServiceAdminEvent {
    std::int64_t id = 0;
    std::int64_t at = 0;
    std::optional<std::string> actorProfile;
    std::optional<std::string> actorAccount;
    std::string action;
    std::string targetKind;
    std::string targetID;
    std::string reason;
    bool previousActive = false;
    bool active = false;
    std::string operation;
    bool operator==(const ServiceAdminEvent&) const = default;
};

struct ServiceAdminAudit {
    std::int64_t v = 1;
    std::string state;
    std::vector<ServiceAdminEvent> events;
    std::optional<std::int64_t> next;
    bool operator==(const ServiceAdminAudit&) const = default;
};

// The result of an announcement or of cancelling its countdown.
struct ServiceAdminAnnouncement {
    std::int64_t v = 1;
    std::string state;
    std::string operation;
    std::string action;
    std::int64_t auditID = 0;
    std::optional<std::int64_t> shutdownAt;
    bool operator==(const ServiceAdminAnnouncement&) const = default;
};

// The service's grant of one private edit, bound to the request it answers.
struct ServiceAdminNativeAuthorization {
    std::int64_t v = 1;
    std::string state;
    std::string actorProfile;
    std::string operation;
    ServiceAdminNativeRequest::Purpose purpose = ServiceAdminNativeRequest::Purpose::spawnItem;
    std::string rom;
    std::uint64_t generation = 0;
    std::string requestSHA256;
    std::optional<std::string> format;
    std::optional<std::int64_t> codeCount;
    std::int64_t expiresAt = 0;
    std::int64_t auditID = 0;
    std::optional<std::int64_t> species;
    std::optional<std::int64_t> level;
    std::optional<bool> shiny;
    std::optional<std::uint32_t> personalityEntropy;
    std::optional<std::string> giftID;

    // Seconds left at `now`: never more than the purpose's cap (300 for the leased controls, 15 for the
    // one-shot edits), however late the service's expiry, and 0 once it has passed.
    double remainingSeconds(
        std::chrono::system_clock::time_point now = std::chrono::system_clock::now()) const;

    bool operator==(const ServiceAdminNativeAuthorization&) const = default;
};

// A natural shiny encounter an operator queued for a player.
struct ServiceEncounterGift {
    std::string id;
    std::string targetProfile;
    std::uint32_t personalityEntropy = 0;
    std::int64_t expiresAt = 0;
};

struct ServiceEncounterGiftReply {
    std::int64_t v = 1;
    std::string state;
    std::string actorProfile;
    // None when a poll finds no gift.
    std::optional<ServiceEncounterGift> gift;
};

using ServiceAdminReply = std::variant<ServiceAdminStatus, ServiceAdminRoster, ServiceAdminChange,
    ServiceAdminAudit, ServiceAdminNativeAuthorization, ServiceEncounterGiftReply, ServiceAdminAnnouncement>;

} // namespace prylservices
