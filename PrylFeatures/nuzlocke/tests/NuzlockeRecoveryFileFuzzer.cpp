#include "PrylCore/NuzlockeNativeRecords.hpp"
#include "PrylFeatures/nuzlocke/NuzlockeRecoveryError.hpp"
#include "PrylFeatures/nuzlocke/NuzlockeRecoveryFile.hpp"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

// Any stored text is read into an image or refused with the recovery store's, the native records' or the
// JSON reader's error. The input is also sealed as an image text by the writer's own code, so that the
// fuzzer, which cannot forge the digest, reaches the image's decoder.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    for (const std::string& stored : { input, prylfeatures::NuzlockeRecoveryFile::seal(input) }) {
        try {
            (void)prylfeatures::NuzlockeRecoveryFile::unseal(
                std::span(reinterpret_cast<const std::uint8_t*>(stored.data()), stored.size()));
        } catch (const prylfeatures::NuzlockeRecoveryError&) {
        } catch (const prylcore::NuzlockeNativeEventError&) {
        } catch (const nlohmann::json::exception&) {
        }
    }
    return 0;
}
