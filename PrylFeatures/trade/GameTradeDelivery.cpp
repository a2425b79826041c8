/*
 * Turns a planned trade delivery into one guarded memory transaction, or throws a
 * `GameTradeError`. `transaction` is the entry: it matches the plan against the latest observation
 * of the game, has `requireDeliverable` check the received Pokémon, and lists the party and count
 * replacements. When the plan carries evolution patches, `evolutionWrites` checks each one against
 * its expected place and content and restates it under the key now in memory. Nothing is written
 * to the game here; the caller receives the transaction.
 */
#include "PrylFeatures/trade/GameTradeSession.hpp"

#include "PrylFeatures/trade/TradeBytes.hpp"

#include <algorithm>

namespace prylfeatures {

namespace {

using Case = GameTradeError::Case;

void require(bool condition, Case failure)
{
    if (!condition)
        throw GameTradeError(failure);
}

// The species a trade evolution produces, and where the save keeps the game's key and the evolution's
// Pokédex flags and statistic (the FireRed layout, the only one with an evolution session).
const std::set<std::int64_t> evolvedSpecies { 65, 68, 76, 94, 186, 199, 208, 212, 230, 233, 374, 375 };
constexpr std::uint32_t saveKeyOffset = 0xF20;
constexpr std::size_t evolutionPatches = 5;
// Ceiling of the decrypted counter: once it is reached, a further evolution leaves it unchanged.
constexpr std::uint32_t evolutionStatistic = 0xFFFFFF;

struct PatchPlace {
    std::int64_t block;
    std::int64_t offset;
};

// A flag patch is one unencrypted byte that gains the mask bit and keeps the rest: 0x41 with mask
// 0x20 must become 0x61. A bit already set is accepted, with before and after equal.
bool flagPatchHolds(const pryltrade::TradeEvolutionSavePatch& patch, std::uint8_t mask)
{
    return !patch.encryptionKey() && patch.before().size() == 1 && patch.after().size() == 1
        && patch.after()[0] == (patch.before()[0] | mask);
}

bool statisticPatchHolds(const pryltrade::TradeEvolutionSavePatch& patch)
{
    if (!patch.encryptionKey() || patch.before().size() != 4 || patch.after().size() != 4)
        return false;
    const auto before = littleEndianValue(patch.before()) ^ *patch.encryptionKey();
    const auto after = littleEndianValue(patch.after()) ^ *patch.encryptionKey();
    // Widened to 64 bits so that a decrypted 0xFFFFFFFF goes over the ceiling and is capped
    // instead of wrapping to 0. An ordinary count of 9 must become 10.
    return after == std::min<std::uint64_t>(std::uint64_t { before } + 1, evolutionStatistic);
}

} // namespace

// Cartridges listed in `replacementROMs` take any species; the others refuse 151 and 410.
bool GameTradeSession::receivesByTrade(std::int64_t species) const
{
    return replacementROMs().contains(m_romSHA1) || (species != 151 && species != 410);
}

void GameTradeSession::requireDeliverable(
    const pryltrade::PartyMon& received, std::int64_t speciesCount) const
{
    const auto localName = speciesNameBytes(static_cast<int>(received.species()));
    require(localName.has_value(), Case::unavailableSpeciesName);
    // Where the cartridge has a storage form of its own, the checks below run on the record as
    // read in that form.
    const auto storage = pryltrade::PartyMon::storageFor(m_romSHA1);
    const auto asHeld = storage ? received.reading(*storage) : received;
    const auto nickname = asHeld.nickname();
    const auto otName = asHeld.otName();
    require(!asHeld.problem(100, speciesCount) && std::ranges::equal(nickname, *localName)
            && std::ranges::all_of(otName, [](std::uint8_t byte) { return byte == 0xFF; })
            && receivesByTrade(asHeld.species()),
        Case::unsafeIncoming);
}

prylcore::GuardedRAMTransaction GameTradeSession::transaction(const pryltrade::TradeDeliveryPlan& plan,
    const pryltrade::TradeDeliveryIdentity& identity, prylcore::Uuid id) const
{
    // Has to come first, since the later checks dereference `m_latest`.
    require(m_latest && m_latest->readyForDelivery(), Case::notStable);
    require(m_latest->ownerRAMRevalidated, Case::reservationRequired);
    require(identity == m_latest->identity && plan.identity == identity, Case::wrongIdentity);
    require(plan.preimage.bytes() == m_latest->party.bytes()
            && plan.preimage.countByte() == m_latest->party.countByte(),
        Case::changedParty);
    requireDeliverable(plan.received, m_latest->speciesCount);

    std::vector<prylcore::RAMReplacement> writes;
    writes.emplace_back(m_profile.party.party, plan.preimage.bytes(), plan.postimage.bytes());
    writes.emplace_back(m_profile.party.count, std::vector { plan.preimage.countByte() },
        std::vector { plan.postimage.countByte() });
    if (!plan.evolutionSavePatches.empty())
        std::ranges::move(evolutionWrites(plan), std::back_inserter(writes));
    return prylcore::GuardedRAMTransaction(
        id, identity.nativeGeneration(), m_romSHA1, m_latest->ramExpectations, std::move(writes));
}

std::vector<prylcore::RAMReplacement> GameTradeSession::evolutionWrites(
    const pryltrade::TradeDeliveryPlan& plan) const
{
    require(m_evolutionSession && m_lastBlock1 && m_lastBlock2 && m_lastMemory, Case::unsafeIncoming);
    const auto species = plan.received.species();
    require(evolvedSpecies.contains(species), Case::unsafeIncoming);
    const bool liquidCrystal = m_romSHA1 == GameProfile::liquidCrystal().sha1;
    // Flags are indexed by Pokédex number less one. Species 374 becomes 367, so byte 45 and mask
    // 0x40; on Liquid Crystal it stays 374, so byte 46 and mask 0x20.
    const auto dex = liquidCrystal ? species : species == 374 ? 367 : species == 375 ? 368 : species;
    const auto flagByte = (dex - 1) / 8;
    const auto mask = static_cast<std::uint8_t>(1U << ((dex - 1) % 8));
    require(plan.evolutionSavePatches.size() == evolutionPatches, Case::unsafeIncoming);

    const auto& memory = *m_lastMemory;
    const auto keyAddress = profile::addressPlus(*m_lastBlock2, saveKeyOffset);
    const auto keyBytes = memory.readBytes(keyAddress, 4);
    const auto key = littleEndianValue(keyBytes);
    std::vector<prylcore::RAMReplacement> writes;
    // Equal before and after bytes bring the key into the transaction without changing it.
    writes.emplace_back(keyAddress, keyBytes, keyBytes);

    const std::array<PatchPlace, evolutionPatches> places { { { 2, 0x28 + flagByte }, { 2, 0x5C + flagByte },
        { 1, 0x5F8 + flagByte }, { 1, 0x3A18 + flagByte }, { 1, 0x1238 } } };
    // Patches are matched by position: four flag bytes, then the statistic, the order in which
    // `GameTradeEvolutionSession::savePatches` emits them.
    for (std::size_t j = 0; j < evolutionPatches; ++j) {
        const auto& patch = plan.evolutionSavePatches[j];
        const bool holds
            = j + 1 == evolutionPatches ? statisticPatchHolds(patch) : flagPatchHolds(patch, mask);
        require(patch.block() == places[j].block && patch.offset() == places[j].offset && holds,
            Case::unsafeIncoming);
    }
    // The statistic was encrypted under the baseline's key, so it is rebased to the live one
    // before comparing. Memory may already hold the after bytes; the replacement then writes the
    // same value over itself. Anything else means the save has changed since the plan, and the
    // whole delivery is refused.
    for (const auto& patch : plan.evolutionSavePatches) {
        const auto rebased = patch.rebased(key);
        const auto base = patch.block() == 1 ? *m_lastBlock1 : *m_lastBlock2;
        const auto address = profile::addressPlus(base, static_cast<std::uint64_t>(patch.offset()));
        auto found = memory.readBytes(address, static_cast<std::int64_t>(rebased.before().size()));
        require(found == rebased.before() || found == rebased.after(), Case::changedParty);
        writes.emplace_back(address, std::move(found), rebased.after());
    }
    return writes;
}

} // namespace prylfeatures
