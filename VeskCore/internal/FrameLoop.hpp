#pragma once

struct VeskCore;

namespace veskcore {

// The library's end-of-video-frame callback: fills the frame packet. Runs inside the core's frame.
void frame_ended(VeskCore& handle);
// The same as the library calls it, with the handle as context: the bridge's entry in a core's callbacks.
void frame_ended_callback(void* context);

} // namespace veskcore
