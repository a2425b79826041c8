#pragma once

#include "PrylRuntime/saves/GameSaveProfile.hpp"
#include "PrylSaveCoordinator/controlled/ControlledSaveCompletion.hpp"
#include "PrylSaveCoordinator/request/TradeRequestBaseline.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace prylsavecoordinator::fixtures {

inline constexpr std::uint32_t baselineCounter = 12;

const prylruntime::GameSaveProfile& fireRed();
// An encrypted party record of `species`.
pryltrade::PartyMon monster(std::uint16_t species);
// The species names of the fixture cartridge (fireRed's SHA-1), as its trade session gives them: each
// species from 1 to 30 goes by the name of its fixture record.
std::map<int, std::vector<std::uint8_t>> speciesNames();
// The service's names of a receiving game, by its SHA-1: the fixture cartridge's, and none of any other.
std::optional<std::map<int, std::vector<std::uint8_t>>> serviceNames(const std::string& romSHA1);
// A FireRed save with `count` records (species `firstSpecies`, the next, ...) in its party.
std::vector<std::uint8_t> partySave(
    std::uint8_t count, std::uint32_t saveCounter = baselineCounter, std::uint16_t firstSpecies = 1);

// The inputs of one baseline of "player-1", all belonging together.
struct BaselineInputs {
    std::vector<std::uint8_t> save = partySave(2);
    pryltrade::ServiceSaveReceipt head;
    std::string storageDigest = std::string(64, 'e');
    // The running cartridge as the runtime names it.
    prylcore::Uuid cartridgeToken { 1, 2 };
    SaveReconciliationSelection selection;
    SaveReconciliationAccount account { 3, "player-1", "https://trade.example.net", "/api/v3" };
    std::optional<ReconciledSaveSession> session;

    BaselineInputs();
    TradeRequestBaseline make() const;
    // The inputs' save as the game made and committed it under a trade hold, with no delivery in it.
    ControlledSaveCompletion completion() const;
    // The controlled baseline of that save on the inputs' session.
    TradeRequestBaseline controlled() const;
};

// The inputs with a presence connected for their session, account and cartridge.
BaselineInputs livePresence(BaselineInputs inputs);

// The case of the `Error` the call threw, none when it returned; any other error fails the test.
template <typename Error, typename Call> std::optional<typename Error::Case> refusal(Call&& call)
{
    try {
        call();
    } catch (const Error& error) {
        return error.errorCase();
    }
    return std::nullopt;
}

} // namespace prylsavecoordinator::fixtures
