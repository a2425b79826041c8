#include "PrylRuntime/PatchFormats.hpp"

#include "FuzzInput.hpp"

// Any input is applied or refused with the format's own error; nothing else may happen.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const FuzzInput input(data, size);
    try {
        prylruntime::PatchFormats::applyBPS(input.source, input.patch);
    } catch (const prylruntime::PatchFormats::Malformed&) {
    }
    return 0;
}
