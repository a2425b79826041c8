#include "PrylFeatures/nuzlocke/NuzlockeError.hpp"
#include "PrylFeatures/nuzlocke/NuzlockeSessionCoordinator.hpp"
#include "PrylFeatures/nuzlocke/NuzlockeSessionError.hpp"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// Any stored text is read into a session's metadata or refused with the session's, the binding's or the JSON
// reader's error. The input is also sealed as a payload by the writer's own code, so that the fuzzer, which
// cannot forge the digest, reaches the metadata's decoder and its rules.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using Coordinator = prylfeatures::NuzlockeSessionCoordinator;
    const std::span<const std::uint8_t> input(data, size);
    const std::vector<std::uint8_t> sealed = Coordinator::seal(input);
    for (const std::span<const std::uint8_t> stored : { input, std::span<const std::uint8_t>(sealed) }) {
        try {
            (void)Coordinator::unseal(stored, "0123456789abcdef0123456789abcdef");
        } catch (const prylfeatures::NuzlockeSessionError&) {
        } catch (const prylfeatures::NuzlockeError&) {
        } catch (const nlohmann::json::exception&) {
        }
    }
    return 0;
}
