/*
 * Supplies what source preparation reports and sends: a fixed text for each failure case, and the
 * object form of a save receipt that a registration carries as its expected head.
 */
#include "PrylServices/ferry/ServiceFerrySource.hpp"

namespace prylservices::ferry {

const char* ServiceFerrySourceError::what() const noexcept
{
    switch (m_case) {
    case Case::unavailable:
        return "The ferry does not permit new travel now.";
    case Case::busy:
        return "A ferry source preparation is already running.";
    case Case::ownerChanged:
        return "The ferry's source game changed, or its preparation was abandoned.";
    case Case::saveNotSynchronized:
        return "The source game's save is not the service's next online checkpoint.";
    case Case::invalidRegistration:
        return "The ferry service answered a registration with a reply to another request.";
    }
    // Reached only by a value outside the enum; the switch has no default, so a compiler can warn
    // when a new case lacks a text.
    return "The ferry source could not be prepared.";
}

prylferry::FerryValue ferrySaveHead(const pryltrade::ServiceSaveReceipt& receipt)
{
    // The braces on the counter widen it to a signed 64-bit integer and would not compile if that
    // could lose a value.
    return prylferry::FerryValue::Object {
        { "rom", receipt.scope.romSHA1 },
        { "campaign", receipt.scope.campaignID },
        { "lineage", receipt.scope.lineage },
        { "revision", receipt.revision },
        { "digest", receipt.digest },
        { "counter", std::int64_t { receipt.counter } },
    };
}

} // namespace prylservices::ferry
