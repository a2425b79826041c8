#pragma once

#include "PrylSaveCoordinator/SaveReconciliationValues.hpp"
#include "PrylSaveCoordinator/controlled/ControlledSaveCompletion.hpp"
#include "PrylTrade/PartyMon.hpp"
#include "PrylTrade/TradeDeliveryTypes.hpp"
#include "PrylTrade/ledger/ServiceSaveTypes.hpp"
#include "PrylTradeStorage/values/TradeJournalBaseline.hpp"
#include "PrylTradeStorage/values/TradeJournalScope.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace prylsavecoordinator {

// The save a trade starts from: the service's head, the exact local bytes it describes, their party, and
// the account, cartridge and online session it was taken under. It exists only when all of them belong
// together; a controlled baseline is in addition a save the game just made under a trade hold.
class TradeRequestBaseline {
public:
    // The baseline of a stored save. Throws TradeRequestError::invalidBaseline when the parts do not
    // belong together; the save, party and record errors pass through.
    static TradeRequestBaseline make(pryltrade::ServiceSaveReceipt authenticatedHead,
        std::vector<std::uint8_t> saveBytes, std::string storageDigest, SaveReconciliationSelection selection,
        SaveReconciliationAccount account, std::optional<ReconciledSaveSession> session);
    // The baseline of a save made and committed under a trade hold, with no delivery in it.
    static TradeRequestBaseline make(
        const ReconciledSaveSession& session, const ControlledSaveCompletion& completion);

    const pryltrade::ServiceSaveReceipt& head() const { return m_head; }
    const SaveReconciliationAccount& account() const { return m_account; }
    const SaveReconciliationSelection& selection() const { return m_selection; }
    const std::optional<ReconciledSaveSession>& session() const { return m_session; }
    const std::vector<std::uint8_t>& saveBytes() const { return m_saveBytes; }
    const std::string& storageDigest() const { return m_storageDigest; }
    const pryltrade::TradePartyImage& party() const { return m_party; }
    bool controlled() const { return m_controlled; }

    // The record in `slot` (0-based) of the party; invalidBaseline for a slot outside the party count.
    pryltrade::PartyMon mon(std::int64_t slot) const;
    pryltradestorage::TradeJournalScope scope() const;
    pryltradestorage::TradeJournalBaseline journalBaseline(const pryltrade::PartyMon& offered) const;

    bool operator==(const TradeRequestBaseline&) const = default;

private:
    TradeRequestBaseline(pryltrade::ServiceSaveReceipt head, SaveReconciliationAccount account,
        SaveReconciliationSelection selection, std::optional<ReconciledSaveSession> session,
        std::vector<std::uint8_t> saveBytes, std::string storageDigest, pryltrade::TradePartyImage party);

    pryltrade::ServiceSaveReceipt m_head;
    SaveReconciliationAccount m_account;
    SaveReconciliationSelection m_selection;
    std::optional<ReconciledSaveSession> m_session;
    std::vector<std::uint8_t> m_saveBytes;
    std::string m_storageDigest;
    pryltrade::TradePartyImage m_party;
    bool m_controlled = false;
};

} // namespace prylsavecoordinator
