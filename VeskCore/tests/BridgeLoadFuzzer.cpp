// Loads arbitrary bytes as a cartridge, runs a few frames and reads what the bridge hands out: no input
// may crash the bridge, whatever the library makes of it.
#include "VeskCore/VeskCore.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

constexpr std::array<std::uint64_t, 6> saveSizes { 0, 512, 8192, 32768, 65536, 131072 };
constexpr int frames = 3;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2) {
        return 0;
    }
    const std::uint64_t saveSize = saveSizes[data[0] % saveSizes.size()];
    const std::uint16_t keys = data[1];
    const std::vector<std::uint8_t> save(saveSize, 0xFF);
    VeskCore* handle = vesk_core_create();
    if (!handle) {
        return 0;
    }
    if (vesk_core_load(handle, data + 2, size - 2, saveSize ? save.data() : nullptr, saveSize)
        == VESK_RESULT_OK) {
        auto packet = std::make_unique<VeskFramePacket>();
        std::array<std::int16_t, 2 * 2048> audio {};
        vesk_core_set_keys(handle, keys);
        for (int i = 0; i < frames && vesk_core_run_frame(handle) == VESK_RESULT_OK; ++i) {
            vesk_core_copy_frame(handle, packet.get());
            vesk_core_read_audio(handle, audio.data(), 2048);
        }
    }
    vesk_core_destroy(&handle);
    return 0;
}
