#pragma once

// A device of a character that speaks the trade ledger itself, as an app that did not check a trade against
// the games did: it joins the character with the account's credentials, opens the save session of the save
// the service holds as the character's newest, as an app opens it, and reserves or accepts trades as the
// service quotes them, whatever the games would make of them.

#include "QuorHost/tests/twoapps/ServiceAccounts.hpp"

#include "PrylNetwork/SpeechScheduler.hpp"
#include "PrylNetwork/URLSessionHTTPClient.hpp"
#include "PrylServices/ServiceAccount.hpp"
#include "PrylServices/ServiceLedgerTradeClient.hpp"

#include <cstdint>
#include <memory>
#include <string>

namespace quorhost::twoapps {

class LedgerDevice {
public:
    // A new device of the character `characterID` of the account `login`, which `accounts` made, with its
    // save session open; throws std::runtime_error with the service's refusal when a step fails.
    LedgerDevice(ServiceAccounts& accounts, const std::string& login, const std::string& characterID);

    // Reserves the trade of the character's Pokémon in `slot` for the one in `peerSlot` of the character
    // `peerID`: the request the service opened.
    pryltrade::ServiceLedgerTradeRequest reserve(
        const std::string& peerID, std::int64_t slot, std::int64_t peerSlot);
    // Accepts the request the service offers the character, which commits the trade: what the service then
    // owes the character.
    pryltrade::ServiceLedgerTradeDebt acceptOffered();

private:
    // The ledger's answer to `action`, of the kind `State` that `step` asks for.
    template <typename State> State ask(pryltrade::ServiceLedgerTradeAction action, const char* step);

    std::shared_ptr<prylnetwork::URLSessionHTTPClient> m_http
        = std::make_shared<prylnetwork::URLSessionHTTPClient>();
    std::shared_ptr<prylnetwork::SystemSpeechScheduler> m_clock
        = std::make_shared<prylnetwork::SystemSpeechScheduler>();
    std::shared_ptr<prylservices::ServiceAccount> m_account;
    std::shared_ptr<prylservices::trade::ServiceLedgerTradeClient> m_ledger;
    pryltrade::ServiceSaveReceipt m_head;
    std::string m_session;
};

} // namespace quorhost::twoapps
