#pragma once

struct VeskCore;

namespace veskcore {

// The library's end-of-video-frame callback: fills the frame packet. Runs inside the core's frame.
void frame_ended(VeskCore& handle);

} // namespace veskcore
