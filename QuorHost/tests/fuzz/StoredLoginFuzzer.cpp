#include "QuorHost/lobby/StoredLogin.hpp"

#include "PrylServices/ServiceAccount.hpp"

#include <cstdlib>
#include <span>

// The first byte picks the keychain record the rest is: the kept sign-in or the service account's record.
// Each either reads as nothing, as the records over their size limits always do, or as a record that
// encodes to bytes that read back to the same record.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::span<const std::uint8_t> bytes(data + 1, size - 1);
    if (data[0] % 2 == 0) {
        const auto login = quorhost::StoredLogin::decode(bytes);
        if (!login)
            return 0;
        const auto again = quorhost::StoredLogin::decode(login->encoded());
        if (bytes.size() > quorhost::StoredLogin::maximumBytes || !again || again->server != login->server
            || again->login != login->login)
            std::abort();
    } else {
        using Stored = prylservices::ServiceAccount::Stored;
        const auto record = Stored::decode(bytes);
        if (record
            && (bytes.size() > prylservices::ServiceAccount::maximumStoredBytes
                || Stored::decode(record->encoded()) != record))
            std::abort();
    }
    return 0;
}
