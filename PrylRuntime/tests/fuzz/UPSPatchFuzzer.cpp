#include "PrylRuntime/library/PatchFormats.hpp"

#include "FuzzInput.hpp"

// Any input, as given or with its checksums made right, is applied or refused with the format's own
// error; nothing else may happen.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const FuzzInput input(data, size);
    for (const std::vector<std::uint8_t>& patch :
        { std::vector<std::uint8_t>(input.patch.begin(), input.patch.end()), input.sealedPatch() }) {
        try {
            prylruntime::PatchFormats::applyUPS(input.source, patch);
        } catch (const prylruntime::PatchFormats::Malformed&) {
        }
    }
    return 0;
}
