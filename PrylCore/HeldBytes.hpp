#pragma once

#include "PrylCore/GuardedRAMTransaction.hpp"
#include "PrylCore/MemorySnapshot.hpp"

#include <vector>

namespace prylcore {

// The bytes `memory` holds at each span of `spans`, in their order: the guards of a frame that must find
// the world as it was read.
std::vector<RAMExpectation> heldBytes(const MemorySnapshot& memory, const std::vector<RAMExpectation>& spans);

} // namespace prylcore
