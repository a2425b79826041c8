#include "PrylServices/ServiceNuzlockeSaveIntent.hpp"

#include "PrylTrade/ledger/ServiceLedgerTradeError.hpp"
#include "PrylTrade/ledger/ServiceSaveCodec.hpp"
#include "PrylTrade/ledger/ServiceSaveError.hpp"
#include "PrylTrade/tests/MarkedSaveImage.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

namespace {

using prylservices::ServiceNuzlockeSaveIntent;

// The stored intent is restored only from the exact bytes it writes, and then writes them again and
// restores as the same intent; anything else is refused with the save or ledger reader's own error.
void restoreOrRefuse(std::span<const std::uint8_t> stored)
{
    try {
        const auto intent = ServiceNuzlockeSaveIntent::restore(stored);
        const auto written = intent.persistenceData();
        if (!std::ranges::equal(written, stored) || ServiceNuzlockeSaveIntent::restore(written) != intent)
            std::abort();
    } catch (const pryltrade::ServiceSaveError&) {
    } catch (const pryltrade::ServiceLedgerTradeError&) {
    }
}

} // namespace

// Each input is read with the save image it marks written out, and as it is.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const std::vector<std::uint8_t> image(pryltrade::ServiceSaveCodec::imageBytes, 0x5a);
    restoreOrRefuse(pryltrade::fixtures::withMarkedImage({ data, size }, image));
    restoreOrRefuse({ data, size });
    return 0;
}
