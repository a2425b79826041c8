#pragma once

#include "PrylCore/GuardedRAMTransaction.hpp"

#include <string>

namespace quorhost {

// The digest a private item edit is authorised under: SHA-256, as lowercase hexadecimal, of the planned
// transaction's cartridge, expectations and writes, written as the service writes JSON (compact, keys sorted,
// every "/" escaped). The transaction's own id is left out, so a re-plan of the same change keeps the digest.
std::string adminTransactionDigest(const prylcore::GuardedRAMTransaction& transaction);

} // namespace quorhost
