/*
 * Reduces the progress found in a memory snapshot to two SHA-256 digests, one of the story flags
 * alone and one of all the progress parts joined together. Two parts are normalised before
 * hashing: unwatched flags are cleared, and belongings stored under the game's key are decoded.
 * Save block addresses come from the caller, while progressDigests resolves the PC storage itself
 * and checks that it moved together with block 1.
 */
#include "PrylFeatures/savedrivers/ProgressDigests.hpp"

#include "Platform/Digest.hpp"
#include "PrylFeatures/profiles/Overloaded.hpp"
#include "PrylFeatures/savedrivers/SaveDriverRequire.hpp"

namespace prylfeatures {
namespace {

using Progress = profile::AutoSaveLayout::Progress;
using PokedexFlags = profile::AutoSaveLayout::PokedexFlags;

std::vector<std::uint8_t> storyBytes(
    const GameProfile& profile, const prylcore::MemorySnapshot& memory, std::uint32_t block1)
{
    const auto& range = profile.autoSave.storyFlags;
    auto bytes = memory.readBytes(block1 + range.offset, range.length);
    // The flag number held by bit 0 of the first byte read. If the range starts 2 bytes into the
    // flag array, base is 16, so flag 21 is bit 5 of byte 0 and is cleared with mask 0xDF.
    const std::int64_t base = 8 * (static_cast<std::int64_t>(range.offset) - profile.saveBlocks.flags);
    for (const auto& unwatched : profile.autoSave.unwatchedFlags)
        for (std::int64_t flag = unwatched.lowerBound; flag <= unwatched.upperBound; ++flag) {
            const std::int64_t bit = flag - base;
            // An unwatched range may reach outside the bytes read; those flags are skipped. The
            // sign test must precede the division, since -3 / 8 is 0 and would pass as byte 0.
            if (bit >= 0 && bit / 8 < static_cast<std::int64_t>(bytes.size()))
                bytes[static_cast<std::size_t>(bit / 8)] &= static_cast<std::uint8_t>(~(1u << (bit % 8)));
        }
    return bytes;
}

std::vector<std::uint8_t> decodedBelongings(const GameProfile& profile,
    const prylcore::MemorySnapshot& memory, std::uint32_t block1, std::uint32_t block2)
{
    const auto& progress = profile.autoSave.progress;
    auto bytes = memory.readBytes(block1 + progress.belongings.offset, progress.belongings.length);
    const auto key = memory.readBytes(block2 + progress.encryptionKey, 4);
    // The first four bytes are XORed with the whole key, the next two with its low half. Without
    // decoding, a new key would change the digest although the values stayed the same.
    for (std::size_t i = 0; i < 4; ++i)
        bytes[i] ^= key[i];
    bytes[4] ^= key[0];
    bytes[5] ^= key[1];
    const std::int64_t start
        = static_cast<std::int64_t>(progress.encryptedQuantities.offset) - progress.belongings.offset;
    // Only the upper half of each 4-byte slot is encoded. With key bytes 12 34, a slot of 0D 00 17
    // 34 becomes 0D 00 05 00. The quantities must lie inside the belongings range, as the writes
    // index into its bytes.
    for (std::int64_t slot = start; slot < start + progress.encryptedQuantities.length; slot += 4) {
        bytes[static_cast<std::size_t>(slot + 2)] ^= key[0];
        bytes[static_cast<std::size_t>(slot + 3)] ^= key[1];
    }
    return bytes;
}

std::vector<std::uint8_t> pokedexBytes(const GameProfile& profile, const prylcore::MemorySnapshot& memory,
    std::uint32_t block1, std::uint32_t block2)
{
    return std::visit(Overloaded {
                          [&](const PokedexFlags::SaveBlock1& flags) {
                              auto bytes = memory.readBytes(block1 + flags.seen, flags.length);
                              const auto caught = memory.readBytes(block1 + flags.caught, flags.length);
                              bytes.insert(bytes.end(), caught.begin(), caught.end());
                              return bytes;
                          },
                          [&](const PokedexFlags::SaveBlock2&) {
                              return memory.readBytes(
                                  block2 + Progress::pokedex.offset, Progress::pokedex.length);
                          },
                      },
        profile.autoSave.progress.pokedexFlags.value);
}

void append(std::vector<std::uint8_t>& to, const std::vector<std::uint8_t>& bytes)
{
    to.insert(to.end(), bytes.begin(), bytes.end());
}

} // namespace

std::optional<std::uint32_t> resolvedBlock(
    const prylcore::MemorySnapshot& memory, const profile::BlockLocation& location)
{
    const auto pointer = location.pointer();
    const std::uint32_t address = pointer ? memory.read32(*pointer) : location.block();
    // The check covers a fixed address as well as one read through a pointer.
    return location.canBe(address) ? std::optional(address) : std::nullopt;
}

ProgressDigests progressDigests(const GameProfile& profile, const prylcore::MemorySnapshot& memory,
    std::uint32_t block1, std::uint32_t block2)
{
    const auto story = storyBytes(profile, memory, block1);
    const auto belongings = decodedBelongings(profile, memory, block1, block2);
    const auto& storageLocation = profile.autoSave.progress.pokemonStorage;
    const auto storage = resolvedBlock(memory, storageLocation);
    require(storage.has_value(), DriverCase::unsafeWorld);
    const auto pokedex = pokedexBytes(profile, memory, block1, block2);
    // Both differences are unsigned and wrap alike, so equal moves compare equal in either
    // direction: if block 1 sits 0x20 past its base, storage must too.
    require(*storage - storageLocation.block() == block1 - profile.saveBlocks.block1.block(),
        DriverCase::unsafeWorld);

    // The parts are joined without separators or lengths, so their order is part of the digest.
    // Reordering or adding a part makes new digests incomparable with earlier ones.
    std::vector<std::uint8_t> hashed
        = memory.readBytes(block1 + Progress::place.offset, Progress::place.length);
    append(hashed, belongings);
    append(hashed, story);
    append(hashed, memory.readBytes(block2 + Progress::options.offset, Progress::options.length));
    append(hashed, pokedex);
    append(hashed, memory.readBytes(profile.party.count, 1));
    // All six 100-byte slots are hashed, whatever the count says, so a change in a slot beyond the
    // count also alters the digest.
    append(hashed, memory.readBytes(profile.party.party, 600));
    append(hashed, memory.readBytes(*storage, Progress::pokemonStorageLength));
    return { platform::sha256Hex(story), platform::sha256Hex(hashed) };
}

} // namespace prylfeatures
