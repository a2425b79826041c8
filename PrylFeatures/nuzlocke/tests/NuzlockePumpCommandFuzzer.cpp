#include "PrylCore/NuzlockeNativeJson.hpp"
#include "PrylFeatures/nuzlocke/pump/NuzlockePumpCommand.hpp"
#include "PrylFeatures/nuzlocke/pump/NuzlockePumpFailure.hpp"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

// Any text an outside driver sends as a command either fails to read with the JSON reader's or a native
// record's error, or reads into a command that the rules accept or refuse with their own errors; an
// accepted command reads back from its own JSON as the same command.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using prylfeatures::NuzlockePumpCommand;
    NuzlockePumpCommand command;
    try {
        command = nlohmann::json::parse(data, data + size).get<NuzlockePumpCommand>();
    } catch (const nlohmann::json::exception&) {
        return 0;
    } catch (const prylcore::NuzlockeNativeEventError&) {
        return 0;
    }
    try {
        command.validate();
    } catch (const prylfeatures::NuzlockePumpFailure&) {
        return 0;
    } catch (const prylcore::NuzlockeNativeEventError&) {
        return 0;
    }
    if (nlohmann::json(command).get<NuzlockePumpCommand>() != command)
        std::abort();
    return 0;
}
