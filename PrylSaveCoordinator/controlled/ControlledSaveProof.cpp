/*
 * Decides whether a completed in-game save is the one a held trade is waiting for, and builds the
 * still input batches used while the game is held. The proof check goes from cheap facts about
 * session, frame and counter to the identity derived from the bytes, then the party, then any
 * evolution patches. A missing proof passes through as none, while a proof that does not match
 * throws.
 */
#include "PrylSaveCoordinator/controlled/ControlledSaveProof.hpp"

#include "PrylRuntime/saves/FireRedSavedParty.hpp"
#include "PrylSaveCoordinator/controlled/ControlledGameplayError.hpp"

#include <algorithm>

namespace prylsavecoordinator {
namespace {

// Where a save's block 2 keeps the game's 32-bit encryption key.
constexpr std::size_t emeraldKeyOffset = 172;
constexpr std::size_t fireRedKeyOffset = 3872;

void requireProof(bool condition)
{
    requireGameplay(condition, GameplayCase::invalidSaveProof);
}

// Any hash other than the two Emerald profiles gets the FireRed offset, so a further game with a
// different layout needs its own case here.
std::size_t keyOffset(const std::string& romSHA1)
{
    const bool emerald = romSHA1 == prylruntime::GameSaveProfile::emerald().romSHA1()
        || romSHA1 == prylruntime::GameSaveProfile::inclementEmerald().romSHA1();
    return emerald ? emeraldKeyOffset : fireRedKeyOffset;
}

// Every patch of the trade evolution, carried to this save's key, stands in the saved blocks.
void requirePatches(const prylruntime::ValidatedSaveImage& image, const std::string& romSHA1,
    const std::vector<pryltrade::TradeEvolutionSavePatch>& patches)
{
    const auto* profile = prylruntime::GameSaveProfile::matching(romSHA1);
    requireProof(profile != nullptr);
    const auto sections = savedSections(*profile, image);
    std::vector<std::uint8_t> block1;
    // Block 1 is sections 1 to 4 joined in order and block 2 is section 0, so patch offsets count
    // from the start of the joined block, not of a section.
    for (std::size_t section = 1; section <= 4; ++section)
        block1.insert(block1.end(), sections[section].begin(), sections[section].end());
    const auto& block2 = sections[0];

    const auto at = keyOffset(romSHA1);
    requireProof(block2.size() >= at + 4);
    // The key is little-endian: bytes 78 56 34 12 give 0x12345678.
    const std::uint32_t key = std::uint32_t { block2[at] } | std::uint32_t { block2[at + 1] } << 8
        | std::uint32_t { block2[at + 2] } << 16 | std::uint32_t { block2[at + 3] } << 24;
    for (const auto& patch : patches) {
        const auto rebased = patch.rebased(key);
        const auto& target = rebased.block() == 1 ? block1 : block2;
        const auto& after = rebased.after();
        // The sign is tested before the cast, because a negative offset would turn into a huge
        // unsigned value. The sum is taken in 64 bits: offset 10 with 4 bytes needs a block of at
        // least 14.
        requireProof(rebased.offset() >= 0
            && static_cast<std::uint64_t>(rebased.offset()) + after.size() <= target.size());
        requireProof(std::equal(after.begin(), after.end(), target.begin() + rebased.offset()));
    }
}

} // namespace

std::vector<std::vector<std::uint8_t>> savedSections(
    const prylruntime::GameSaveProfile& profile, const prylruntime::ValidatedSaveImage& image)
{
    std::vector<std::vector<std::uint8_t>> sections;
    for (std::size_t section = 0; section < profile.payloadLengths().size(); ++section)
        sections.push_back(
            image.logicalPayload(static_cast<int>(section), 0, profile.payloadLengths()[section]));
    return sections;
}

prylruntime::GuardedInputBatch neutral(const ControlledTradeLease& lease, std::uint32_t count)
{
    const auto& boundary = lease.boundary;
    std::vector<prylcore::RAMExpectation> expectations;
    // An anchor supplies only the address and length here. The expected bytes come from the
    // boundary, so they match the frame the batch starts from even if the anchor was taken
    // earlier.
    for (const auto& anchor : lease.anchors)
        expectations.emplace_back(anchor.address(),
            boundary.memory.readBytes(anchor.address(), static_cast<std::int64_t>(anchor.bytes().size())));
    prylcore::KeyScript script({ prylcore::KeyScriptStep(prylcore::GBAKeys {}, count) }, neutralBatchLimit);
    return prylruntime::GuardedInputBatch(boundary.frameSequence, std::move(expectations), std::move(script));
}

std::optional<prylruntime::CompletedGameSave> validProof(
    const std::optional<prylruntime::CompletedGameSave>& proof, const ControlledTradeLease& held,
    const ControlledSaveHandoff& recovery)
{
    if (!proof)
        return std::nullopt;
    const auto& identity = held.identity;
    const auto& image = proof->image;
    // The save counter must have moved by exactly one: a lease at 7 accepts generation 8 only. The
    // cast lets the 32-bit counter wrap, so 4294967295 is followed by 0.
    requireProof(proof->sessionGeneration == identity.nativeGeneration()
        && image.romSHA1 == identity.romSHA1() && recovery.firstFrame < proof->frameSequence
        && image.generation == static_cast<std::uint32_t>(held.saveCounter + 1));

    // Lineage and digest are derived again from the raw bytes, so the image's own fields are not
    // taken at their word.
    const auto saved = prylruntime::GameSaveProfile::savedIdentity(identity.romSHA1(), image.bytes);
    requireProof(saved.lineage == identity.lineage() && saved.imageDigest == image.digest);

    const prylruntime::FireRedSavedParty party(image, image.lineage);
    requireProof(party.bytes() == recovery.expectedParty.bytes()
        && party.countByte() == recovery.expectedParty.countByte());

    if (recovery.plan && !recovery.plan->evolutionSavePatches.empty())
        requirePatches(image, identity.romSHA1(), recovery.plan->evolutionSavePatches);
    return proof;
}

} // namespace prylsavecoordinator
