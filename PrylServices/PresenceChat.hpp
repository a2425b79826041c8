#pragma once

#include "PrylServices/PresenceContext.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The chat of the presence connection as values: channels, the service's allowance, lines and the state the
// session reports.
namespace prylservices {

enum class PresenceChatChannel { local, global };

std::string_view rawValue(PresenceChatChannel channel);
std::optional<PresenceChatChannel> presenceChatChannel(std::string_view rawValue);

enum class PresenceChatRegion { kanto, johto, hoenn, kantoRadical, johtoRedux, hoennInclement };

std::optional<PresenceChatRegion> presenceChatRegion(std::string_view rawValue);
std::string_view title(PresenceChatRegion region);
// The region of a known cartridge identity (40 lower-case hexadecimal characters); none otherwise.
std::optional<PresenceChatRegion> presenceChatRegionForROM(std::string_view romID);

enum class PresenceChatMessageKind { regionJoin };

std::optional<PresenceChatMessageKind> presenceChatMessageKind(std::string_view rawValue);

struct PresenceChatCapabilities {
    bool local = false;
    bool global = false;
    std::int64_t maximumLength = 0;
    std::int64_t localHops = 0;
    bool allows(PresenceChatChannel channel) const
    {
        return channel == PresenceChatChannel::local ? local : global;
    }
    bool operator==(const PresenceChatCapabilities&) const = default;
};

struct PresenceChatMessage {
    std::string id;
    PresenceChatChannel channel = PresenceChatChannel::local;
    std::string player;
    std::string name;
    std::string text;
    std::int64_t sentAt = 0;
    std::int64_t mapGroup = 0;
    std::int64_t mapNum = 0;
    std::string rom;
    std::optional<std::string> nonce;
    std::optional<PresenceChatRegion> region;
    std::optional<PresenceChatMessageKind> kind;
    std::optional<std::string> system;
    std::optional<std::int64_t> shutdownAt;

    std::optional<PresenceChatRegion> displayRegion() const
    {
        return region ? region : presenceChatRegionForROM(rom);
    }
    bool isRegionJoin() const { return kind.has_value(); }
    bool isSystem() const { return system.has_value(); }
    // A global line from a known region shows the region's title after the name: "Ash [Kanto]".
    std::string senderLabel() const;
    bool operator==(const PresenceChatMessage&) const = default;
};

struct PresenceChatEntry {
    PresenceChatMessage message;
    double receivedAt = 0;
    const std::string& id() const { return message.id; }
    bool operator==(const PresenceChatEntry&) const = default;
};

// The chat state of a connection.
struct PresenceChatSnapshot {
    std::optional<PresenceContext> context;
    std::optional<PresenceChatCapabilities> capabilities;
    std::vector<PresenceChatEntry> entries;
    std::optional<std::string> error;
    bool maintenance = false;

    // No chat: used where no presence session exists.
    static PresenceChatSnapshot unavailable() { return {}; }
    bool operator==(const PresenceChatSnapshot&) const = default;
};

} // namespace prylservices
