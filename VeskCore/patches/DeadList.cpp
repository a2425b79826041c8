/*
 * Keeps two lists of identity keys in a layer: deadKeys, a sorted vector without duplicates, and
 * pendingCatches, a short fixed array searched from end to end. The C entry points check the layer
 * and the length, turn the raw records into keys and only then change a list, so a rejected call
 * leaves it as it was.
 */
#include "VeskCore/patches/DeadList.hpp"
#include "VeskCore/internal/Handle.hpp"
#include "VeskCore/patches/HackRecords.hpp"

#include <algorithm>
#include <new>
#include <optional>
#include <vector>

namespace veskcore {

namespace {

constexpr std::size_t firstDeadCapacity = 32;

// Null unless the caller's generation is the layer's own and the layer has not failed, so a call
// meant for an earlier generation cannot touch the present lists.
NuzlockeLayer* layerOf(VeskCore* handle, std::uint64_t generation)
{
    NuzlockeLayer* layer = handle ? handle->nuzlocke.get() : nullptr;
    return layer && !layer->failed && layer->generation == generation ? layer : nullptr;
}

// A boxed record's key in the layout of the layer's cartridge.
bool recordKey(
    const NuzlockeLayer& layer, std::span<const std::uint8_t, boxedRecordSize> record, IdentityKey& key)
{
    if (!layer.profile) {
        return nuz_key(record, key);
    }
    const std::optional<IdentityKey> hackKey = nzr_key(*layer.profile, record);
    key = hackKey.value_or(IdentityKey {});
    return hackKey.has_value();
}

bool identityRecordKey(
    const NuzlockeLayer&, std::span<const std::uint8_t, deadIdentitySize> identity, IdentityKey& key)
{
    return identityKey(identity, key);
}

// The keys of whole records of `size` bytes, or nothing when a record has none.
template <std::size_t size,
    bool (*keyOf)(const NuzlockeLayer&, std::span<const std::uint8_t, size>, IdentityKey&)>
std::optional<std::vector<IdentityKey>> keysOf(
    const NuzlockeLayer& layer, const std::uint8_t* bytes, std::uint64_t length)
{
    std::vector<IdentityKey> keys(length / size);
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (!keyOf(layer, std::span<const std::uint8_t, size>(bytes + i * size, size), keys[i])) {
            return std::nullopt;
        }
    }
    return keys;
}

template <std::size_t size>
bool validLength(const std::uint8_t* bytes, std::uint64_t length, std::uint64_t maximumRecords)
{
    // A null pointer passes only with length zero. The limit is compared as a record count, so no
    // multiplication can overflow.
    return (bytes || length == 0) && length % size == 0 && length / size <= maximumRecords;
}

template <std::size_t size,
    bool (*keyOf)(const NuzlockeLayer&, std::span<const std::uint8_t, size>, IdentityKey&)>
VeskResult restoreDead(
    VeskCore* handle, std::uint64_t generation, const std::uint8_t* bytes, std::uint64_t length)
{
    NuzlockeLayer* layer = layerOf(handle, generation);
    if (!layer) {
        return VESK_RESULT_INVALID_STATE;
    }
    if (!validLength<size>(bytes, length, deadListLimit)) {
        return VESK_RESULT_INVALID_ARGUMENT;
    }
    // The length is a multiple of the record size here, so this means zero: nothing to restore
    // succeeds.
    if (length < size) {
        return VESK_RESULT_OK;
    }
    std::optional<std::vector<IdentityKey>> keys = keysOf<size, keyOf>(*layer, bytes, length);
    if (!keys) {
        return VESK_RESULT_INVALID_ARGUMENT;
    }
    return nuz_merge_dead(*layer, *keys);
}

} // namespace

bool nuz_dead(const NuzlockeLayer& layer, const IdentityKey& key)
{
    // Bisection works because nuz_add_dead and nuz_merge_dead both keep deadKeys sorted.
    return std::ranges::binary_search(layer.deadKeys, key);
}

bool nuz_pending(const NuzlockeLayer& layer, const IdentityKey& key)
{
    const auto pending = std::span(layer.pendingCatches).first(layer.pendingCount);
    return std::ranges::find(pending, key) != pending.end();
}

bool nuz_add_dead(NuzlockeLayer& layer, const IdentityKey& key)
{
    std::vector<IdentityKey>& dead = layer.deadKeys;
    const auto position = std::ranges::lower_bound(dead, key);
    // A key already present succeeds even when the list is full, since the limit is checked later.
    if (position != dead.end() && *position == key) {
        return true;
    }
    if (dead.size() == deadListLimit) {
        layer.failed = 1;
        return false;
    }
    // Kept as an index because reserve may move the storage and leave the iterator dangling.
    const std::ptrdiff_t index = position - dead.begin();
    // Growth is done by hand so that a failed allocation is caught here and not thrown by insert.
    // From empty, the capacity goes 32, 64, 128 and so on up to 65536.
    if (dead.size() == dead.capacity()) {
        try {
            dead.reserve(
                dead.capacity() == 0 ? firstDeadCapacity : std::min(2 * dead.capacity(), deadListLimit));
        } catch (const std::bad_alloc&) {
            layer.failed = 1;
            return false;
        }
    }
    dead.insert(dead.begin() + index, key);
    return true;
}

// Merges two sorted runs into a fresh vector that replaces deadKeys in the last step, so each
// failure leaves the old list whole. The caller's span is sorted in place.
VeskResult nuz_merge_dead(NuzlockeLayer& layer, std::span<IdentityKey> keys)
{
    std::ranges::sort(keys);
    std::vector<IdentityKey> merged;
    try {
        merged.reserve(std::min(layer.deadKeys.size() + keys.size(), deadListLimit));
    } catch (const std::bad_alloc&) {
        return VESK_RESULT_OUT_OF_MEMORY;
    }
    // Comparing with the last key written is enough to drop duplicates, as keys arrive in
    // ascending order: old 2, 5 and added 5, 5, 7 give 2, 5, 7. A repeat at the limit is dropped
    // too and does not count as overflow.
    auto write = [&merged](const IdentityKey& key) {
        if (!merged.empty() && merged.back() == key) {
            return true;
        }
        if (merged.size() == deadListLimit) {
            return false;
        }
        merged.push_back(key);
        return true;
    };
    auto old = layer.deadKeys.begin();
    auto added = keys.begin();
    while (old != layer.deadKeys.end() || added != keys.end()) {
        const bool takeOld = added == keys.end() || (old != layer.deadKeys.end() && *old < *added);
        if (!write(takeOld ? *old++ : *added++)) {
            return VESK_RESULT_INVALID_STATE;
        }
    }
    layer.deadKeys = std::move(merged);
    return VESK_RESULT_OK;
}

bool addPendingCatch(NuzlockeLayer& layer, const IdentityKey& key)
{
    if (nuz_pending(layer, key)) {
        return true;
    }
    if (layer.pendingCount == pendingCatchCapacity) {
        return false;
    }
    layer.pendingCatches[layer.pendingCount++] = key;
    return true;
}

} // namespace veskcore

using namespace veskcore;

extern "C" {

VeskResult vesk_core_nuzlocke_restore_dead(
    VeskCore* handle, uint64_t generation, const uint8_t* records, uint64_t length)
{
    return restoreDead<boxedRecordSize, recordKey>(handle, generation, records, length);
}

VeskResult vesk_core_nuzlocke_restore_dead_identities(
    VeskCore* handle, uint64_t generation, const uint8_t* identities, uint64_t length)
{
    return restoreDead<deadIdentitySize, identityRecordKey>(handle, generation, identities, length);
}

// Replaces the pending list, where the restore calls add to the dead list; a length of zero
// empties it.
VeskResult vesk_core_nuzlocke_set_pending_catches(
    VeskCore* handle, uint64_t generation, const uint8_t* records, uint64_t length)
{
    NuzlockeLayer* layer = layerOf(handle, generation);
    if (!layer) {
        return VESK_RESULT_INVALID_STATE;
    }
    if (!validLength<boxedRecordSize>(records, length, pendingCatchCapacity)) {
        return VESK_RESULT_INVALID_ARGUMENT;
    }
    std::optional<std::vector<IdentityKey>> keys
        = keysOf<boxedRecordSize, recordKey>(*layer, records, length);
    if (!keys) {
        return VESK_RESULT_INVALID_ARGUMENT;
    }
    // validLength has bounded the count by the array's capacity. Slots past pendingCount keep
    // their old keys, which nuz_pending does not look at.
    std::ranges::copy(*keys, layer->pendingCatches.begin());
    layer->pendingCount = static_cast<std::uint32_t>(keys->size());
    return VESK_RESULT_OK;
}

} // extern "C"
