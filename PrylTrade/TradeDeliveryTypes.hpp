#pragma once

#include "PrylCore/GuardedRAMTransaction.hpp"
#include "PrylTrade/PartyMon.hpp"
#include "PrylTrade/TradeEvolutionCalculator.hpp"
#include "PrylTrade/TradeEvolutionSavePatch.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace pryltrade {

// One loaded game in one emulator session.
class TradeDeliveryIdentity {
public:
    // Throws TradeDeliveryError::invalidIdentity unless `romSHA1` is 40 and `lineage` 8 lower-case
    // hexadecimal characters and `nativeGeneration` is not 0.
    TradeDeliveryIdentity(std::string romSHA1, std::string lineage, prylcore::Uuid cartridgeToken,
        std::uint64_t nativeGeneration);

    const std::string& romSHA1() const { return m_romSHA1; }
    const std::string& lineage() const { return m_lineage; }
    const prylcore::Uuid& cartridgeToken() const { return m_cartridgeToken; }
    std::uint64_t nativeGeneration() const { return m_nativeGeneration; }
    bool operator==(const TradeDeliveryIdentity&) const = default;

private:
    std::string m_romSHA1;
    std::string m_lineage;
    prylcore::Uuid m_cartridgeToken;
    std::uint64_t m_nativeGeneration;
};

// A party exactly as the game holds it: six 100-byte records in slot order and the party count.
class TradePartyImage {
public:
    static constexpr std::size_t capacity = 6;
    static constexpr std::size_t partyBytes = capacity * PartyMon::size;

    // Throws TradeDeliveryError::invalidPartySize unless `bytes` holds 600 bytes, then invalidPartyCount
    // when `countByte` is above 6.
    TradePartyImage(std::span<const std::uint8_t> bytes, std::uint8_t countByte);

    const std::vector<std::uint8_t>& bytes() const { return m_bytes; }
    std::uint8_t countByte() const { return m_countByte; }
    // The 100 bytes of `slot` (0 to 5).
    std::span<const std::uint8_t> slot(std::size_t slot) const;
    bool operator==(const TradePartyImage&) const = default;

private:
    std::vector<std::uint8_t> m_bytes;
    std::uint8_t m_countByte;
};

// How the delivered Pokémon is named: a species name as text, or its 10 name bytes in the game's set.
struct TradeNickname {
    struct SpeciesName {
        std::string text;
        bool operator==(const SpeciesName&) const = default;
    };
    struct SpeciesNameBytes {
        std::vector<std::uint8_t> bytes;
        bool operator==(const SpeciesNameBytes&) const = default;
    };

    std::variant<SpeciesName, SpeciesNameBytes> value;

    // `mon` with this name and a blank OT name. Throws PartyMonError.
    PartyMon applied(const PartyMon& mon) const;
    bool operator==(const TradeNickname&) const = default;
};

// Evidence of the outgoing Pokémon besides the ledger's record: the record offered in the same request,
// or none.
struct TradeOfferedFallback {
    std::optional<PartyMon> sameRequest;
    bool operator==(const TradeOfferedFallback&) const = default;
};

// One committed trade as the receiving side must deliver it.
class TradeDeliveryRequest {
public:
    // Throws TradeDeliveryError: invalidTradeID unless `tradeID` is 1 to 128 bytes from 0x21 to 0x7E;
    // unsafeIncoming when an evolution's original record differs from `incoming`, or when there is no
    // evolution but there are patches.
    TradeDeliveryRequest(std::string tradeID, TradeDeliveryIdentity expectedIdentity, PartyMon incoming,
        TradeNickname nickname, std::optional<PartyMon> authoritativeGave,
        TradeOfferedFallback offeredFallback, std::optional<TradeEvolutionCalculation> evolution,
        std::vector<TradeEvolutionSavePatch> evolutionSavePatches);

    const std::string& tradeID() const { return m_tradeID; }
    const TradeDeliveryIdentity& expectedIdentity() const { return m_expectedIdentity; }
    const PartyMon& incoming() const { return m_incoming; }
    const TradeNickname& nickname() const { return m_nickname; }
    const std::optional<PartyMon>& authoritativeGave() const { return m_authoritativeGave; }
    const TradeOfferedFallback& offeredFallback() const { return m_offeredFallback; }
    const std::optional<TradeEvolutionCalculation>& evolution() const { return m_evolution; }
    const std::vector<TradeEvolutionSavePatch>& evolutionSavePatches() const
    {
        return m_evolutionSavePatches;
    }
    bool operator==(const TradeDeliveryRequest&) const = default;

private:
    std::string m_tradeID;
    TradeDeliveryIdentity m_expectedIdentity;
    PartyMon m_incoming;
    TradeNickname m_nickname;
    std::optional<PartyMon> m_authoritativeGave;
    TradeOfferedFallback m_offeredFallback;
    std::optional<TradeEvolutionCalculation> m_evolution;
    std::vector<TradeEvolutionSavePatch> m_evolutionSavePatches;
};

// How a trade enters the receiving party: the party before and after, and the slot it changes.
struct TradeDeliveryPlan {
    struct Disposition {
        // `replace`: the given Pokémon's slot receives the record, the count stays. `append`: the first
        // free slot (the old count) receives it and the count grows. `alreadyPresent`: nothing changes.
        enum class Kind { replace, append, alreadyPresent };
        Kind kind;
        // 0 to 5.
        std::int64_t slot;
        bool operator==(const Disposition&) const = default;
    };

    std::string tradeID;
    TradeDeliveryIdentity identity;
    TradePartyImage preimage;
    TradePartyImage postimage;
    Disposition disposition;
    // Named, evolved when the trade evolves, labelled with the cartridge's storage kind.
    PartyMon received;
    std::vector<TradeEvolutionSavePatch> evolutionSavePatches;

    bool changesParty() const { return postimage != preimage; }
    bool operator==(const TradeDeliveryPlan&) const = default;
};

} // namespace pryltrade
