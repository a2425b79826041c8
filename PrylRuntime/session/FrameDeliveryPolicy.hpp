#pragma once

#include <optional>
#include <string_view>

namespace prylruntime {

// How the display takes frames: every frame in order (at most two wait), or only the newest.
enum class FrameDeliveryPolicy { latest, ordered };
std::string_view rawValue(FrameDeliveryPolicy policy);
std::optional<FrameDeliveryPolicy> frameDeliveryPolicyFromRawValue(std::string_view raw);

} // namespace prylruntime
