/*
 * Cuts a save's section payloads into the blocks the game keeps in memory and proves that a
 * running game still holds that save, apart from the effects of walking. Validation enters through
 * the FireRed validator, whose gate ties request, observation and baseline together before it
 * hands Emerald and the replacement ROMs to their own validators. The FireRed and Emerald paths
 * then check pointers and save file, read the live blocks, bring both sides into one canonical
 * form, derive the steps walked and hold the step counters to that number. The comparison of the
 * protected state comes last. A failed check throws the case that names it, so a returned
 * validation means that the whole chain held.
 */
#include "PrylFeatures/savedrivers/FireRedLiveSave.hpp"

#include "Platform/LowercaseHex.hpp"
#include "PrylFeatures/profiles/GameProfile.hpp"
#include "PrylFeatures/savedrivers/LiveSaveLayout.hpp"
#include "PrylFeatures/savedrivers/SaveGuardReads.hpp"

#include <algorithm>

namespace prylfeatures {
namespace {

using LiveCase = FireRedLiveSaveError::Case;
using livesave::Bytes;
using livesave::require;

constexpr std::size_t liquidCrystalExtraBytes = 3780;
constexpr std::uint32_t liquidCrystalExtraAddress = 0x0203D000;
// Ceilings of two step counters that stop there instead of wrapping, so a long walk leaves them
// exactly at these values.
constexpr std::uint16_t cappedStepsShort = 500;
constexpr std::uint16_t cappedStepsLong = 1500;

// Builds the table of 14 section lengths. The fill must come first, because it would overwrite the
// three exceptions. With (3876, 3968, 3816, 2000), sections 1 to 3 and 5 to 12 keep 3968.
std::array<std::size_t, 14> lengths(
    std::size_t first, std::size_t middle, std::size_t fourth, std::size_t last)
{
    std::array<std::size_t, 14> result {};
    result.fill(middle);
    result[0] = first;
    result[4] = fourth;
    result[13] = last;
    return result;
}

// Appends sections `from` to `to`, both included. The indexes are not checked here, so the caller
// must have verified the number of payloads first. With FireRed's lengths, sections 1 to 4 give 3
// * 3968 + 3816 = 15720 bytes.
Bytes joined(const std::vector<std::vector<std::uint8_t>>& payloads, std::size_t from, std::size_t to)
{
    Bytes bytes;
    for (std::size_t i = from; i <= to; ++i)
        bytes.insert(bytes.end(), payloads[i].begin(), payloads[i].end());
    return bytes;
}

// The checks every validation starts with; returns the cartridge's profile.
GameProfile requireGate(const FireRedLiveSaveBaseline& baseline, const prylcore::MemorySnapshot& memory,
    const GameTradeObservation& observation, const pryltrade::TradeDeliveryIdentity& identity,
    std::uint64_t generation, std::string_view romSHA1, std::uint64_t frameSequence)
{
    // The generation and the ROM hash each arrive by several routes, and all of them must agree.
    // The lineage ties the request to the baseline's trainer, since the same ROM can hold another
    // player's save.
    require(identity == observation.identity && generation == identity.nativeGeneration()
            && generation == observation.capture.generation && romSHA1 == baseline.romSHA1
            && romSHA1 == identity.romSHA1() && identity.lineage() == baseline.lineage,
        LiveCase::wrongIdentity);
    require(
        observation.readyForDelivery() && observation.ownerRAMRevalidated, LiveCase::unreservedObservation);
    // Sequence 0 is refused on both sides, and a capture may be as old as the current frame or
    // older, but not newer.
    require(frameSequence != 0 && observation.capture.sequence >= 1
            && observation.capture.sequence <= frameSequence,
        LiveCase::staleObservation);
    const auto profile = GameProfile::forROM(romSHA1);
    require(profile.has_value(), LiveCase::wrongIdentity);
    // The observation describes this memory only if the game's frame counter still has the
    // observed value and each guarded range still has the observed bytes. After the first mismatch
    // the short-circuit skips the remaining reads.
    bool guardsHold = memory.read32(profile->main.vblankCounter2()) == observation.gameFrame;
    for (const auto& guard : observation.ramExpectations)
        guardsHold = guardsHold
            && memory.readBytes(guard.address(), static_cast<std::int64_t>(guard.bytes().size()))
                == guard.bytes();
    require(guardsHold, LiveCase::staleObservation);
    return *profile;
}

} // namespace

const char* FireRedLiveSaveErrorCases::text(Case errorCase) noexcept
{
    switch (errorCase) {
    case Case::invalidBaseline:
        return "The baseline cannot be built from the given save.";
    case Case::wrongIdentity:
        return "The request, the observation and the baseline name different games or trainers.";
    case Case::unreservedObservation:
        return "The observation is not ready for delivery or its memory was not re-validated.";
    case Case::staleObservation:
        return "The observation does not belong to this capture.";
    case Case::invalidPointers:
        return "The save-block pointers are implausible or did not move together.";
    case Case::differentSave:
        return "The live save file, its status or its save counter is not the baseline's.";
    case Case::recordingQuestLog:
        return "The game is recording or replaying its quest log.";
    case Case::changedParty:
        return "The party differs from the observation or the baseline.";
    case Case::changedStorage:
        return "The PC storage differs from the baseline.";
    case Case::invalidMovement:
        return "A position, warp, object event or object template is out of range.";
    case Case::invalidClock:
        return "A play-time clock is malformed, went backwards or advanced less than the steps walked.";
    case Case::changedSaveStatistic:
        return "The save statistic differs.";
    case Case::invalidWalking:
        return "The step statistic and step counters do not tell one consistent walk.";
    case Case::changedDaycare:
        return "A daycare record or its step counters changed other than by walking.";
    case Case::protectedStateChanged:
        return "The live game differs from the baseline save.";
    }
    // Reached only by a value outside the enumerators; the switch has no default, so a compiler
    // can warn when a new case lacks its text.
    return "The live game is not the baseline save.";
}

std::optional<std::array<std::size_t, 14>> FireRedLiveSaveBaseline::sectionLengths(std::string_view romSHA1)
{
    // A cartridge a test added to trade on keeps FireRed's save and is checked as FireRed.
    if (romSHA1 == GameProfile::fireRed().sha1
        || GameProfile::addedOffers(romSHA1, GameProfile::Features::trade))
        return lengths(3876, 3968, 3816, 2000);
    if (romSHA1 == GameProfile::emerald().sha1)
        return lengths(3884, 3968, 3848, 2000);
    // These sections are cut differently from FireRed's but join to the same sizes: 3 * 4080 +
    // 3480 = 15720 for block 1 and 8 * 4080 + 1104 = 33744 for the storage.
    if (romSHA1 == GameProfile::liquidCrystal().sha1 || romSHA1 == GameProfile::redux().sha1
        || romSHA1 == GameProfile::radicalRed().sha1)
        return lengths(3876, 4080, 3480, 1104);
    if (romSHA1 == GameProfile::inclementEmerald().sha1)
        return lengths(3884, 3968, 2444, 2000);
    return std::nullopt;
}

// Tells which of the two block 1 layouts a ROM uses; the constructor needs it to find the party
// count.
bool FireRedLiveSaveBaseline::emeraldLayout(std::string_view romSHA1)
{
    return romSHA1 == GameProfile::emerald().sha1 || romSHA1 == GameProfile::inclementEmerald().sha1;
}

FireRedLiveSaveBaseline::FireRedLiveSaveBaseline(std::string rom, std::string digest, std::uint32_t counter,
    std::string trainer, const std::vector<std::vector<std::uint8_t>>& sectionPayloads,
    std::optional<std::vector<std::uint8_t>> extraData)
    : romSHA1(std::move(rom))
    , imageDigest(std::move(digest))
    , saveCounter(counter)
    , lineage(std::move(trainer))
    , liquidCrystalExtraData(std::move(extraData))
{
    // Reads the member, because the parameter `rom` has been moved from. The length checks that
    // follow must stay ahead of the slicing below, which indexes the payloads without further
    // tests.
    const auto expected = sectionLengths(romSHA1);
    require(expected.has_value(), LiveCase::invalidBaseline);
    require(platform::isLowercaseHex(imageDigest, platform::sha256HexLength)
            && platform::isLowercaseHex(lineage, 8),
        LiveCase::invalidBaseline);
    require(sectionPayloads.size() == expected->size(), LiveCase::invalidBaseline);
    for (std::size_t i = 0; i < expected->size(); ++i)
        require(sectionPayloads[i].size() == (*expected)[i], LiveCase::invalidBaseline);
    const bool liquidCrystal = romSHA1 == GameProfile::liquidCrystal().sha1;
    // The extra data is mandatory for Liquid Crystal and forbidden for every other ROM, so its
    // presence alone can later decide whether it is compared.
    require(liquidCrystal
            ? liquidCrystalExtraData && liquidCrystalExtraData->size() == liquidCrystalExtraBytes
            : !liquidCrystalExtraData,
        LiveCase::invalidBaseline);
    // The trainer's four bytes at offsets 10 to 13 of section 0 must spell the lineage given,
    // which stops a baseline from being labelled with another trainer.
    require(lineageText({ sectionPayloads[0].begin() + 10, sectionPayloads[0].begin() + 14 }) == lineage,
        LiveCase::invalidBaseline);
    block2 = sectionPayloads[0];
    block1 = joined(sectionPayloads, 1, 4);
    storage = joined(sectionPayloads, 5, 13);
    // The byte is the party count, and a party holds at most six.
    require(block1[emeraldLayout(romSHA1) ? 564 : 52] <= 6, LiveCase::invalidBaseline);
}

FireRedLiveSaveValidation FireRedLiveSaveValidator::validate(const FireRedLiveSaveBaseline& baseline,
    const prylcore::MemorySnapshot& memory, const GameTradeObservation& observation,
    const pryltrade::TradeDeliveryIdentity& identity, std::uint64_t generation, std::string_view romSHA1,
    std::uint64_t frameSequence, const std::optional<GameAcknowledgedSave>& acknowledgedSave)
{
    // Must run before the branches below: the other two validators receive neither the generation
    // nor the ROM hash and rely on this gate for both.
    const GameProfile profile
        = requireGate(baseline, memory, observation, identity, generation, romSHA1, frameSequence);
    if (romSHA1 == GameProfile::emerald().sha1)
        return EmeraldLiveSaveValidator::validate(
            baseline, memory, observation, identity, frameSequence, acknowledgedSave);
    if (GameTradeROMs::replacementROMs().contains(romSHA1))
        return ReplacementLiveSaveValidator::validate(
            baseline, memory, profile, observation, identity, frameSequence, acknowledgedSave);

    const livesave::Layout layout = livesave::fireRedLayout(profile);
    livesave::requirePointers(memory, layout);
    livesave::requireSaveFile(memory, profile, baseline, identity, frameSequence, acknowledgedSave);
    // A nonzero state means the quest log is being recorded or replayed, so the live blocks are
    // not read then. The Emerald path has no such check.
    require(memory.read8(profile.visibility.frlg->questLogState) == 0, LiveCase::recordingQuestLog);
    auto live = livesave::readLiveBlocks(memory, profile, layout, baseline, observation);
    // Walking earns no allowance here: the extra range must equal the baseline byte for byte.
    if (baseline.liquidCrystalExtraData)
        require(memory.readBytes(liquidCrystalExtraAddress, liquidCrystalExtraBytes)
                == *baseline.liquidCrystalExtraData,
            LiveCase::protectedStateChanged);
    // Works on copies because the baseline is const and canonicalize changes the blocks in place.
    // Both sides must pass through it before steps are derived or bytes compared, or they would be
    // in different forms.
    Bytes base2 = baseline.block2;
    Bytes base1 = baseline.block1;
    livesave::canonicalize(layout, base2, base1);
    livesave::canonicalize(layout, live.block2, live.block1);
    const std::uint32_t steps = livesave::walkedSteps(layout, base2, base1, live.block2, live.block1);
    const std::uint32_t daycare = livesave::daycareSteps(profile, layout, base1, live.block1, steps);

    const std::uint16_t base128 = halfAt(base1, 4162);
    const std::uint16_t live128 = halfAt(live.block1, 4162);
    const std::uint16_t base5 = halfAt(base1, 4164);
    const std::uint16_t live5 = halfAt(live.block1, 4164);
    // The first counter runs from 0 to 127 and the second from 0 to 4. Values beyond that are
    // refused first, since the differences below rely on these ranges.
    require(base128 <= 127 && live128 <= 127 && base5 <= 4 && live5 <= 4, LiveCase::invalidWalking);
    // Advance of a wrapping counter. Adding the modulus keeps the dividend from going negative:
    // from 120 to 5 gives (5 - 120 + 128) % 128 = 13, and from 3 to 1 gives (1 - 3 + 5) % 5 = 3.
    const auto d128 = static_cast<std::uint32_t>((live128 - base128 + 128) % 128);
    const auto d5 = static_cast<std::uint32_t>((live5 - base5 + 5) % 5);
    // The small counter and the daycare each give a least number of steps, and the larger one
    // counts. The resulting walk may be shorter than `steps` but never longer.
    require(livesave::walkLength(std::max(d5, daycare), d128) <= steps, LiveCase::invalidWalking);
    // Requires a saturating counter to have moved by exactly `steps` up to its cap. With cap 500
    // and 30 steps, 100 must become 130 and 490 must become 500.
    const auto capped = [&](std::size_t offset, std::uint32_t cap) {
        const std::uint32_t base = halfAt(base1, offset);
        require(base <= cap && halfAt(live.block1, offset) == std::min(base + steps, cap),
            LiveCase::invalidWalking);
    };
    capped(4170, cappedStepsShort);
    capped(4166, cappedStepsLong);

    // Comes after the walking checks, so a counter that breaks its own rule is reported as
    // invalidWalking and not as a general difference.
    livesave::requireProtectedStateEqual(layout, base2, base1, live.block2, live.block1);
    return livesave::result(memory, identity, frameSequence, baseline,
        memory.read32(profile.idle.saveCounter), std::move(live.party));
}

// Emerald's variant of the proof. It assumes that requireGate has already accepted the request,
// and uses the fixed Emerald profile and layout.
FireRedLiveSaveValidation EmeraldLiveSaveValidator::validate(const FireRedLiveSaveBaseline& baseline,
    const prylcore::MemorySnapshot& memory, const GameTradeObservation& observation,
    const pryltrade::TradeDeliveryIdentity& identity, std::uint64_t frameSequence,
    const std::optional<GameAcknowledgedSave>& acknowledgedSave)
{
    const GameProfile& profile = GameProfile::emerald();
    const livesave::Layout& layout = livesave::emeraldLayout();
    livesave::requirePointers(memory, layout);
    livesave::requireSaveFile(memory, profile, baseline, identity, frameSequence, acknowledgedSave);
    auto live = livesave::readLiveBlocks(memory, profile, layout, baseline, observation);
    Bytes base2 = baseline.block2;
    Bytes base1 = baseline.block1;
    livesave::canonicalize(layout, base2, base1);
    livesave::canonicalize(layout, live.block2, live.block1);
    const std::uint32_t steps = livesave::walkedSteps(layout, base2, base1, live.block2, live.block1);
    const std::uint32_t daycare = livesave::daycareSteps(profile, layout, base1, live.block1, steps);

    const std::uint16_t base128 = halfAt(base1, 5104);
    const std::uint16_t live128 = halfAt(live.block1, 5104);
    const std::uint16_t base4 = halfAt(base1, 5106);
    const std::uint16_t live4 = halfAt(live.block1, 5106);
    // Same scheme as FireRed's wrapping counters, but the small one has period 4: from 3 to 1 is
    // (1 - 3 + 4) % 4 = 2 steps.
    require(base128 <= 127 && live128 <= 127 && base4 <= 3 && live4 <= 3, LiveCase::invalidWalking);
    const auto d128 = static_cast<std::uint32_t>((live128 - base128 + 128) % 128);
    const auto d4 = static_cast<std::uint32_t>((live4 - base4 + 4) % 4);
    // Counts eight badge flags in the baseline, with the flag bytes starting at 4720. Flag 0x867
    // is 2151, so it sits in byte 4720 + 268, bit 7; the other seven are bits 0 to 6 of the next
    // byte.
    int badges = 0;
    for (std::uint32_t flag = 0x867; flag <= 0x86E; ++flag)
        badges += (base1[4720 + flag / 8] >> (flag % 8)) & 1;
    const std::uint16_t baseGated = halfAt(base1, 2504);
    const std::uint16_t liveGated = halfAt(live.block1, 2504);
    require(baseGated <= 0xFF && liveGated <= 0xFF, LiveCase::invalidWalking);
    std::uint32_t gated = 0;
    // Below five badges this counter must stand still. From five on it may only rise, and its rise
    // is one more lower bound for the walk.
    if (badges < 5) {
        require(baseGated == liveGated, LiveCase::invalidWalking);
    } else {
        require(liveGated >= baseGated, LiveCase::invalidWalking);
        gated = static_cast<std::uint32_t>(liveGated - baseGated);
    }
    const std::uint64_t walked = livesave::walkLength(std::max({ d4, daycare, gated }), d128);
    require(walked <= steps, LiveCase::invalidWalking);
    // The gated counter must match the derived walk exactly, stopping at 255. From 100, 20 steps
    // give 120; from 250, 10 steps give 255, where the rise of 5 understates the walk, hence only
    // a lower bound above.
    if (badges >= 5)
        require(liveGated == (baseGated + walked < 256 ? baseGated + walked : 255), LiveCase::invalidWalking);

    livesave::requireProtectedStateEqual(layout, base2, base1, live.block2, live.block1);
    return livesave::result(memory, identity, frameSequence, baseline,
        memory.read32(profile.idle.saveCounter), std::move(live.party));
}

} // namespace prylfeatures
