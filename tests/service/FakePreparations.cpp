/*
 * Tells whether a trade preparation, held as JSON in the ledger state, can still be used, and
 * moves it to "expired" or "consumed". No timer runs: a lapsed preparation keeps its old state
 * until openPreparation looks at it and writes "expired". readyPreparation goes through that check
 * first, so a caller that gets a pointer may hand it straight to consumePreparation.
 */
#include "tests/service/FakePreparations.hpp"

#include <chrono>
#include <utility>
#include <vector>

namespace fakeservice {
namespace {

std::int64_t preparationClock()
{
    return std::chrono::duration_cast<std::chrono::seconds>(
        std::chrono::system_clock::now().time_since_epoch())
        .count();
}

} // namespace

bool preparationLasts(const nlohmann::json& preparation)
{
    const auto& state = preparation.at("state").get_ref<const std::string&>();
    // The end is exclusive: with "expires" at 100 a preparation lasts at second 99 and no longer
    // at 100.
    return (state == "preparing" || state == "ready")
        && preparation.at("expires").get<std::int64_t>() > preparationClock();
}

bool openPreparation(nlohmann::json& preparation)
{
    if (preparationLasts(preparation))
        return true;
    const auto& state = std::as_const(preparation).at("state");
    if (state == "preparing" || state == "ready")
        preparation["state"] = "expired";
    return false;
}

nlohmann::json* readyPreparation(FakeLedgerState& state, const std::string& id, const std::string& from,
    const std::string& to, const std::optional<std::string>& purpose)
{
    auto found = state.preparations.find(id);
    if (found == state.preparations.end() || !openPreparation(found->second))
        return nullptr;
    nlohmann::json& preparation = found->second;
    // An absent purpose is compared as a value of its own, so a preparation made for an exchange
    // cannot serve a trade, nor the reverse.
    const std::optional<std::string> held = preparation.contains("purpose")
        ? std::optional(preparation["purpose"].get<std::string>())
        : std::nullopt;
    if (preparation["state"] != "ready" || preparation["from"]["player"] != from
        || preparation["to"]["player"] != to || held != purpose)
        return nullptr;
    return &preparation;
}

void endPreparationsOf(FakeLedgerState& state, const std::string& player)
{
    // The ids are gathered through a const view first, so mutable access reaches just the
    // preparations that end.
    std::vector<std::string> ended;
    for (const auto& [id, preparation] : std::as_const(state.preparations)) {
        const auto& held = preparation.at("state");
        if ((held == "preparing" || held == "ready")
            && (preparation.at("from").at("player") == player || preparation.at("to").at("player") == player))
            ended.push_back(id);
    }
    for (const std::string& id : ended)
        state.preparations.at(id)["state"] = "expired";
}

void consumePreparation(nlohmann::json& preparation, const std::string& user)
{
    preparation["state"] = "consumed";
    preparation["request"] = user;
}

} // namespace fakeservice
