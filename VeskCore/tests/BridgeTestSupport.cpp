/*
 * Creates bridge handles for the test cartridge, runs them and reads their memory. The image is
 * read once per process and shared, and variants are changed copies of it. readWord goes through
 * the bridge's own call, while liveByte and liveHalf ask the core directly.
 */
#include "VeskCore/tests/BridgeTestSupport.hpp"
#include "VeskCore/internal/Handle.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>

namespace veskcore::testing {

const std::vector<std::uint8_t>& cartridgeImage()
{
    static const std::vector<std::uint8_t> image = testcartridge::readImage(cartridge::imagePath);
    return image;
}

std::vector<std::uint8_t> cartridgeVariant(std::size_t offset)
{
    // The count lasts for the whole process, so no two tests get the same image.
    static std::uint32_t variants = 0;
    std::vector<std::uint8_t> rom = cartridgeImage();
    const std::uint32_t variant = ++variants;
    for (std::size_t byte = 0; byte < sizeof variant; ++byte) {
        // The lowest byte goes first: variant 258 is written as 02 01 00 00. at() throws when the
        // four bytes do not fit in the image.
        rom.at(offset + byte) = static_cast<std::uint8_t>(variant >> (8 * byte));
    }
    return rom;
}

std::vector<std::uint8_t> blankSave()
{
    return std::vector<std::uint8_t>(cartridge::saveSize, 0xFF);
}

Handle createHandle()
{
    Handle handle(vesk_core_create());
    EXPECT_NE(handle, nullptr);
    return handle;
}

Handle loadedHandle(const std::vector<std::uint8_t>& rom)
{
    Handle handle = createHandle();
    const std::vector<std::uint8_t> save = blankSave();
    EXPECT_EQ(vesk_core_load(handle.get(), rom.data(), rom.size(), save.data(), save.size()), VESK_RESULT_OK);
    return handle;
}

std::uint32_t readWord(VeskCore* handle, std::uint32_t address)
{
    std::uint32_t value = 0;
    EXPECT_EQ(vesk_core_read_memory(handle, address, &value, sizeof value), VESK_RESULT_OK);
    return value;
}

std::uint8_t liveByte(VeskCore* handle, std::uint32_t offset)
{
    return static_cast<std::uint8_t>(handle->core->rawRead8(handle->core, romBase + offset, -1));
}

std::uint16_t liveHalf(VeskCore* handle, std::uint32_t offset)
{
    // The byte at the lower offset is the low half: 0x34 followed by 0x12 gives 0x1234.
    return static_cast<std::uint16_t>(liveByte(handle, offset) | liveByte(handle, offset + 1) << 8);
}

void runFrames(VeskCore* handle, int count)
{
    for (int i = 0; i < count; ++i) {
        // A failure returns from this function only, so the calling test goes on.
        ASSERT_EQ(vesk_core_run_frame(handle), VESK_RESULT_OK) << "frame " << i;
    }
}

} // namespace veskcore::testing
