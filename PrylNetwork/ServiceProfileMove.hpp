#pragma once

#include <string>

namespace prylnetwork {

// The new home of a character that moved to another region. The region is its wire name, kept as text
// because it need not be a region this app knows.
struct ServiceProfileMove {
    std::string profile;
    std::string username;
    std::string region;

    bool operator==(const ServiceProfileMove&) const = default;
};

} // namespace prylnetwork
