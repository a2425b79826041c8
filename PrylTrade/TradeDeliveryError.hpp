#pragma once

#include <cstdint>
#include <exception>
#include <optional>

namespace pryltrade {

// Why a committed trade cannot be delivered into the receiving party; the party cases carry the slot.
class TradeDeliveryError : public std::exception {
public:
    enum class Case {
        unsafeParty,
        partyHole,
        occupiedBeyondCount,
        changedIncoming,
        changedOutgoing,
        invalidIdentity,
        wrongIdentity,
        invalidTradeID,
        invalidPartySize,
        invalidPartyCount,
        invalidPolicy,
        unsafeIncoming,
        unsafeOutgoing,
        missingOutgoingEvidence,
        conflictingOutgoingEvidence,
        ambiguousIncoming,
        ambiguousOutgoing,
        incomingAndOutgoingBothPresent,
        partyFull,
    };

    // One of the cases that name a slot: unsafeParty, partyHole, occupiedBeyondCount, changedIncoming,
    // changedOutgoing.
    static TradeDeliveryError atSlot(Case errorCase, std::int64_t slot) { return { errorCase, slot }; }
    static TradeDeliveryError of(Case errorCase) { return { errorCase, std::nullopt }; }

    Case errorCase() const noexcept { return m_case; }
    const std::optional<std::int64_t>& slot() const noexcept { return m_slot; }
    // The trade's records or the receiving party refuse the delivery itself; false for a malformed or
    // wrong game identity, trade id, party image or policy, which say nothing of the trade.
    bool refusesTrade() const noexcept;
    const char* what() const noexcept override;
    bool operator==(const TradeDeliveryError& other) const noexcept
    {
        return m_case == other.m_case && m_slot == other.m_slot;
    }

private:
    TradeDeliveryError(Case errorCase, std::optional<std::int64_t> slot) noexcept
        : m_case(errorCase)
        , m_slot(slot)
    {
    }

    Case m_case;
    std::optional<std::int64_t> m_slot;
};

} // namespace pryltrade
