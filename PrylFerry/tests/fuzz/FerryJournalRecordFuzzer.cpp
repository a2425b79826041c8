#include "PrylCore/Base64.hpp"
#include "PrylFerry/FerryCodec.hpp"
#include "PrylFerry/FerryError.hpp"
#include "PrylFerry/FerryJournalRecords.hpp"

#include <cstdlib>

namespace {

using prylferry::FerryJournalSnapshot;

// A file is refused as corrupt, or read as a snapshot that is written and read back unchanged.
void readBack(std::span<const std::uint8_t> file)
{
    try {
        const FerryJournalSnapshot snapshot = FerryJournalSnapshot::fromEnvelope(file);
        if (!(FerryJournalSnapshot::fromEnvelope(snapshot.envelope()) == snapshot))
            std::abort();
    } catch (const prylferry::FerryError& error) {
        if (error.errorCase() != prylferry::FerryError::Case::corruptJournal)
            std::abort();
    }
}

} // namespace

// Each input is read as a whole file, and as a payload sealed with its own digest so that it gets past
// the digest check.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const std::uint8_t> input(data, size);
    readBack(input);
    const nlohmann::json sealed { { "payload", prylcore::base64Encoded(input) },
        { "digest", prylferry::FerryCodec::digest(input) } };
    readBack(prylferry::FerryCodec::encode(sealed));
    return 0;
}
