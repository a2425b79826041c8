#pragma once

#include "PrylCore/CartridgeImage.hpp"
#include "PrylTrade/PartyMon.hpp"
#include "PrylTrade/TradeEvolutionCalculator.hpp"
#include "PrylTrade/TradeEvolutionMechanics.hpp"
#include "PrylTrade/TradeEvolutionSavePatch.hpp"

#include <QCoro/QCoroTask>

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace prylfeatures {

// The receiving save as a trade-evolution preview sees it.
class GameTradeEvolutionBaseline {
public:
    // Throws TradeEvolutionError::invalidMechanics unless the ROM has a profile, `digest` is 64 lower-case
    // hexadecimal characters, block 1 holds at least 15,720 and block 2 at least 3,876 bytes.
    GameTradeEvolutionBaseline(std::string romSHA1, std::string digest, std::vector<std::uint8_t> block1,
        std::vector<std::uint8_t> block2);

    const std::string& romSHA1() const { return m_romSHA1; }
    const std::string& digest() const { return m_digest; }
    const std::vector<std::uint8_t>& block1() const { return m_block1; }
    const std::vector<std::uint8_t>& block2() const { return m_block2; }
    bool operator==(const GameTradeEvolutionBaseline&) const = default;

private:
    std::string m_romSHA1;
    std::string m_digest;
    std::vector<std::uint8_t> m_block1;
    std::vector<std::uint8_t> m_block2;
};

struct GameTradeEvolutionResult {
    pryltrade::TradeEvolutionCalculation calculation;
    std::string rulesDigest;
    int dexSpecies = 0;
    std::string baselineDigest;
    std::vector<pryltrade::TradeEvolutionSavePatch> savePatches;
    bool operator==(const GameTradeEvolutionResult&) const = default;
};

// Whether a Pokémon received in a trade evolves on this cartridge, into what, and the save edits the game
// itself makes for such an evolution. Reads the cartridge once; a plain value afterwards.
class GameTradeEvolutionSession {
public:
    struct Rule {
        int source;
        int target;
        // The item that must be held; 0 for none.
        int item;
        bool operator==(const Rule&) const = default;
    };

    // The names of the trade-evolution rule set; the service names the rules it applied the same way.
    static const std::string& rulesDigest();
    // The first matching row wins.
    static const std::vector<Rule>& canonical();

    // A session for FireRed, Emerald or Liquid Crystal, built off the caller's thread; none for another
    // image or when a table is unusable.
    static QCoro::Task<std::optional<GameTradeEvolutionSession>> prepare(prylcore::CartridgeImage rom);
    // Throws TradeEvolutionError::invalidMechanics on every problem.
    explicit GameTradeEvolutionSession(const prylcore::CartridgeImage& rom);
    // The session of an identified cartridge image. Throws TradeEvolutionError::invalidMechanics.
    GameTradeEvolutionSession(std::span<const std::uint8_t> romData, const std::string& romSHA1);

    // The evolution of `incoming` arriving in `baseline`'s save, or none when it does not evolve. Throws
    // TradeEvolutionError (a baseline of another ROM, an unsafe record, choices for no evolution) and the
    // calculator's errors.
    std::optional<GameTradeEvolutionResult> preview(const pryltrade::PartyMon& incoming,
        const GameTradeEvolutionBaseline& baseline,
        const std::vector<pryltrade::TradeEvolutionMoveChoice>& choices) const;
    // Pokédex owned and seen flags (three copies) and the evolution statistic. Throws TradeEvolutionError.
    static std::vector<pryltrade::TradeEvolutionSavePatch> savePatches(
        const GameTradeEvolutionBaseline& baseline, int dexSpecies);

    const std::string& romSHA1() const { return m_romSHA1; }
    const std::map<int, pryltrade::TradeEvolutionMechanics>& targets() const { return m_targets; }
    bool operator==(const GameTradeEvolutionSession&) const = default;

private:
    std::string m_romSHA1;
    std::map<int, pryltrade::TradeEvolutionMechanics> m_targets;
};

} // namespace prylfeatures
