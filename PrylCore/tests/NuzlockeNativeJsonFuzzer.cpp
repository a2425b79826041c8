#include "PrylCore/NuzlockeNativeJson.hpp"

#include <cstdlib>
#include <string_view>

namespace {

// Any record that decodes must encode and decode back to itself, and checking it must either pass or
// throw the record error.
template <typename Record> void exercise(std::string_view text)
{
    Record record;
    try {
        record = prylcore::decodeNuzlockeNativeRecord<Record>(text);
    } catch (const prylcore::NuzlockeNativeEventError&) {
        return;
    }
    try {
        record.validate();
    } catch (const prylcore::NuzlockeNativeEventError&) {
    }
    if (prylcore::decodeNuzlockeNativeRecord<Record>(nlohmann::json(record).dump()) != record)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    exercise<prylcore::NuzlockeNativeEvent>(text);
    exercise<prylcore::NuzlockeNativeCheckpoint>(text);
    exercise<prylcore::NuzlockeNativeRecoveredSave>(text);
    return 0;
}
