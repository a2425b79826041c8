#pragma once

// A world trader played in a kill test's child process: the orders the parent writes for a joined
// character and the model the child builds from them on the folder the parent made.

#include "QuorHost/tests/KillAtFirstFileWritten.hpp"
#include "QuorHost/tests/PlayerWorldTradersFixture.hpp"

#include "tests/support/KillChild.hpp"

#include <filesystem>
#include <fstream>

namespace quorhost::testing {

// The orders of a child that plays `character` in `root`, its player's folder.
inline nlohmann::json worldTraderOrders(
    const JoinedWorldCharacter& character, const std::filesystem::path& root)
{
    const auto& record = character.credential->record.value();
    return { { "root", root.string() }, { "credential", std::string(record.begin(), record.end()) },
        { "id", character.profile.id }, { "username", character.profile.username },
        { "state", static_cast<int>(character.profile.state) },
        { "region_revision", character.profile.regionRevision }, { "authority", character.authority },
        { "login", character.login.toJson() } };
}

// In the child: the login session that joined the character the orders name.
inline prylservices::ServiceLoginSession childLogin(const nlohmann::json& orders)
{
    return prylservices::ServiceLoginSession::fromJson(orders.at("login"));
}

// In the child: `trader`'s model of the character the orders name, reaching the parent's fake over `http`.
inline void makeChildModel(WorldTrader& trader, const nlohmann::json& orders,
    std::shared_ptr<prylnetwork::SpeechHTTPClient> http
    = std::make_shared<prylnetwork::URLSessionHTTPClient>())
{
    auto credential = std::make_shared<prylservices::doubles::ScriptedCredentialStorage>();
    const std::string record = orders.at("credential");
    credential->record = std::vector<std::uint8_t>(record.begin(), record.end());
    prylservices::ServiceGameProfile character;
    character.id = orders.at("id");
    character.username = orders.at("username");
    character.state = static_cast<prylservices::ServiceGameProfile::State>(orders.at("state").get<int>());
    character.regionRevision = orders.at("region_revision");
    trader.makeModel(character, orders.at("authority"), credential, std::move(http),
        std::make_shared<prylnetwork::SystemSpeechScheduler>(), childLogin(orders).account);
}

// In the child: `trader` walks to be met and tells the parent by a file "walked" in its folder.
inline void walkToBeMetAndTell(WorldTrader& trader)
{
    trader.walkToBeMet();
    std::ofstream(trader.root / "walked") << "walked";
}

// In the child: waits until `trader`'s menu opens on the parent's request. The wait spans the parent's
// whole meeting and offer, each of whose steps may take up to the trade deadline on a busy machine.
inline bool waitForTheParentsRequest(const WorldTrader& trader, const QString& title)
{
    return testsupport::waitUntil([&] { return trader.menu.title().startsWith(title); }, 3 * tradeDeadline);
}

// In the parent: whether `child`, playing `trader`, stands to be met while it still runs.
inline bool childWaitsToBeMet(testsupport::killchild::Child& child, const WorldTrader& trader)
{
    waitFor([&] { return std::filesystem::exists(trader.root / "walked") || !child.running(); });
    return child.running();
}

} // namespace quorhost::testing
