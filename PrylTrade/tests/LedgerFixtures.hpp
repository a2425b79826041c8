/*
 * Supplies matching ledger values for tests, each call returning a new value that the caller may
 * alter. The quote, request and debt share the same two checkpoints, revision 6 for one side and 9
 * for the other, and the same records of species 25 and 64, so they describe one trade and must be
 * changed together.
 */
#pragma once

#include "PrylTrade/ledger/ServiceLedgerTradeMutation.hpp"
#include "PrylTrade/tests/RecordFixtures.hpp"

#include <string>
#include <vector>

// Well-formed ledger values of two players trading on FireRed: "player-a" (this player) and "player-b".
namespace pryltrade::ledgerfixtures {

// Any side other than "a" takes the second player's digits. The base revision is one below the
// given one, so checkpoint("a", 6, 'a') builds on revision 5.
inline ServiceSaveReceipt checkpoint(const std::string& side, std::int64_t revision, char digest)
{
    return { { "account-" + side, "player-" + side, std::string(ServiceLedgerTradeROMs::fireRed),
                 std::string(32, side == "a" ? '1' : '2'), side == "a" ? "0000000a" : "0000000b" },
        revision, std::string(64, digest), 40, std::string(31, digest) + "0",
        ServiceSavePurpose::onlineCheckpoint, std::nullopt, revision - 1, std::string(64, '9') };
}

inline PartyMon record(std::uint16_t species)
{
    fixtures::MonFields fields;
    fields.species = species;
    return fixtures::encryptedMon(fields);
}

inline std::vector<std::uint8_t> nickname(std::uint8_t seed)
{
    return std::vector<std::uint8_t>(10, seed);
}

inline ServiceLedgerTradeQuote quote()
{
    return { checkpoint("a", 6, 'a'), checkpoint("b", 9, 'b'), 2, 4, record(25), record(64), std::nullopt,
        std::nullopt };
}

inline ServiceLedgerTradeRequest request()
{
    return { std::string(32, 'e'), checkpoint("a", 6, 'a'), checkpoint("b", 9, 'b'), 2, 4, record(25),
        record(64), nickname(0xbb), nickname(0xcc), 1700000000, std::nullopt, std::nullopt };
}

inline ServiceLedgerTradeDebt debt()
{
    return { std::string(32, 'e'), std::string(32, 'f'), checkpoint("a", 6, 'a'), checkpoint("b", 9, 'b'), 2,
        record(25), record(64), nickname(0xbb), std::nullopt };
}

// The service's acceptance of `debt()`'s delivered save.
inline ServiceSaveReceipt deliveryReceipt()
{
    // Revision 7 directly follows the debt's own checkpoint at 6, and the base digest below
    // repeats that checkpoint's digest of 64 'a' characters.
    ServiceSaveReceipt receipt = checkpoint("a", 7, 'd');
    receipt.purpose = ServiceSavePurpose::tradeDelivery;
    receipt.tradeID = std::string(32, 'f');
    receipt.baseDigest = std::string(64, 'a');
    return receipt;
}

inline std::string operationID(char digit)
{
    return std::string(32, digit);
}

} // namespace pryltrade::ledgerfixtures
