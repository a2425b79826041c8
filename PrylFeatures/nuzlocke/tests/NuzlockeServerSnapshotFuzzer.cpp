#include "PrylFeatures/nuzlocke/NuzlockeError.hpp"
#include "PrylFeatures/nuzlocke/NuzlockeServerSnapshot.hpp"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

// Any reply body is read into a snapshot that keeps its rules, or refused with the nuzlocke or JSON
// reader's error; nothing else escapes.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    try {
        const auto snapshot = prylfeatures::NuzlockeServerSnapshot::parse(std::span(data, size));
        for (const auto& record : snapshot.areas)
            (void)record.area();
        if (snapshot.activeEncounter)
            (void)snapshot.activeEncounter->nuzlockeEncounter();
    } catch (const prylfeatures::NuzlockeError&) {
    } catch (const nlohmann::json::exception&) {
    }
    return 0;
}
