/*
 * Supplies a consistent chain of save values: an enrollment at revision 1, then a checkpoint at
 * revision 2 built on it. The intent and the receipt that accepts it are both derived from these,
 * so tests can compare them directly. Small helpers turn a thrown save error into a value and
 * convert between text and bytes.
 */
#pragma once

#include "PrylTrade/ledger/ServiceSaveCodec.hpp"
#include "PrylTrade/ledger/ServiceSaveError.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Well-formed save service values: "player-1" of "account-1" on one cartridge, campaign and lineage.
namespace pryltrade::savefixtures {

inline ServiceSaveScope scope()
{
    return { "account-1", "player-1", std::string(40, 'a'), std::string(32, 'b'), "0123abcd" };
}

// A save image whose every byte depends on `seed`.
inline std::vector<std::uint8_t> image(std::uint8_t seed)
{
    // Since 31 is odd, two different seeds give images that differ at every position; image(1)
    // starts 1, 32, 63.
    std::vector<std::uint8_t> bytes(ServiceSaveCodec::imageBytes);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 31 + seed);
    return bytes;
}

// The first revision has nothing beneath it, hence base revision 0 and no base digest.
inline ServiceSaveReceipt enrollment()
{
    return { scope(), 1, ServiceSaveCodec::digest(image(1)), 1, std::string(32, '1'),
        ServiceSavePurpose::enrollment, std::nullopt, 0, std::nullopt };
}

// The online checkpoint written on `base` with `bytes` under `operation`.
inline ServiceSaveReceipt checkpoint(const ServiceSaveReceipt& base, const std::vector<std::uint8_t>& bytes,
    const std::string& operation, std::uint32_t counter)
{
    // Revision and base fields follow from `base`: on enrollment() the result is revision 2 over
    // base revision 1. The counter is taken as given, so the caller picks one that follows the
    // base.
    return { base.scope, base.revision + 1, ServiceSaveCodec::digest(bytes), counter, operation,
        ServiceSavePurpose::onlineCheckpoint, std::nullopt, base.revision, base.digest };
}

// The default counter 2 is the one after the enrollment's 1.
inline ServiceSaveProvenance provenance(std::uint32_t counter = 2)
{
    return ServiceSaveProvenance::make(
        QUuid::fromString(QStringLiteral("6f1c1a8e-3b7d-4c2a-9e5f-0a1b2c3d4e5f")), 3, 4000,
        QUuid::fromString(QStringLiteral("0d9e8f7a-6b5c-4d3e-8f2a-1b0c9d8e7f6a")), std::string(64, 'c'),
        counter);
}

inline ServiceSaveIntent intent()
{
    return ServiceSaveIntent(enrollment(), std::string(32, '2'), image(2), provenance());
}

// The receipt that accepts `intent()`.
inline ServiceSaveReceipt intentReceipt()
{
    // Operation, image and counter must match those in intent(); change them together.
    return checkpoint(enrollment(), image(2), std::string(32, '2'), 2);
}

// The error `call` throws, or none.
template <typename Call> std::optional<ServiceSaveError> saveError(Call&& call)
{
    try {
        call();
    } catch (const ServiceSaveError& error) {
        // Only the save error is turned into a value; any other exception passes through and fails
        // the calling test.
        return error;
    }
    return std::nullopt;
}

inline std::string text(const std::vector<std::uint8_t>& bytes)
{
    return { bytes.begin(), bytes.end() };
}

inline std::vector<std::uint8_t> bytes(const std::string& text)
{
    return { text.begin(), text.end() };
}

inline const ServiceSaveError invalidRequest { ServiceSaveError::Case::invalidRequest };
inline const ServiceSaveError invalidResponse { ServiceSaveError::Case::invalidResponse };

} // namespace pryltrade::savefixtures
