/*
 * Produces DS image bytes for tests, either a tiny invented layout or a full image from the world
 * renderer's helpers, and reads the tiny layout back into a sprite book. The tiny writer and
 * reader share the archive offset, magic and sheet size declared here, so a change to the layout
 * has to reach both. The full image is cached per process behind a mutex, and the two byte helpers
 * move images to and from disk.
 */
#include "SyntheticSoulSilver.hpp"

#include "PrylWorld/tests/SyntheticDsImage.hpp"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string_view>

namespace quorhost::testing {

namespace {

constexpr std::size_t archiveOffset = 0x200;
constexpr std::string_view archiveMagic = "SHEETS";
constexpr std::size_t sheetBytes = 16;

std::vector<std::uint8_t> buildSoulSilverImage(std::size_t largeMember)
{
    namespace world = prylworld::testing;
    return world::syntheticSoulSilverImage(world::syntheticNarc(world::syntheticFollowerMembers(largeMember)),
        world::syntheticNameTable(world::soulSilverDirectories()))
        .bytes;
}

} // namespace

std::vector<std::uint8_t> syntheticSoulSilver(std::uint8_t sheets, std::uint8_t species)
{
    // Zero-filled up to the archive offset, so the insert at the end below lands exactly at 0x200.
    std::vector<std::uint8_t> image(archiveOffset);
    std::string_view title = "POKEMON SS";
    std::copy(title.begin(), title.end(), image.begin());
    std::string_view gameCode = "IPGE", maker = "01";
    std::copy(gameCode.begin(), gameCode.end(), image.begin() + 12);
    std::copy(maker.begin(), maker.end(), image.begin() + 16);
    image.insert(image.end(), archiveMagic.begin(), archiveMagic.end());
    image.push_back(sheets);
    image.push_back(species);
    // The pattern runs 3, 10, 17 and wraps at 256: index 37 gives 262, stored as 6. Four sheets
    // give 64 bytes.
    for (std::size_t index = 0; index < sheets * sheetBytes; ++index)
        image.push_back(static_cast<std::uint8_t>(index * 7 + 3));
    return image;
}

FollowerSpriteBook readSyntheticFollowers(std::span<const std::uint8_t> image)
{
    auto archive = image.subspan(archiveOffset);
    if (archive.size() < archiveMagic.size() + 2
        || !std::equal(archiveMagic.begin(), archiveMagic.end(), archive.begin()))
        throw std::runtime_error("No follower texture archive.");
    std::size_t sheets = archive[archiveMagic.size()];
    std::size_t species = archive[archiveMagic.size() + 1];
    auto data = archive.subspan(archiveMagic.size() + 2);
    // The length must match exactly, so surplus bytes are refused as well as missing ones.
    if (data.size() != sheets * sheetBytes)
        throw std::runtime_error("The follower texture archive is truncated.");
    FollowerSpriteBook book;
    book.sheetCount = sheets;
    book.speciesCount = species;
    book.packData.assign(data.begin(), data.end());
    book.legacyGenerationThreePackData.assign(
        data.begin(), data.begin() + static_cast<std::ptrdiff_t>(data.size() / 2));
    return book;
}

std::vector<std::uint8_t> soulSilverImage(std::size_t largeMember)
{
    // Many cases want the same few images, each megabytes built by unoptimised code under the sanitizers:
    // each is built once, and every caller gets its own copy to change.
    static std::mutex mutex;
    static std::map<std::size_t, std::vector<std::uint8_t>> built;
    // Held through the build and the copy, so a second caller waits for the first image instead of
    // building it again.
    std::scoped_lock lock(mutex);
    auto image = built.find(largeMember);
    if (image == built.end())
        image = built.emplace(largeMember, buildSoulSilverImage(largeMember)).first;
    return image->second;
}

void writeBytes(const std::filesystem::path& file, const std::vector<std::uint8_t>& bytes)
{
    std::filesystem::create_directories(file.parent_path());
    std::ofstream stream(file, std::ios::binary | std::ios::trunc);
    stream.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::uint8_t> readBytes(const std::filesystem::path& file)
{
    // A file that cannot be opened gives an empty vector, not an exception.
    std::ifstream stream(file, std::ios::binary);
    return std::vector<std::uint8_t>(
        std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}

} // namespace quorhost::testing
