/*
 * Carries one trader across a process boundary: the parent flattens it into JSON, and the child
 * builds from that JSON a restored account, an active ledger client, and the account and selection
 * records that go with them. Both functions must agree on the key names, since a key that is
 * missing makes at() throw in the child.
 */
#include "PrylSaveCoordinator/tests/TradeKillChild.hpp"

#include "PrylNetwork/SpeechScheduler.hpp"
#include "PrylNetwork/URLSessionHTTPClient.hpp"
#include "PrylServices/tests/CredentialStorageDoubles.hpp"

namespace prylsavecoordinator::killchild {

nlohmann::json traderOrders(fixtures::Trader& trader)
{
    // The credential travels in its stored encoding, because the child puts these bytes into a
    // scripted storage and lets restore() read them back. The trader must have a profile, which is
    // dereferenced here.
    const auto encoded = prylservices::ServiceAccount::Stored { *trader.credential->profile(),
        trader.credential->token(prylservices::ServiceAccount::credentialID) }
                             .encoded();
    const auto& selection = trader.inputs.selection;
    return { { "credential", std::string(encoded.begin(), encoded.end()) }, { "player", trader.player() },
        { "origin", trader.inputs.account.origin }, { "prefix", trader.inputs.account.pathPrefix },
        { "journal", trader.journalRoot() }, { "aside", trader.asideFolder() },
        { "token", selection.token.toString().toStdString() }, { "rom", selection.romSHA1 },
        { "generation", selection.generation } };
}

ChildTrader childTrader(const nlohmann::json& trader)
{
    auto storage = std::make_shared<prylservices::doubles::ScriptedCredentialStorage>();
    const std::string stored = trader.at("credential");
    storage->record = std::vector<std::uint8_t>(stored.begin(), stored.end());
    auto credential = prylservices::ServiceAccount::create(storage);
    testsupport::runTask(credential->restore());
    auto client = prylservices::trade::ServiceLedgerTradeClient::create(credential,
        std::make_shared<prylnetwork::URLSessionHTTPClient>(),
        std::make_shared<prylnetwork::SystemSpeechScheduler>());
    client->setActive(true);
    auto account = SaveReconciliationAccount::make(
        credential->credentialRevision(), trader.at("player"), trader.at("origin"), trader.at("prefix"));
    const SaveReconciliationSelection selection { QUuid::fromString(
                                                      QString::fromStdString(trader.at("token"))),
        trader.at("rom"), trader.at("generation") };
    // The credential may be moved from here on and not earlier: the client shares it and the
    // account above reads its revision.
    return { std::move(credential), std::move(client), std::move(account), selection };
}

} // namespace prylsavecoordinator::killchild
