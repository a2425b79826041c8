#pragma once

#include <cstdint>
#include <string>

namespace prylservices {

// One start of a presence session: callers compare the context they were given with the current one to
// discard late results of an earlier start.
struct PresenceContext {
    std::uint64_t generation = 0;
    std::string romID;
    std::string playerID;
    std::uint64_t credentialRevision = 0;
    bool operator==(const PresenceContext&) const = default;
};

} // namespace prylservices
