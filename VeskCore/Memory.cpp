/*
 * Copies bytes between the caller and the loaded game, using the addresses the game itself uses.
 * Reads reach the two work RAMs and the ROM image, writes reach work RAM only. A request has to
 * fit inside one region; otherwise it is refused and nothing is copied.
 */
#include "VeskCore/internal/Handle.hpp"

#include <cstring>
#include <optional>

namespace veskcore {

namespace {

struct Span {
    std::uint32_t base;
    std::uint64_t end; // offset past the last byte, from base
};

// The work-RAM region that holds the whole span, if any.
std::optional<Span> workRamSpan(std::uint32_t address, std::uint64_t count)
{
    for (const auto& [base, size] : { std::pair<std::uint32_t, std::uint64_t> { ewramBase, VESK_EWRAM_SIZE },
             std::pair<std::uint32_t, std::uint64_t> { iwramBase, VESK_IWRAM_SIZE } }) {
        // Subtracting keeps a huge count from wrapping past the check. In a region of 0x8000
        // bytes, offset 0x7FF0 leaves 16: a count of 16 passes and 17 does not.
        if (address >= base && address - base < size && count <= size - (address - base)) {
            return Span { base, address - base + count };
        }
    }
    return std::nullopt;
}

} // namespace

} // namespace veskcore

using namespace veskcore;

extern "C" {

VeskResult vesk_core_read_memory(VeskCore* handle, uint32_t address, void* destination, uint64_t count)
{
    if (!handle || !handle->loaded) {
        return VESK_RESULT_INVALID_STATE;
    }
    if (!destination || count == 0) {
        return VESK_RESULT_INVALID_ARGUMENT;
    }
    if (address >= romBase) {
        // The ROM as loaded, so that patches written into the running cartridge stay invisible here.
        const std::uint64_t offset = address - romBase;
        // The first test keeps the subtraction from wrapping. An offset equal to rom_size leaves 0
        // bytes, which a count of 1 or more exceeds.
        if (offset > handle->rom_size || count > handle->rom_size - offset) {
            return VESK_RESULT_INVALID_ARGUMENT;
        }
        std::memcpy(destination, handle->rom + offset, count);
        return VESK_RESULT_OK;
    }
    const std::optional<Span> span = workRamSpan(address, count);
    if (!span) {
        return VESK_RESULT_INVALID_ARGUMENT;
    }
    const std::uint8_t* block = memoryBlock(*handle, span->base, span->end);
    if (!block) {
        return VESK_RESULT_INVALID_STATE;
    }
    std::memcpy(destination, block + (address - span->base), count);
    return VESK_RESULT_OK;
}

VeskResult vesk_core_write_memory(VeskCore* handle, uint32_t address, const void* source, uint64_t count)
{
    if (!handle || !handle->loaded) {
        return VESK_RESULT_INVALID_STATE;
    }
    if (!source || count == 0) {
        return VESK_RESULT_INVALID_ARGUMENT;
    }
    const std::optional<Span> span = workRamSpan(address, count);
    // ROM addresses end here too, since only the work RAMs are searched.
    if (!span) {
        return VESK_RESULT_INVALID_ARGUMENT;
    }
    std::uint8_t* block = memoryBlock(*handle, span->base, span->end);
    if (!block) {
        return VESK_RESULT_INVALID_STATE;
    }
    std::memcpy(block + (address - span->base), source, count);
    return VESK_RESULT_OK;
}

} // extern "C"
