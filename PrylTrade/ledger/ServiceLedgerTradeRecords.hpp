#pragma once

#include "PrylTrade/PartyMon.hpp"
#include "PrylTrade/ledger/ServiceSaveTypes.hpp"
#include "PrylTrade/ledger/ServiceTradeEvolution.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pryltrade {

// The kind of a ledger mutation, in the order of the mutation's cases.
enum class ServiceLedgerTradeKind { reserve, accept, cancel, deliver, collect, abort };

std::string_view rawValue(ServiceLedgerTradeKind kind);
// Exactly the six words, case-sensitive; nothing for any other.
std::optional<ServiceLedgerTradeKind> serviceLedgerTradeKind(std::string_view rawValue);

// How far a committed trade has got on the service.
enum class ServiceLedgerTradeStage { committed, delivered };

std::string_view rawValue(ServiceLedgerTradeStage stage);
std::optional<ServiceLedgerTradeStage> serviceLedgerTradeStage(std::string_view rawValue);

// Whether this player receives (is the request's `to`) or sends (its `from`) an open request.
enum class ServiceLedgerTradeDirection { incoming, outgoing };

std::string_view rawValue(ServiceLedgerTradeDirection direction);
std::optional<ServiceLedgerTradeDirection> serviceLedgerTradeDirection(std::string_view rawValue);

// The cartridges that take part in ledger trades.
namespace ServiceLedgerTradeROMs {

inline constexpr std::string_view fireRed = "41cb23d8dccc8ebd7c649cd8fbb58eeace6e2fdc";
inline constexpr std::string_view liquidCrystal = "7acf9d4c14b570a375402cb4dd2619f910a8a45b";
inline constexpr std::string_view emerald = "f3ae088181bf583e55daf962a92bb46f4f1d07b7";
// The replacement-region games.
inline constexpr std::array<std::string_view, 3> replacement { "964f951a0fdaf209e4ea1344883ef0d557bb3a80",
    "891496dd316484c2bc99d63abe64b35a13ba34ce", "207ed266cf2ebd209da0c0076eeda9c828d880f1" };

// True for equal hashes, else only when both are trade cartridges.
bool pairable(std::string_view a, std::string_view b);
// True exactly for FireRed and Liquid Crystal.
bool negotiatesEvolution(std::string_view romSHA1);
// True for the replacement regions' games, and for a test cartridge that stands in for one.
bool isReplacement(std::string_view romSHA1);

} // namespace ServiceLedgerTradeROMs

// The service's note that a traded record moves between games of different regions.
struct ServiceLedgerTradeTranslation {
    static constexpr std::string_view policy = "quor-cross-region-trade-v1";
    static constexpr std::size_t maximumNotes = 16;

    std::string fromRegion;
    std::string toRegion;
    std::vector<std::string> notes;

    // ServiceLedgerTradeError::invalidResponse unless both regions are 1 to 32 bytes of a-z, 0-9 and "-", and
    // there are at most 16 notes of 1 to 512 bytes without control or format characters.
    static ServiceLedgerTradeTranslation make(
        std::string fromRegion, std::string toRegion, std::vector<std::string> notes);

    bool crossesRegions() const { return fromRegion != toRegion; }
    static std::string title(std::string_view region);

    bool operator==(const ServiceLedgerTradeTranslation&) const = default;
};

// The service's offer for one trade, before anything is reserved.
struct ServiceLedgerTradeQuote {
    ServiceSaveReceipt baseline;
    ServiceSaveReceipt peer;
    std::int64_t slot = 0;
    std::int64_t peerSlot = 0;
    PartyMon given;
    PartyMon incoming;
    std::optional<std::string> preparationID;
    std::optional<ServiceLedgerTradeTranslation> translation;

    bool operator==(const ServiceLedgerTradeQuote&) const = default;
};

// An open trade request between two saves.
struct ServiceLedgerTradeRequest {
    std::string requestID;
    ServiceSaveReceipt from;
    ServiceSaveReceipt to;
    std::int64_t fromSlot = 0;
    std::int64_t toSlot = 0;
    PartyMon fromGiven;
    PartyMon toGiven;
    std::vector<std::uint8_t> fromNickname;
    std::vector<std::uint8_t> toNickname;
    std::int64_t expires = 0;
    std::optional<std::string> evolutionPolicy;
    std::optional<ServiceLedgerTradeTranslation> translation;

    bool operator==(const ServiceLedgerTradeRequest&) const = default;
};

// A committed trade that the service owes this player.
struct ServiceLedgerTradeDebt {
    std::string requestID;
    std::string tradeID;
    ServiceSaveReceipt baseline;
    ServiceSaveReceipt peer;
    std::int64_t slot = 0;
    PartyMon given;
    PartyMon incoming;
    std::vector<std::uint8_t> nickname;
    std::optional<ServiceTradeEvolutionAuthorization> evolution;

    // The record this player holds once the trade is applied: the authorised evolution (checked first
    // against this debt), or the incoming record under the debt's nickname.
    PartyMon expectedReceived() const;

    bool operator==(const ServiceLedgerTradeDebt&) const = default;
};

} // namespace pryltrade
