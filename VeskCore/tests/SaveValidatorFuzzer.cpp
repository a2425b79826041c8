#include "VeskCore/VeskSave.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

// Input: 14 little-endian u16 section sizes, given raw so that bad sizes are reached too; then the
// footers of the 28 slot sectors, 12 bytes each; then payload bytes dealt round-robin over the 28
// sectors from their first byte, so small sections can be given matching checksums.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    constexpr std::size_t sectorSize = 4096;
    constexpr std::size_t sectors = 28;
    constexpr std::size_t footerSize = 12;
    constexpr std::size_t sizesBytes = 2 * VESK_SAVE_SECTION_COUNT;
    if (size < sizesBytes)
        return 0;

    std::array<std::uint64_t, VESK_SAVE_SECTION_COUNT> sizes {};
    for (std::size_t id = 0; id < sizes.size(); ++id)
        sizes[id] = data[2 * id] | (data[2 * id + 1] << 8);

    std::vector<std::uint8_t> image(VESK_SAVE_IMAGE_SIZE, 0);
    std::size_t next = sizesBytes;
    for (std::size_t sector = 0; sector < sectors && next < size; ++sector) {
        for (std::size_t i = 0; i < footerSize && next < size; ++i)
            image[sector * sectorSize + sectorSize - footerSize + i] = data[next++];
    }
    for (std::size_t dealt = 0; next < size && dealt / sectors < sectorSize - footerSize; ++dealt)
        image[(dealt % sectors) * sectorSize + dealt / sectors] = data[next++];

    const VeskSaveValidationResult result
        = vesk_save_validate(image.data(), image.size(), sizes.data(), sizes.size());
    const bool consistent = result.status == VESK_SAVE_VALID ? result.slot == 0 || result.slot == 1
                                                             : result.slot == -1 && result.save_counter == 0;
    if (!consistent)
        __builtin_trap();
    return 0;
}
