/*
 * Collects ROM changes in order, with a map from offset to list index for lookups, and throws a
 * refusal when a request leaves the ROM or conflicts with an earlier one.
 */
#include "VeskCore/patches/PatchList.hpp"

namespace veskcore {

void PatchList::add(std::uint32_t offset, std::uint8_t width, std::uint16_t value, Kind kind)
{
    // The sum is 64 bits wide, so an offset near 0xFFFFFFFF cannot wrap past the check.
    if (std::uint64_t { offset } + width > romSize_) {
        throw LoadStepRefusal {};
    }
    if (const Entry* existing = find(offset)) {
        if (existing->width != width || existing->value != value || existing->kind != kind) {
            throw LoadStepRefusal {};
        }
        return;
    }
    // The map keeps an index because growing the vector can move its entries; pointers from find
    // can go stale after an add for the same reason.
    byOffset_.emplace(offset, entries_.size());
    entries_.push_back({ offset, value, width, kind });
}

void PatchList::addPointer(std::uint32_t offset, std::uint32_t target)
{
    // Target 0x123456 becomes 0x08123456, stored as 0x3456 and then 0x0812.
    const std::uint32_t pointer = 0x08000000 + target;
    add(offset, 2, static_cast<std::uint16_t>(pointer), other);
    add(offset + 2, 2, static_cast<std::uint16_t>(pointer >> 16), other);
}

const PatchList::Entry* PatchList::find(std::uint32_t offset) const
{
    const auto found = byOffset_.find(offset);
    return found == byOffset_.end() ? nullptr : &entries_[found->second];
}

void PatchList::replace(std::uint32_t offset, std::uint8_t width, std::uint16_t value, Kind kind)
{
    const auto found = byOffset_.find(offset);
    if (found == byOffset_.end()) {
        throw LoadStepRefusal {};
    }
    Entry& entry = entries_[found->second];
    if (entry.width != width || entry.kind != kind) {
        throw LoadStepRefusal {};
    }
    entry.value = value;
}

} // namespace veskcore
