#include "MarkedSaveImage.hpp"
#include "SaveFixtures.hpp"

#include "PrylTrade/ledger/ServiceLedgerTradeError.hpp"
#include "PrylTrade/ledger/ServiceSaveAbortedProof.hpp"
#include "PrylTrade/ledger/ServiceSaveIntent.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <span>
#include <vector>

namespace {

using namespace pryltrade;

using Bytes = std::vector<std::uint8_t>;
using Stored = std::span<const std::uint8_t>;

// What the ordinary save journal keeps of an upload, read back as the journal reads it: the value, and
// the bytes it writes for that value, which must be exactly the bytes it was read from.
const std::vector<std::function<Bytes(Stored)>>& storedForms()
{
    static const ServiceSaveIntent upload = savefixtures::intent();
    static const std::vector<std::function<Bytes(Stored)>> forms {
        [](Stored stored) {
            const auto intent = ServiceSaveIntent::restore(stored);
            if (ServiceSaveIntent::restore(intent.persistenceData()) != intent)
                std::abort();
            return intent.persistenceData();
        },
        [](Stored stored) {
            const auto abort = ServiceSaveAbortIntent::restore(stored);
            if (ServiceSaveAbortIntent::restore(abort.persistenceData()) != abort)
                std::abort();
            return abort.persistenceData();
        },
        [](Stored stored) {
            const auto receipt = upload.restoreAcceptedReceipt(stored);
            upload.validateAcceptedReceipt(receipt);
            return upload.acceptedReceiptData(receipt);
        },
        [](Stored stored) {
            return ServiceSaveReceiptPersistence::encode(ServiceSaveReceiptPersistence::decode(stored));
        },
        [](Stored stored) {
            const auto proof = ServiceSaveAbortedProof::restore(stored, upload, std::nullopt);
            proof.validate(upload, std::nullopt);
            if (ServiceSaveAbortedProofPersistence::decode(stored) != proof)
                std::abort();
            return proof.persistenceData();
        },
    };
    return forms;
}

void readOrRefuse(const std::function<Bytes(Stored)>& read, Stored stored)
{
    try {
        if (!std::ranges::equal(read(stored), stored))
            std::abort();
    } catch (const ServiceSaveError&) {
    } catch (const ServiceLedgerTradeError&) {
    }
}

} // namespace

// The first byte picks the form: an upload intent, the intent to abort one, the receipt that accepted the
// fixtures' upload, a receipt on its own, or the proof that the fixtures' upload was aborted. Each is
// read back only from the exact bytes it writes, and a read value passes the checks that tie it to its
// upload; anything else is refused with the save or ledger reader's own error. Each input is read with the
// save image it marks written out, and as it is.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const auto& read = storedForms()[data[0] % storedForms().size()];
    const Stored stored(data + 1, size - 1);
    static const Bytes image = savefixtures::image(2);
    readOrRefuse(read, fixtures::withMarkedImage(stored, image));
    readOrRefuse(read, stored);
    return 0;
}
