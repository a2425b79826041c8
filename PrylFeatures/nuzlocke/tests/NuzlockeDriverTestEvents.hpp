#pragma once

#include "PrylFeatures/nuzlocke/NuzlockeError.hpp"
#include "PrylFeatures/nuzlocke/NuzlockeRecoveryError.hpp"
#include "PrylFeatures/nuzlocke/NuzlockeSessionError.hpp"
#include "PrylFeatures/nuzlocke/tests/NuzlockeNativeMons.hpp"
#include "PrylFeatures/nuzlocke/tests/NuzlockeRecoveryTestValues.hpp"
#include "tests/support/RunTask.hpp"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

// Native events as the nuzlocke drivers receive them, and how a driver refuses one.
namespace nuzlocketest {

// The cartridge generation of the running game session the events come from.
constexpr std::uint64_t driverGeneration = 4;

// Native event `sequence` of `kind` in battle `battle` on `rom`, about the Pokémon record `pokemon`, which is
// alone in the party.
inline prylcore::NuzlockeNativeEvent monEvent(std::uint64_t sequence,
    prylcore::NuzlockeNativeEvent::Kind kind, std::uint64_t battle,
    std::vector<std::uint8_t> pokemon = record(ivysaur()), const std::string& rom = fireRed)
{
    prylcore::NuzlockeNativeEvent event = nativeEvent(sequence, rom);
    event.generation = driverGeneration;
    event.kind = kind;
    event.battleSerial = battle;
    event.battleFlags = 0;
    event.area = 88;
    event.partySlot = 0;
    event.partyCount = 1;
    event.outcome = 0;
    event.sourceKind = 0;
    event.pokemon = std::move(pokemon);
    event.party.assign(event.party.size(), 0);
    std::ranges::copy(event.pokemon, event.party.begin());
    return event;
}

// The end of battle `battle` on `rom` with the game's outcome code `outcome`.
inline prylcore::NuzlockeNativeEvent battleEnd(
    std::uint64_t sequence, std::uint64_t battle, std::uint8_t outcome, const std::string& rom = fireRed)
{
    prylcore::NuzlockeNativeEvent event = monEvent(
        sequence, prylcore::NuzlockeNativeEvent::Kind::encounterEnd, battle, record(ivysaur()), rom);
    event.outcome = outcome;
    return event;
}

inline prylcore::NuzlockeNativeEvent changed(
    prylcore::NuzlockeNativeEvent event, const std::function<void(prylcore::NuzlockeNativeEvent&)>& how)
{
    how(event);
    return event;
}

// How a driver refused an event.
using DriverRefusal
    = std::variant<prylfeatures::NuzlockeError::Case, prylfeatures::NuzlockeRecoveryError::Case,
        prylfeatures::NuzlockeSessionError::Case, prylcore::NuzlockeNativeEventError::Case>;

// The refusal the task fails with, or none when it succeeds.
template <typename Value> std::optional<DriverRefusal> refusalOf(QCoro::Task<Value> task)
{
    try {
        testsupport::runTask(std::move(task));
    } catch (const prylfeatures::NuzlockeError& error) {
        return error.errorCase();
    } catch (const prylfeatures::NuzlockeRecoveryError& error) {
        return error.errorCase();
    } catch (const prylfeatures::NuzlockeSessionError& error) {
        return error.errorCase();
    } catch (const prylcore::NuzlockeNativeEventError& error) {
        return error.errorCase();
    }
    return std::nullopt;
}

} // namespace nuzlocketest
