/*
 * Builds, checks and serialises the identity of a save owner, and derives from it the key that
 * names the owner's folder and marks its tokens. Creation and validation go through the same scope
 * rules, so both agree on the accepted form.
 */
#include "PrylTradeStorage/ordinary/OrdinarySaveOwner.hpp"

#include "PrylTradeStorage/values/JournalCodec.hpp"
#include "PrylTradeStorage/values/TradeJournalError.hpp"
#include "PrylTradeStorage/values/TradeJournalScope.hpp"

namespace pryltradestorage {
namespace {

// An owner has no player, cartridge, campaign or lineage; these placeholders let the scope's rules check
// the three fields it does have.
TradeJournalScope ownerScope(std::string accountID, const std::string& origin, const std::string& pathPrefix)
{
    return TradeJournalScope::make(std::move(accountID), origin, pathPrefix, "ordinary-save",
        std::string(40, '0'), std::string(32, '0'), "00000000");
}

} // namespace

OrdinarySaveOwner OrdinarySaveOwner::make(
    std::string accountID, const std::string& origin, const std::string& pathPrefix)
{
    // The account id is copied here because the result still needs it; origin and prefix are taken
    // from the scope, as its rules left them.
    TradeJournalScope scope = ownerScope(accountID, origin, pathPrefix);
    return { std::move(accountID), std::move(scope.origin), std::move(scope.pathPrefix) };
}

void OrdinarySaveOwner::validate() const
{
    const TradeJournalScope scope = ownerScope(accountID, origin, pathPrefix);
    // Values the scope rules would rewrite are refused, since another spelling would give another
    // storage key.
    if (scope.origin != origin || scope.pathPrefix != pathPrefix)
        throw TradeJournalError(TradeJournalError::Case::invalidInput);
}

std::string OrdinarySaveOwner::storageKey() const
{
    // Changing a field name or the encoding changes every key, so existing folders and tokens
    // would no longer match.
    return JournalCodec::digest(JournalCodec::encode(toJson(*this)));
}

std::string OrdinarySaveOwner::directoryName() const
{
    return "save-v1-" + storageKey();
}

nlohmann::json toJson(const OrdinarySaveOwner& owner)
{
    return { { "accountID", owner.accountID }, { "origin", owner.origin },
        { "pathPrefix", owner.pathPrefix } };
}

OrdinarySaveOwner ordinarySaveOwnerFromJson(const nlohmann::json& object)
{
    // A missing or mistyped field throws the JSON library's exception; the values stay unchecked
    // until `validate` runs.
    return { object.at("accountID").get<std::string>(), object.at("origin").get<std::string>(),
        object.at("pathPrefix").get<std::string>() };
}

} // namespace pryltradestorage
