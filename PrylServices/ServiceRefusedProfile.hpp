#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace prylservices {

// A character of the account's listing that this app cannot play: what can still be read of its record, so
// that the lobby can show it beside the others, say why it cannot be opened, and delete it.
struct ServiceRefusedProfile {
    enum class Fault {
        // Its region is none this app knows.
        unknownRegion,
        // Its region is played here with another cartridge than the one the service names.
        otherGame,
        // Its record breaks the listing's rules in some other way.
        unreadable,
    };

    // Each only when the record holds a well-formed one.
    std::optional<std::string> id;
    std::optional<std::string> username;
    // The region as the record names it; empty when it names none as text (then the record is unreadable).
    std::string region;
    Fault fault = Fault::unreadable;
    // Whether the record says the character is travelling or its run awaits a recovery, or does not say
    // what state it is in: such a character is not deleted.
    bool unsettled = true;

    // What can be read of `record`, a listing entry that failed its checks.
    static ServiceRefusedProfile read(const nlohmann::json& record);
    // The player's words for why the character cannot be opened.
    std::string reason() const;
    bool operator==(const ServiceRefusedProfile&) const = default;
};

} // namespace prylservices
