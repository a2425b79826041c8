#pragma once

#include "VeskCore/VeskCore.h"

#include <cstdint>

struct VeskCore;

namespace veskcore {

enum class RebuildKind {
    recovery, // replays what the event's battle left behind
    projection, // the save as of the start of the pending wild battle
};

// Rebuilds the battery save of a checkpoint image on a scratch core; the result codes of both entry points.
VeskResult nuz_rebuild_save(VeskCore* handle, RebuildKind kind, const std::uint8_t* image,
    std::uint64_t length, const std::uint8_t* deadIdentities, std::uint64_t deadLength, std::uint8_t* buffer,
    std::uint64_t capacity, std::uint64_t* resultLength, std::uint8_t* record);

} // namespace veskcore
