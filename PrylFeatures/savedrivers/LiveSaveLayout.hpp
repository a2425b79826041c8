#pragma once

#include "PrylCore/MemorySnapshot.hpp"
#include "PrylFeatures/profiles/GameProfile.hpp"
#include "PrylFeatures/savedrivers/FireRedLiveSave.hpp"
#include "PrylFeatures/savedrivers/LittleEndianBytes.hpp"

#include <cstdint>
#include <optional>
#include <set>
#include <utility>
#include <vector>

// Where the FireRed family and Emerald keep, in their save blocks, what the live-save check compares,
// decodes and tolerates, and the steps both checks share.
namespace prylfeatures::livesave {

using Bytes = std::vector<std::uint8_t>;
// Inclusive byte ranges.
using Ranges = std::vector<std::pair<std::size_t, std::size_t>>;

struct Layout {
    std::array<std::uint32_t, 3> pointers; // block 1, block 2, storage
    std::array<std::uint32_t, 3> bases;
    std::size_t block2Size;
    std::size_t block1Size;
    std::size_t partyCount;
    std::size_t partyBytes;
    std::size_t objectEvents;
    std::size_t key;
    std::size_t encodedBlock2Word;
    std::size_t money;
    std::size_t coins;
    std::vector<std::pair<std::size_t, std::size_t>> pockets;
    std::size_t statistics;
    std::vector<std::size_t> furtherEncodedWords;
    std::size_t templates;
    std::set<std::uint8_t> templateByte2;
    std::size_t stepStatistic;
    std::size_t saveStatistic;
    std::vector<std::size_t> daycareSlots;
    std::vector<std::size_t> daycareFixedBytes;
    std::size_t daycareStepByte;
    Ranges toleratedBlock2;
    Ranges toleratedBlock1;
};

Layout fireRedLayout(const GameProfile& profile);
const Layout& emeraldLayout();

void require(bool condition, FireRedLiveSaveError::Case failure);

// The common steps, each raising its error of the check.
void requirePointers(const prylcore::MemorySnapshot& memory, const Layout& layout);
std::uint32_t liveBlockAddress(const prylcore::MemorySnapshot& memory, const Layout& layout, int which);
void requireSaveFile(const prylcore::MemorySnapshot& memory, const GameProfile& profile,
    const FireRedLiveSaveBaseline& baseline, const pryltrade::TradeDeliveryIdentity& identity,
    std::uint64_t frameSequence, const std::optional<GameAcknowledgedSave>& acknowledgedSave);
// Reads the live blocks and party and checks the party and storage; returns (block 2, block 1 as saved,
// party).
struct LiveBlocks {
    Bytes block2;
    Bytes block1;
    pryltrade::TradePartyImage party;
};
LiveBlocks readLiveBlocks(const prylcore::MemorySnapshot& memory, const GameProfile& profile,
    const Layout& layout, const FireRedLiveSaveBaseline& baseline, const GameTradeObservation& observation);
void canonicalize(const Layout& layout, Bytes& block2, Bytes& block1);
bool movementValid(const Layout& layout, const Bytes& block1);
std::optional<std::uint32_t> clock(const Bytes& block2);
// Checks clock, steps and save statistic on canonical blocks; returns the steps walked.
std::uint32_t walkedSteps(
    const Layout& layout, const Bytes& base2, const Bytes& base1, const Bytes& live2, const Bytes& live1);
std::uint32_t daycareSteps(const GameProfile& profile, const Layout& layout, const Bytes& base1,
    const Bytes& live1, std::uint32_t steps);
// The smallest number not below `floor` whose remainder modulo 128 is `d128`.
std::uint64_t walkLength(std::uint64_t floor, std::uint32_t d128);
// Copies the tolerated bytes of the canonical baseline blocks into the live ones and requires equality.
void requireProtectedStateEqual(
    const Layout& layout, const Bytes& base2, const Bytes& base1, Bytes live2, Bytes live1);
FireRedLiveSaveValidation result(const prylcore::MemorySnapshot& memory,
    const pryltrade::TradeDeliveryIdentity& identity, std::uint64_t frameSequence,
    const FireRedLiveSaveBaseline& baseline, std::uint32_t saveCounter, pryltrade::TradePartyImage party);

} // namespace prylfeatures::livesave
