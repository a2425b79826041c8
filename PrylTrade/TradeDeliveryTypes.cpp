/*
 * Holds the constructor checks and small helpers behind the delivery types. Each checking
 * constructor moves its arguments into members first and tests the members afterwards, so an
 * object that exists has passed its checks. A failed check goes through `requireDelivery`, which
 * throws the given error case; naming a Pokémon is passed on to `PartyMon::sanitised`.
 */
#include "PrylTrade/TradeDeliveryTypes.hpp"

#include "PrylTrade/TradeDeliveryError.hpp"

#include <algorithm>
#include <utility>

namespace pryltrade {
namespace {

bool isLowerHex(const std::string& text, std::size_t length)
{
    return text.size() == length
        && std::ranges::all_of(text, [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

bool isValidTradeID(const std::string& tradeID)
{
    // The range leaves out space (0x20), control characters, DEL (0x7F) and the bytes of
    // multi-byte UTF-8 characters, so the byte count is also the character count.
    return !tradeID.empty() && tradeID.size() <= 128 && std::ranges::all_of(tradeID, [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte >= 0x21 && byte <= 0x7E;
    });
}

void requireDelivery(bool holds, TradeDeliveryError::Case otherwise)
{
    if (!holds)
        throw TradeDeliveryError::of(otherwise);
}

} // namespace

TradeDeliveryIdentity::TradeDeliveryIdentity(
    std::string romSHA1, std::string lineage, prylcore::Uuid cartridgeToken, std::uint64_t nativeGeneration)
    : m_romSHA1(std::move(romSHA1))
    , m_lineage(std::move(lineage))
    , m_cartridgeToken(cartridgeToken)
    , m_nativeGeneration(nativeGeneration)
{
    requireDelivery(isLowerHex(m_romSHA1, 40) && isLowerHex(m_lineage, 8) && m_nativeGeneration != 0,
        TradeDeliveryError::Case::invalidIdentity);
}

TradePartyImage::TradePartyImage(std::span<const std::uint8_t> bytes, std::uint8_t countByte)
    : m_bytes(bytes.begin(), bytes.end())
    , m_countByte(countByte)
{
    // Size is tested before count, so input wrong in both ways reports invalidPartySize. A count
    // of 0 passes, and the records themselves are not examined.
    requireDelivery(m_bytes.size() == partyBytes, TradeDeliveryError::Case::invalidPartySize);
    requireDelivery(m_countByte <= capacity, TradeDeliveryError::Case::invalidPartyCount);
}

std::span<const std::uint8_t> TradePartyImage::slot(std::size_t slot) const
{
    // Slot 2 covers bytes 200 to 299. The result is a view into this image's own bytes and must
    // not outlive it; `slot` is not checked here, so callers keep it within 0 to 5.
    return std::span(m_bytes).subspan(slot * PartyMon::size, PartyMon::size);
}

PartyMon TradeNickname::applied(const PartyMon& mon) const
{
    if (const auto* name = std::get_if<SpeciesName>(&value))
        return mon.sanitised(std::optional<std::string_view>(name->text));
    // SpeciesNameBytes is the only other alternative; its bytes go to the overload that takes them
    // already encoded.
    return mon.sanitised(std::span<const std::uint8_t>(std::get<SpeciesNameBytes>(value).bytes));
}

TradeDeliveryRequest::TradeDeliveryRequest(std::string tradeID, TradeDeliveryIdentity expectedIdentity,
    PartyMon incoming, TradeNickname nickname, std::optional<PartyMon> authoritativeGave,
    TradeOfferedFallback offeredFallback, std::optional<TradeEvolutionCalculation> evolution,
    std::vector<TradeEvolutionSavePatch> evolutionSavePatches)
    : m_tradeID(std::move(tradeID))
    , m_expectedIdentity(std::move(expectedIdentity))
    , m_incoming(std::move(incoming))
    , m_nickname(std::move(nickname))
    , m_authoritativeGave(std::move(authoritativeGave))
    , m_offeredFallback(std::move(offeredFallback))
    , m_evolution(std::move(evolution))
    , m_evolutionSavePatches(std::move(evolutionSavePatches))
{
    requireDelivery(isValidTradeID(m_tradeID), TradeDeliveryError::Case::invalidTradeID);
    // With an evolution, patches are optional but the calculation must have started from this very
    // record; without one, any patch would be a save change with no cause.
    requireDelivery(m_evolution ? m_evolution->original == m_incoming : m_evolutionSavePatches.empty(),
        TradeDeliveryError::Case::unsafeIncoming);
}

} // namespace pryltrade
