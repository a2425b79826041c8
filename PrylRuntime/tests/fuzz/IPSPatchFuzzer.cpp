#include "PrylRuntime/library/LiquidCrystalPatch.hpp"

#include "FuzzInput.hpp"

// Any input is applied or refused with the format's own error; nothing else may happen.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const FuzzInput input(data, size);
    try {
        prylruntime::LiquidCrystalPatch::applyIPS(input.source, input.patch);
    } catch (const prylruntime::LiquidCrystalPatch::Failure&) {
    }
    return 0;
}
