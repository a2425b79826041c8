/*
 * Builds the account value and the journal scopes derived from it, and words the reconciliation
 * errors. Both ways of building go through TradeJournalScope::make, so an account and its later
 * scopes meet the same rules for origin and path prefix.
 */
#include "PrylSaveCoordinator/SaveReconciliationValues.hpp"

#include "PrylTradeStorage/values/TradeJournalScope.hpp"

namespace prylsavecoordinator {

// The fixed fields must themselves satisfy the scope's rules, or no account could be made.
SaveReconciliationAccount SaveReconciliationAccount::make(
    std::uint64_t credentialRevision, std::string playerID, std::string origin, std::string pathPrefix)
{
    // The scope exists only to apply its rules; the fixed fields stand in for what an account lacks.
    const pryltradestorage::TradeJournalScope scope
        = pryltradestorage::TradeJournalScope::make("service-identity", origin, std::move(pathPrefix),
            playerID, std::string(40, '0'), std::string(32, '0'), "00000000");
    // Origin and prefix are taken back from the scope, as pathPrefix was moved into it; playerID
    // was passed without a move and can still be moved here.
    return { credentialRevision, std::move(playerID), scope.origin, scope.pathPrefix };
}

// The player comes from the save and is not compared with this account's playerID, so callers pair
// the two themselves.
pryltradestorage::TradeJournalScope SaveReconciliationAccount::journalScope(
    const pryltrade::ServiceSaveScope& save) const
{
    return pryltradestorage::TradeJournalScope::make(
        save.accountID, origin, pathPrefix, save.playerID, save.romSHA1, save.campaignID, save.lineage);
}

const char* SaveReconciliationError::what() const noexcept
{
    // Without a default label, a compiler that warns about unhandled enumerators can point out a
    // new case.
    switch (m_case) {
    case Case::retired:
        return "The save reconciliation was retired or its game, account or presence changed.";
    case Case::invalidReply:
        return "A reply does not belong to this account, cartridge or request.";
    case Case::unsupportedCartridge:
        return "The cartridge has no save profile.";
    case Case::recoveryRequired:
        return "A trade must be recovered first.";
    case Case::localRecoveryRequired:
        return "Work recorded on this device must be settled first.";
    case Case::nativeIdentityChanged:
        return "The running cartridge is no longer the expected one.";
    case Case::presenceChanged:
        return "The presence identity is not the expected one.";
    case Case::noCartridge:
        return "No cartridge is loaded.";
    }
    return "Save reconciliation failed.";
}

} // namespace prylsavecoordinator
