#pragma once

#include "PrylFeatures/nuzlocke/NuzlockeSpeciesRules.hpp"
#include "PrylFeatures/nuzlocke/tests/NuzlockeNativeTables.hpp"
#include "PrylTrade/tests/RecordFixtures.hpp"

#include <cstdint>
#include <functional>
#include <vector>

// The Pokémon records and species tables the native events of the nuzlocke tests carry. The record
// fixtures declare prylfeatures::profile: a file that includes this header stays out of the unity batches.
namespace nuzlocketest {

inline const NativeTables& fireRedTables()
{
    static const NativeTables tables(fireRedOffsets);
    return tables;
}

// FireRed's species rules, read from its tables.
inline const prylfeatures::NuzlockeSpeciesRules& fireRedRules()
{
    static const auto rules = prylfeatures::NuzlockeSpeciesRules::make(fireRedTables().image(fireRed));
    return rules;
}

// Ivysaur (internal and national 2, of Bulbasaur's line) at 20 HP; its identity's halves XOR to 0x46d7.
inline pryltrade::fixtures::MonFields ivysaur(
    std::function<void(pryltrade::fixtures::MonFields&)> change = {})
{
    pryltrade::fixtures::MonFields fields;
    fields.species = 2;
    fields.currentHP = 20;
    if (change)
        change(fields);
    return fields;
}

inline std::vector<std::uint8_t> record(const pryltrade::fixtures::MonFields& fields)
{
    const auto bytes = pryltrade::fixtures::encryptedBytes(fields);
    return { bytes.begin(), bytes.end() };
}

} // namespace nuzlocketest
