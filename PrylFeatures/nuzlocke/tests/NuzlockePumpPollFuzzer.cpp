#include "PrylCore/NuzlockeNativeJson.hpp"
#include "PrylFeatures/nuzlocke/pump/NuzlockePumpPoll.hpp"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

// Any poll text, with the result and native decision inside it, either fails to read with the JSON
// reader's or a nested record's error, or reads into a poll whose own JSON reads back to the same JSON.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using prylfeatures::NuzlockePumpPoll;
    nlohmann::json encoded;
    try {
        encoded = nlohmann::json::parse(data, data + size).get<NuzlockePumpPoll>();
    } catch (const nlohmann::json::exception&) {
        return 0;
    } catch (const prylcore::NuzlockeNativeEventError&) {
        return 0;
    }
    if (nlohmann::json(encoded.get<NuzlockePumpPoll>()) != encoded)
        std::abort();
    return 0;
}
