/*
 * Finds the cartridge hash of an action, whichever alternative it holds, by visiting the variant
 * with lambdas that know where each type keeps it.
 */
#include "PrylTrade/ledger/ServiceSaveAction.hpp"

namespace pryltrade {
namespace {

template <typename... Visitors> struct Overloaded : Visitors... {
    using Visitors::operator()...;
};
template <typename... Visitors> Overloaded(Visitors...) -> Overloaded<Visitors...>;

} // namespace

const std::string& ServiceSaveAction::romSHA1() const
{
    // The explicit return types keep the result a reference into this action; a deduced type would
    // be a copy that dies at once. The last lambda serves the alternatives that hold romSHA1
    // themselves.
    return std::visit(
        Overloaded {
            [](const ReplaceCampaign& action) -> const std::string& { return action.base.scope.romSHA1; },
            [](const Begin& action) -> const std::string& { return action.head.scope.romSHA1; },
            [](const Upload& action) -> const std::string& { return action.base.scope.romSHA1; },
            [](const Receipt& action) -> const std::string& { return action.scope.romSHA1; },
            [](const Operation& action) -> const std::string& { return action.intent.base().scope.romSHA1; },
            [](const Abort& action) -> const std::string& { return action.abort.scope().romSHA1; },
            [](const auto& action) -> const std::string& { return action.romSHA1; },
        },
        value);
}

} // namespace pryltrade
