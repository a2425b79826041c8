#pragma once

// What the test cartridge (TestCartridge.s) puts where. Its image is at VESK_TEST_CARTRIDGE_PATH for
// targets that link VeskTestCartridge.

#include "VeskCore/tests/cartridge/CartridgeImage.hpp"

#include <array>
#include <cstddef>
#include <cstdint>

namespace veskcore::testcartridge {

inline constexpr const char* imagePath = VESK_TEST_CARTRIDGE_PATH;
inline constexpr char gameCode[] = "ZTLE";
inline constexpr char title[] = "TELLURIMTEST";

// The cartridge's save is 128 KiB flash; hosts must force that type, the emulator cannot infer it.
inline constexpr std::size_t saveSize = 131'072;

// In-chip work RAM.
inline constexpr std::uint32_t magicAddress = 0x03000000;
inline constexpr std::uint32_t magic = 0x4C4C4554; // "TELL"
inline constexpr std::uint32_t frameCounterAddress = 0x03000004; // +1 every frame, before the frame ends
inline constexpr std::uint32_t keysAddress = 0x03000008; // ~KEYINPUT & 0x3FF of the latest frame
inline constexpr std::uint32_t previousKeysAddress = 0x0300000C;
inline constexpr std::uint32_t spriteXAddress = 0x03000010;
inline constexpr std::uint32_t spriteYAddress = 0x03000014;
inline constexpr std::uint32_t savesWrittenAddress = 0x03000018; // completed saves since start
inline constexpr std::uint32_t savingAddress = 0x0300001C; // 1 while a save is being written

// On-board work RAM: word i of the first 64 is ewramPatternBase + i; the counter is copied after them.
inline constexpr std::uint32_t ewramPatternAddress = 0x02000000;
inline constexpr std::uint32_t ewramPatternBase = 0x45570000;
inline constexpr std::uint32_t ewramPatternWords = 64;
inline constexpr std::uint32_t ewramFrameCounterAddress = 0x02000100;

// Keys (KEYINPUT bits, pressed = 1 as the emulator's setKeys takes them).
inline constexpr std::uint32_t keyStart = 1u << 3;
inline constexpr std::uint32_t keyRight = 1u << 4;
inline constexpr std::uint32_t keyLeft = 1u << 5;
inline constexpr std::uint32_t keyUp = 1u << 6;
inline constexpr std::uint32_t keyDown = 1u << 7;

// Picture, in pixels (mode 0, 240 x 160). Rectangles include left and top, exclude right and bottom.
// Display and window registers are written only at start: a test may change them between frames.
struct Rectangle {
    int left, top, right, bottom;
    bool contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
};
inline constexpr int bg0Priority = 0; // solid colour 1 (red)
inline constexpr Rectangle bg0Block { 16, 16, 80, 64 };
inline constexpr int bg1Priority = 2; // solid colour 2 (green)
inline constexpr Rectangle bg1Block { 48, 32, 160, 112 };
// BG1 row of tiles whose left four pixels are colour 3 (yellow) and right four transparent.
inline constexpr Rectangle bg1StripeRow { 0, 120, 240, 128 };
inline constexpr int spritePriority = 1; // 16 x 16, solid white
inline constexpr int spriteSize = 16;
inline constexpr int spriteStartX = 72;
inline constexpr int spriteStartY = 56;
inline constexpr Rectangle window0 { 168, 96, 224, 144 }; // admits BG0 and BG1, not objects

// BGR555 colours as written to palette RAM.
inline constexpr std::uint16_t backdropColour = 0x5000;
inline constexpr std::uint16_t bg0Colour = 0x001F;
inline constexpr std::uint16_t bg1Colour = 0x03E0;
inline constexpr std::uint16_t stripeColour = 0x03FF;
inline constexpr std::uint16_t spriteColour = 0x7FFF;

// Save n (1, 2, ...) is written on Start in the third-generation layout: slot n & 1, sector p of the
// slot holds section p, payload word w of section s is (n << 24) | (s << 16) | w.
inline constexpr std::uint64_t sectionSize = 3'968;
inline constexpr std::array<std::uint64_t, 14> sectionSizes { sectionSize, sectionSize, sectionSize,
    sectionSize, sectionSize, sectionSize, sectionSize, sectionSize, sectionSize, sectionSize, sectionSize,
    sectionSize, sectionSize, sectionSize };
inline constexpr std::uint32_t savePayloadWord(std::uint32_t save, std::uint32_t section, std::uint32_t word)
{
    return (save << 24) | (section << 16) | word;
}

} // namespace veskcore::testcartridge
