/*
 * Rewrites bytes of the running cartridge in two passes: each row is checked before the first one
 * is written. handle.rom serves as the reference copy, while the core's raw reads and writes reach
 * the live bytes. The PolicyRecord collects what undoing needs, both the saved bytes and the
 * installed hooks.
 */
#include "VeskCore/patches/CartridgePatch.hpp"
#include "VeskCore/internal/Handle.hpp"

namespace veskcore {

namespace {

std::uint8_t liveByte(const VeskCore& handle, std::uint32_t address)
{
    return static_cast<std::uint8_t>(handle.core->rawRead8(handle.core, address, -1));
}

bool rowMatches(const VeskCore& handle, const CartridgePatchRow& row)
{
    // Lengths are compared by subtraction once the address is known to lie in the ROM, so a very
    // long row cannot wrap the sum.
    if (row.expected.size() != row.replacement.size() || row.address < romBase
        || row.address - romBase > handle.rom_size
        || row.expected.size() > handle.rom_size - (row.address - romBase)) {
        return false;
    }
    // Each flag must hold for the whole row. A row replaced only in part leaves both false and is
    // refused, while one already fully replaced passes and is written again.
    bool liveExpected = true;
    bool liveReplaced = true;
    for (std::size_t i = 0; i < row.expected.size(); ++i) {
        const auto address = static_cast<std::uint32_t>(row.address + i);
        if (handle.rom[address - romBase] != row.expected[i]) {
            return false;
        }
        liveExpected = liveExpected && liveByte(handle, address) == row.expected[i];
        liveReplaced = liveReplaced && liveByte(handle, address) == row.replacement[i];
    }
    return liveExpected || liveReplaced;
}

} // namespace

VeskResult applyCartridgePatches(
    VeskCore& handle, std::span<const CartridgePatchRow> rows, PolicyRecord& record)
{
    for (const CartridgePatchRow& row : rows) {
        if (!rowMatches(handle, row)) {
            return VESK_RESULT_INVALID_STATE;
        }
    }
    // Entries below this mark belong to earlier patches and must outlive a failure here.
    const std::size_t recordedBefore = record.cartridgeBytes.size();
    for (const CartridgePatchRow& row : rows) {
        // Recorded before its first byte is written, so a failure halfway through the row can
        // still be undone.
        record.cartridgeBytes.push_back({ row.address, { row.expected.begin(), row.expected.end() } });
        for (std::size_t i = 0; i < row.replacement.size(); ++i) {
            const auto address = static_cast<std::uint32_t>(row.address + i);
            handle.core->rawWrite8(handle.core, address, -1, static_cast<std::int8_t>(row.replacement[i]));
            if (liveByte(handle, address) != row.replacement[i]) {
                PolicyRecord written;
                written.cartridgeBytes.assign(
                    record.cartridgeBytes.begin() + static_cast<std::ptrdiff_t>(recordedBefore),
                    record.cartridgeBytes.end());
                record.cartridgeBytes.resize(recordedBefore);
                written.release(handle);
                return VESK_RESULT_INVALID_STATE;
            }
        }
    }
    return VESK_RESULT_OK;
}

VeskResult installHook(VeskCore& handle, PolicyRecord& record, const char* name, std::uint32_t address,
    CheatHook::Step step, void* context)
{
    if (isHooked(handle.core, address)) {
        return VESK_RESULT_INVALID_STATE;
    }
    std::unique_ptr<CheatHook> hook = CheatHook::install(handle.core, name, address, true, step, context);
    if (!hook) {
        return VESK_RESULT_OUT_OF_MEMORY;
    }
    record.hooks.push_back(std::move(hook));
    return VESK_RESULT_OK;
}

} // namespace veskcore
