#pragma once

#include "Platform/OffThread.hpp"

namespace quorhost {

using platform::offThread;

} // namespace quorhost
