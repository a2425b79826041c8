#pragma once

// Handles running the test cartridge, shared by the bridge's tests.
#include "VeskCore/VeskCore.h"
#include "VeskCore/tests/cartridge/TestCartridge.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace veskcore::testing {

namespace cartridge = veskcore::testcartridge;

struct HandleDeleter {
    void operator()(VeskCore* handle) const { vesk_core_destroy(&handle); }
};
using Handle = std::unique_ptr<VeskCore, HandleDeleter>;

const std::vector<std::uint8_t>& cartridgeImage();
// The test cartridge with a number no earlier call gave written at `offset` (4 bytes): policies find their
// rows by the image's SHA-1, and rows registered by one test outlive it in the process.
std::vector<std::uint8_t> cartridgeVariant(std::size_t offset);
std::vector<std::uint8_t> blankSave();

Handle createHandle();
// A fresh handle with `rom` and a blank 128 KiB flash save loaded; fails the test when it does not load.
Handle loadedHandle(const std::vector<std::uint8_t>& rom = cartridgeImage());

std::uint32_t readWord(VeskCore* handle, std::uint32_t address);
// The running cartridge's bytes at a ROM offset (the bridge's ROM copy is never written).
std::uint8_t liveByte(VeskCore* handle, std::uint32_t offset);
std::uint16_t liveHalf(VeskCore* handle, std::uint32_t offset);
// Runs frames that must all succeed.
void runFrames(VeskCore* handle, int count);

} // namespace veskcore::testing
