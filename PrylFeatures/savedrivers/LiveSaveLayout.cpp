/*
 * Judges whether a running game's save blocks still match a baseline, apart from changes that
 * walking about can explain. A Layout holds one game's addresses and offsets, and the other
 * functions work from it alone, so a wrong number there shifts every check. requirePointers vets
 * the block pointers that liveBlockAddress later follows, and readLiveBlocks builds the blocks to
 * compare. canonicalize must run before walkedSteps, daycareSteps and requireProtectedStateEqual,
 * since those read decoded words. A failed check throws FireRedLiveSaveError through require, with
 * a case naming what differed.
 */
#include "PrylFeatures/savedrivers/LiveSaveLayout.hpp"

#include "Platform/Digest.hpp"
#include "PrylFeatures/profiles/MonRecordCodec.hpp"

#include <algorithm>

namespace prylfeatures::livesave {
namespace {

using LiveCase = FireRedLiveSaveError::Case;

// A block may start 0 to 124 bytes past its base, in steps of 4, which gives 32 possible places.
constexpr std::uint32_t pointerSlack = 124;
constexpr std::size_t storageBytes = 33744;
// A daycare slot is a record of 136 bytes followed by its 4-byte step counter. The first 80 bytes
// of the record are the mon itself.
constexpr std::size_t daycareRecordBytes = 136;
constexpr std::size_t daycareMonBytes = 80;
// The value clock() gives for 999:59:59 and frame 59: ((999 * 60 + 59) * 60 + 59) * 60 + 59.
constexpr std::uint32_t largestClock = 215'999'999;
constexpr std::uint32_t statisticLimit = 1u << 24;

// Applies the key from its low byte upwards, so a count of 2 uses just the low half of the key.
// XOR undoes itself, so the same call encodes and decodes.
void xorWord(Bytes& bytes, std::size_t offset, std::uint32_t key, std::size_t count = 4)
{
    for (std::size_t i = 0; i < count; ++i)
        bytes[offset + i] ^= static_cast<std::uint8_t>(key >> (8 * i));
}

} // namespace

// Built anew on each call because two of the pointers come from the profile; the remaining numbers
// are fixed.
Layout fireRedLayout(const GameProfile& profile)
{
    // The profile must reach both save blocks through a pointer, as the results are dereferenced
    // directly. The party is absent from the tolerated ranges because readLiveBlocks compares it
    // separately. The range 1696 to 3807 covers 16 object events of 36 bytes and then 64 templates
    // of 24 bytes, whose contents movementValid limits instead.
    return Layout {
        .pointers
        = { *profile.saveBlocks.block1.pointer(), *profile.saveBlocks.block2.pointer(), 0x03005010 },
        .bases = { 0x0202552C, 0x02024588, 0x02029314 },
        .block2Size = 3876,
        .block1Size = 15720,
        .partyCount = 52,
        .partyBytes = 56,
        .objectEvents = 1696,
        .key = 3872,
        .encodedBlock2Word = 2808,
        .money = 656,
        .coins = 660,
        .pockets = { { 784, 42 }, { 952, 30 }, { 1072, 13 }, { 1124, 58 }, { 1356, 43 } },
        .statistics = 4608,
        .furtherEncodedWords = { 15676, 15688, 15700, 15712 },
        .templates = 2272,
        .templateByte2 = { 0, 0xFF },
        .stepStatistic = 4628,
        .saveStatistic = 4608,
        .daycareSlots = { 12160, 12300, 15512 },
        .daycareFixedBytes = { 12440, 12441, 12443 },
        .daycareStepByte = 12442,
        .toleratedBlock2 = { { 14, 18 }, { 2200, 2711 } },
        .toleratedBlock1
        = { { 0, 48 }, { 50, 51 }, { 1696, 3807 }, { 4162, 4167 }, { 4170, 4171 }, { 4608, 4611 },
            { 4628, 4631 }, { 12442, 12442 }, { 12296, 12299 }, { 12436, 12439 }, { 15648, 15651 } },
    };
}

const Layout& emeraldLayout()
{
    // Built on the first call and shared afterwards, so the returned reference stays valid for
    // callers that keep it. The range 2608 to 4719 again spans the object events and templates,
    // and 12472 and 12612 are the step counters behind the two daycare records.
    static const Layout layout {
        .pointers = { 0x03005D8C, 0x03005D90, 0x03005D94 },
        .bases = { 0x02025A00, 0x02024A54, 0x02029808 },
        .block2Size = 3884,
        .block1Size = 15752,
        .partyCount = 564,
        .partyBytes = 568,
        .objectEvents = 2608,
        .key = 172,
        .encodedBlock2Word = 500,
        .money = 1168,
        .coins = 1172,
        .pockets = { { 1376, 30 }, { 1496, 30 }, { 1616, 16 }, { 1680, 64 }, { 1936, 46 } },
        .statistics = 5532,
        .furtherEncodedWords = {},
        .templates = 3184,
        .templateByte2 = { 0, 1 },
        .stepStatistic = 5552,
        .saveStatistic = 5532,
        .daycareSlots = { 12336, 12476 },
        .daycareFixedBytes = { 12616, 12617, 12618, 12619, 12621, 12622, 12623 },
        .daycareStepByte = 12620,
        .toleratedBlock2 = { { 14, 18 } },
        .toleratedBlock1 = { { 0, 48 }, { 50, 563 }, { 2504, 2505 }, { 2608, 4719 }, { 5104, 5107 },
            { 5552, 5555 }, { 12620, 12620 }, { 12472, 12475 }, { 12612, 12615 } },
    };
    return layout;
}

void require(bool condition, LiveCase failure)
{
    if (!condition)
        throw FireRedLiveSaveError(failure);
}

// All three blocks must be shifted from their bases by the same distance. If FireRed's block 1
// lies at 0x02025550, the shift is 36, so storage has to lie at 0x02029338.
void requirePointers(const prylcore::MemorySnapshot& memory, const Layout& layout)
{
    std::optional<std::uint32_t> distance;
    for (std::size_t i = 0; i < 3; ++i) {
        const std::uint32_t address = memory.read32(layout.pointers[i]);
        // The lower bound is tested first, since the unsigned subtraction would wrap for an
        // address below the base.
        require(address >= layout.bases[i] && address - layout.bases[i] <= pointerSlack && address % 4 == 0,
            LiveCase::invalidPointers);
        require(!distance || *distance == address - layout.bases[i], LiveCase::invalidPointers);
        distance = address - layout.bases[i];
    }
}

// `which` follows the order of Layout::pointers: 0 is block 1, 1 is block 2 and 2 is storage. The
// pointer is read afresh and not checked here, so requirePointers has to come first.
std::uint32_t liveBlockAddress(const prylcore::MemorySnapshot& memory, const Layout& layout, int which)
{
    return memory.read32(layout.pointers[static_cast<std::size_t>(which)]);
}

void requireSaveFile(const prylcore::MemorySnapshot& memory, const GameProfile& profile,
    const FireRedLiveSaveBaseline& baseline, const pryltrade::TradeDeliveryIdentity& identity,
    std::uint64_t frameSequence, const std::optional<GameAcknowledgedSave>& acknowledgedSave)
{
    const std::uint16_t status = memory.read16(profile.autoSave.saveFileStatus);
    // Status 0 passes only with an acknowledged save that permits it for this identity, frame,
    // save counter and image digest.
    const bool emptyStands = status == 0 && acknowledgedSave
        && acknowledgedSave->permitsEmptyStatus(identity.nativeGeneration(), identity.romSHA1(),
            identity.lineage(), frameSequence, baseline.saveCounter, false, baseline.imageDigest);
    require(status == 1 || emptyStands, LiveCase::differentSave);
    require(memory.read8(profile.autoSave.differentSaveFile) == 0, LiveCase::differentSave);
    require(memory.read32(profile.idle.saveCounter) == baseline.saveCounter, LiveCase::differentSave);
}

LiveBlocks readLiveBlocks(const prylcore::MemorySnapshot& memory, const GameProfile& profile,
    const Layout& layout, const FireRedLiveSaveBaseline& baseline, const GameTradeObservation& observation)
{
    Bytes block2
        = memory.readBytes(liveBlockAddress(memory, layout, 1), static_cast<std::int64_t>(layout.block2Size));
    Bytes block1
        = memory.readBytes(liveBlockAddress(memory, layout, 0), static_cast<std::int64_t>(layout.block1Size));
    // The party is taken from its working memory, not from the copy inside block 1, which can be
    // out of date until the game saves.
    pryltrade::TradePartyImage party(
        memory.readBytes(profile.party.party, pryltrade::TradePartyImage::partyBytes),
        memory.read8(profile.party.count));
    // The party must equal both the one observed earlier and the one in the baseline block, count
    // byte included.
    require(party == observation.party && baseline.block1[layout.partyCount] == party.countByte()
            && std::equal(party.bytes().begin(), party.bytes().end(),
                baseline.block1.begin() + static_cast<std::ptrdiff_t>(layout.partyBytes)),
        LiveCase::changedParty);
    require(memory.readBytes(liveBlockAddress(memory, layout, 2), storageBytes) == baseline.storage,
        LiveCase::changedStorage);
    // Overlay the working party and object events, so that block 1 holds what a save made now
    // would store.
    block1[layout.partyCount] = party.countByte();
    std::copy(party.bytes().begin(), party.bytes().end(),
        block1.begin() + static_cast<std::ptrdiff_t>(layout.partyBytes));
    // 576 bytes are 16 object events of 36 bytes.
    const Bytes objects = memory.readBytes(profile.world.objectEvents, 576);
    std::copy(
        objects.begin(), objects.end(), block1.begin() + static_cast<std::ptrdiff_t>(layout.objectEvents));
    return { std::move(block2), std::move(block1), std::move(party) };
}

// Removes the XOR key from the encoded fields, so that blocks stored under different keys can be
// compared byte by byte. A second call changes nothing, because the key is then 0.
void canonicalize(const Layout& layout, Bytes& block2, Bytes& block1)
{
    const std::uint32_t key = wordAt(block2, layout.key);
    xorWord(block2, layout.encodedBlock2Word, key);
    xorWord(block1, layout.money, key);
    xorWord(block1, layout.coins, key, 2);
    // Only the upper half of each 4-byte pocket slot is encoded. In FireRed's first pocket, slot 1
    // is decoded at 784 + 4 + 2 = 790.
    for (const auto& [offset, slotCount] : layout.pockets)
        for (std::size_t slot = 0; slot < slotCount; ++slot)
            xorWord(block1, offset + slot * 4 + 2, key, 2);
    for (std::size_t i = 0; i < 64; ++i)
        xorWord(block1, layout.statistics + i * 4, key);
    for (std::size_t offset : layout.furtherEncodedWords)
        xorWord(block1, offset, key);
    // Cleared last, once every field has been decoded with it; otherwise two differing keys would
    // count as a changed block.
    std::fill_n(block2.begin() + static_cast<std::ptrdiff_t>(layout.key), 4, 0);
}

// Limits the movement data that the tolerated ranges exclude from the byte comparison.
bool movementValid(const Layout& layout, const Bytes& block1)
{
    const auto signedHalf
        = [&](std::size_t offset) { return static_cast<std::int16_t>(halfAt(block1, offset)); };
    if (signedHalf(0) < 0 || signedHalf(2) < 0)
        return false;
    // Unlike the first two halves, the coordinates in these five records may be -1.
    for (std::size_t record = 0; record < 5; ++record)
        if (signedHalf(8 + 8 * record) < -1 || signedHalf(10 + 8 * record) < -1)
            return false;
    for (std::size_t event = 0; event < 16; ++event) {
        const std::size_t at = layout.objectEvents + 36 * event;
        // Events with bit 0 clear are skipped. Both halves of byte 24 must be 0 to 4: 0x44 passes,
        // 0x50 fails the first test on it and 0x35 the second.
        if ((block1[at] & 1)
            && (block1[at + 4] > 63 || block1[at + 24] > 0x4F || (block1[at + 24] & 0x0F) > 4))
            return false;
    }
    for (std::size_t entry = 0; entry < 64; ++entry)
        if (!layout.templateByte2.contains(block1[layout.templates + 24 * entry + 2]))
            return false;
    return true;
}

// Play time in frames, or none when a field is out of range. 1:02:03 and 4 frames gives ((1 * 60 +
// 2) * 60 + 3) * 60 + 4 = 223384.
std::optional<std::uint32_t> clock(const Bytes& block2)
{
    const std::uint32_t hours = halfAt(block2, 14);
    const std::uint32_t minutes = block2[16];
    const std::uint32_t seconds = block2[17];
    const std::uint32_t frames = block2[18];
    if (hours > 999 || minutes > 59 || seconds > 59 || frames > 59)
        return std::nullopt;
    return ((hours * 60 + minutes) * 60 + seconds) * 60 + frames;
}

std::uint32_t walkedSteps(
    const Layout& layout, const Bytes& base2, const Bytes& base1, const Bytes& live2, const Bytes& live1)
{
    require(movementValid(layout, base1) && movementValid(layout, live1), LiveCase::invalidMovement);
    const auto baseClock = clock(base2);
    const auto liveClock = clock(live2);
    require(baseClock && liveClock && *liveClock >= *baseClock, LiveCase::invalidClock);
    const std::uint32_t baseSteps = wordAt(base1, layout.stepStatistic);
    const std::uint32_t liveSteps = wordAt(live1, layout.stepStatistic);
    require(liveSteps >= baseSteps && liveSteps < statisticLimit, LiveCase::invalidWalking);
    const std::uint32_t steps = liveSteps - baseSteps;
    // Every step needs at least one frame of play time. A baseline clock already at its maximum
    // cannot advance, so it is exempt.
    require(*baseClock == largestClock || *liveClock - *baseClock >= steps, LiveCase::invalidClock);
    require(wordAt(base1, layout.saveStatistic) < statisticLimit
            && wordAt(base1, layout.saveStatistic) == wordAt(live1, layout.saveStatistic),
        LiveCase::changedSaveStatistic);
    return steps;
}

// Returns how many steps the daycare counted, after checking that nothing else in it changed. The
// result may be lower than `steps` but not higher.
std::uint32_t daycareSteps(const GameProfile& profile, const Layout& layout, const Bytes& base1,
    const Bytes& live1, std::uint32_t steps)
{
    std::vector<std::uint32_t> deltas;
    for (std::size_t slot : layout.daycareSlots) {
        const auto begin = static_cast<std::ptrdiff_t>(slot);
        require(std::equal(
                    base1.begin() + begin, base1.begin() + begin + daycareRecordBytes, live1.begin() + begin),
            LiveCase::changedDaycare);
        // Only 80 bytes are stored here, so the rest of the record is zero-filled to the size the
        // decoder takes.
        std::vector<std::uint8_t> record(base1.begin() + begin, base1.begin() + begin + daycareMonBytes);
        record.resize(PlainMonRecord::size, 0);
        const PlainMonRecord mon = MonRecordCodec::decode(profile.mon, record);
        const bool badEgg = record[19] & 1;
        const bool hasSpecies = record[19] & 2;
        require(
            !badEgg && mon.storedChecksum() == mon.computedChecksum() && hasSpecies == (mon.species() != 0),
            LiveCase::changedDaycare);
        const std::uint32_t baseCounter = wordAt(base1, slot + daycareRecordBytes);
        const std::uint32_t liveCounter = wordAt(live1, slot + daycareRecordBytes);
        // An empty slot's counter must stand still; an occupied one contributes its advance.
        if (mon.species() == 0)
            require(baseCounter == liveCounter, LiveCase::changedDaycare);
        else
            deltas.push_back(liveCounter - baseCounter);
    }
    for (std::size_t offset : layout.daycareFixedBytes)
        require(base1[offset] == live1[offset], LiveCase::changedDaycare);
    // The step byte wraps at 256: going from 250 to 4 gives 10.
    const std::uint8_t d
        = static_cast<std::uint8_t>(live1[layout.daycareStepByte] - base1[layout.daycareStepByte]);
    const std::uint32_t total = deltas.empty() ? d : deltas.front();
    // All occupied slots must have advanced equally, and the step byte must agree modulo 256. An
    // advance of 300 needs a byte difference of 44. With no mon present, the byte difference alone
    // is the total.
    require(steps >= total
            && std::all_of(deltas.begin(), deltas.end(), [&](std::uint32_t delta) { return delta == total; })
            && total % 256 == d,
        LiveCase::changedDaycare);
    return total;
}

// `d128` must be below 128. For floor 300, `d128` 50 gives 256 + 50 = 306, while 10 gives 266,
// which is too small, so 394.
std::uint64_t walkLength(std::uint64_t floor, std::uint32_t d128)
{
    const std::uint64_t below = floor - floor % 128;
    const std::uint64_t candidate = below + d128;
    return candidate >= floor ? candidate : candidate + 128;
}

// The live blocks are taken by value because the tolerated bytes are overwritten before comparing;
// the caller's blocks stay as they were.
void requireProtectedStateEqual(
    const Layout& layout, const Bytes& base2, const Bytes& base1, Bytes live2, Bytes live1)
{
    const auto tolerate = [](const Bytes& from, Bytes& into, const Ranges& ranges) {
        for (const auto& [first, last] : ranges)
            std::copy(from.begin() + static_cast<std::ptrdiff_t>(first),
                from.begin() + static_cast<std::ptrdiff_t>(last + 1),
                into.begin() + static_cast<std::ptrdiff_t>(first));
    };
    tolerate(base2, live2, layout.toleratedBlock2);
    tolerate(base1, live1, layout.toleratedBlock1);
    require(live2 == base2 && live1 == base1, LiveCase::protectedStateChanged);
}

FireRedLiveSaveValidation result(const prylcore::MemorySnapshot& memory,
    const pryltrade::TradeDeliveryIdentity& identity, std::uint64_t frameSequence,
    const FireRedLiveSaveBaseline& baseline, std::uint32_t saveCounter, pryltrade::TradePartyImage party)
{
    // The digest covers EWRAM followed by IWRAM; another order would give a different digest for
    // the same memory.
    Bytes ram = memory.ewram();
    ram.insert(ram.end(), memory.iwram().begin(), memory.iwram().end());
    return { identity, frameSequence, baseline.imageDigest, saveCounter, std::move(party),
        platform::sha256Hex(ram) };
}

} // namespace prylfeatures::livesave
