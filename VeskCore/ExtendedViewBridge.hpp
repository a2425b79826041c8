// Where the bridge hands the extended view its frames. All of these run on the handle's owner thread:
// the reset hook inside the bridge's reset of the core, the two frame hooks inside its frame-ended
// callback (before and after it captures the frame), the destroy hook when the handle is destroyed.
#pragma once

struct VeskCore;

namespace veskcore {

void extendedViewOnReset(VeskCore& handle);
void extendedViewBeforeFrameCapture(VeskCore& handle);
void extendedViewAfterFrameCapture(VeskCore& handle);
void destroyExtendedView(VeskCore& handle);

} // namespace veskcore
