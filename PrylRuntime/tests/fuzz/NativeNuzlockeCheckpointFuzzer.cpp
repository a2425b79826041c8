#include "PrylRuntime/session/nuzlocke/NativeNuzlockeRecoveryBridge.hpp"

#include "Platform/Digest.hpp"
#include "Platform/LowercaseHex.hpp"
#include "VeskCore/patches/CheckpointImage.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

namespace {

using prylcore::NuzlockeNativeCheckpoint;

template <typename Value> Value imageValue(std::span<const std::uint8_t> image, std::size_t at)
{
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < sizeof(Value); ++i)
        value |= std::uint64_t { image[at + i] } << (8 * i);
    return static_cast<Value>(value);
}

// Whether `checkpoint` holds what its image says, at the places the checkpoint writer puts it.
bool readsItsImage(const NuzlockeNativeCheckpoint& checkpoint, std::span<const std::uint8_t> image)
{
    using namespace veskcore;
    const auto delivery = imageValue<std::uint16_t>(image, checkpointDeliveredSlot);
    return std::ranges::equal(checkpoint.data, image)
        && checkpoint.rom == platform::hexLowercase(image.subspan(checkpointRomSHA1, 20))
        && std::ranges::equal(
            checkpoint.seed, image.subspan(checkpointSeed, NuzlockeNativeCheckpoint::seedBytes))
        && checkpoint.nativeGeneration == imageValue<std::uint64_t>(image, checkpointGeneration)
        && checkpoint.eventSequence == imageValue<std::uint64_t>(image, checkpointSequence)
        && checkpoint.battleSerial == imageValue<std::uint64_t>(image, checkpointBattleSerial)
        && static_cast<std::uint32_t>(checkpoint.kind)
        == imageValue<std::uint32_t>(image, checkpointEventKind)
        && checkpoint.saveCounter == imageValue<std::uint32_t>(image, checkpointSaveCounter)
        && checkpoint.baselineSHA256
        == platform::sha256Hex(image.subspan(checkpointSaveImage, checkpointSaveImageSize))
        && checkpoint.rngState == imageValue<std::uint32_t>(image, checkpointRandomState)
        && checkpoint.deliveryLocation == (delivery == 0xFFFF ? std::nullopt : std::optional(delivery))
        && checkpoint.terminal == (image[checkpointWipeRaised] != 0);
}

// A checkpoint is read exactly when the native layer's checks pass, and then holds its image's fields and
// reads again as the same checkpoint; anything else is refused as an invalid native record.
void parseOrRefuse(std::span<const std::uint8_t> image)
{
    try {
        const auto checkpoint = prylruntime::NativeNuzlockeRecoveryBridge::parse(image);
        if (!veskcore::nuz_checkpoint_valid(image.data(), image.size()) || !readsItsImage(checkpoint, image)
            || prylruntime::NativeNuzlockeRecoveryBridge::parse(checkpoint.data) != checkpoint)
            std::abort();
    } catch (const prylcore::NuzlockeNativeEventError& error) {
        if (error.errorCase() != prylcore::NuzlockeNativeEventError::Case::invalid)
            std::abort();
    }
}

} // namespace

// The input is the start of a checkpoint image, the rest zero, sealed with both digests as the native
// writer seals it, so that mutated fields get past the digests to the checks behind them; then the input
// as it is, so that the layer's own size and digest checks stay fuzzed.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::vector<std::uint8_t> image(veskcore::checkpointImageSize);
    std::copy_n(data, std::min(size, image.size()), image.begin());
    veskcore::nuz_checkpoint_seal(std::span<std::uint8_t, veskcore::checkpointImageSize>(image));
    parseOrRefuse(image);
    parseOrRefuse({ data, size });
    return 0;
}
