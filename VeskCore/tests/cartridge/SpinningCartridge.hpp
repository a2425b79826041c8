#pragma once

// What the spinning test cartridge (SpinningCartridge.s) does: it ends `endedFrames` frames, then runs one
// that never ends. Its image is at VESK_SPINNING_CARTRIDGE_PATH for targets that link
// VeskSpinningCartridge; the variant whose first frame never ends is at
// VESK_SPINNING_FIRST_FRAME_CARTRIDGE_PATH for targets that link VeskSpinningFirstFrameCartridge.

#include <cstdint>

namespace veskcore::spinningcartridge {

#ifdef VESK_SPINNING_CARTRIDGE_PATH
inline constexpr const char* imagePath = VESK_SPINNING_CARTRIDGE_PATH;
#endif
#ifdef VESK_SPINNING_FIRST_FRAME_CARTRIDGE_PATH
inline constexpr const char* firstFrameImagePath = VESK_SPINNING_FIRST_FRAME_CARTRIDGE_PATH;
#endif
inline constexpr std::uint32_t framesAddress = 0x03000000;
inline constexpr std::uint32_t endedFrames = 3;

} // namespace veskcore::spinningcartridge
