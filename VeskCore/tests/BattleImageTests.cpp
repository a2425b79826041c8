#include "VeskCore/battle/BattleCheck.hpp"
#include "VeskCore/battle/BattleProfiles.hpp"
#include "VeskCore/patches/DifficultyPolicy.hpp"
#include "VeskCore/patches/Gen4Policy.hpp"
#include "VeskCore/tests/battle/LinkBattleCartridge.hpp"

#include "Platform/Digest.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace veskcore::battle {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Two spans of the image's 0xFF padding, and what the rows write there.
constexpr std::uint32_t gen4Span = 0x08800000;
constexpr std::uint32_t difficultySpan = 0x08900000;
const Bytes gen4Bytes { 0x01, 0x02, 0x03, 0x04 };
const Bytes difficultyBytes { 0xA0, 0xA1 };

struct RowSpan {
    std::uint32_t address;
    std::uint32_t length;
};

// A row for `span` whose bytes before patching are the padding, unless `beforeDiffers`; its data is
// `bytes` after two bytes of something else.
GuardedPatch paddingRow(RowSpan span, bool beforeDiffers = false)
{
    GuardedPatch row;
    row.address = span.address;
    row.length = span.length;
    row.dataOffset = 2;
    row.original = platform::sha1(Bytes(span.length, beforeDiffers ? 0x00 : 0xFF));
    return row;
}

Bytes rowData(const Bytes& bytes)
{
    Bytes data { 0xEE, 0xEE };
    data.insert(data.end(), bytes.begin(), bytes.end());
    return data;
}

struct ImageCase {
    const char* name;
    std::uint8_t variant; // the last byte of the image, which gives it a SHA-1 of its own
    std::vector<GuardedPatch> gen4Rows;
    std::vector<GuardedPatch> difficultyRows;
    std::optional<int> failedCheck;
};

// The link battle image under a SHA-1 of its own, with its profile and its rows, written to a file.
std::filesystem::path registeredImage(const ImageCase& image)
{
    Bytes bytes = linkbattlecartridge::battleImage();
    bytes.back() = image.variant;
    const RomDigest romSHA1 = platform::sha1(bytes);
    addBattleProfile(linkbattlecartridge::battleProfile(bytes));
    if (!image.gen4Rows.empty())
        addGen4PolicyRow(Gen4PolicyRow { 1, romSHA1, {}, image.gen4Rows, rowData(gen4Bytes) });
    if (!image.difficultyRows.empty()) {
        DifficultyRow row;
        row.romSHA1 = romSHA1;
        row.patches = image.difficultyRows;
        row.patchData = rowData(difficultyBytes);
        addDifficultyRow(row);
    }
    const auto path = std::filesystem::temp_directory_path()
        / ("tellurim-" + std::to_string(::getpid()) + "-rows-" + std::to_string(image.variant) + ".gba");
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path;
}

Bytes imageBytes(const Bytes& image, std::uint32_t address, std::size_t count)
{
    const auto first = image.begin() + std::ptrdiff_t(address - 0x08000000);
    return Bytes(first, first + std::ptrdiff_t(count));
}

TEST(BattleImage, TheCartridgesGen4AndDifficultyRowsAreWrittenOnlyWhenEveryRowOfATableMatches)
{
    const RowSpan gen4 { gen4Span, 4 };
    const RowSpan difficulty { difficultySpan, 2 };
    const ImageCase cases[] = {
        { "no rows", 0x71, {}, {}, std::nullopt },
        { "both tables", 0x72, { paddingRow(gen4) }, { paddingRow(difficulty) }, std::nullopt },
        { "a gen4 row that finds other bytes", 0x73,
            { paddingRow(gen4), paddingRow({ 0x08A00000, 4 }, true) }, { paddingRow(difficulty) }, 86 },
        { "a gen4 row past the image's end", 0x74, { paddingRow({ 0x08FFFFFE, 4 }) }, {}, 86 },
        { "a gen4 row below the cartridge", 0x75, { paddingRow({ 0x02000000, 4 }) }, {}, 86 },
        { "a difficulty row that finds other bytes", 0x76, { paddingRow(gen4) },
            { paddingRow(difficulty, true) }, 88 },
    };
    for (const auto& image : cases) {
        SCOPED_TRACE(image.name);
        const auto path = registeredImage(image);
        std::optional<int> failedCheck;
        std::optional<BattleImage> loaded;
        try {
            loaded = loadBattleImage(path.c_str());
        } catch (const BattleCheckFailure& failure) {
            failedCheck = failure.line;
        }
        std::filesystem::remove(path);
        EXPECT_EQ(failedCheck, image.failedCheck);
        if (!loaded)
            continue;
        const bool patched = !image.gen4Rows.empty();
        EXPECT_EQ(imageBytes(loaded->bytes, gen4Span, 4), patched ? gen4Bytes : Bytes(4, 0xFF));
        EXPECT_EQ(imageBytes(loaded->bytes, difficultySpan, 2), patched ? difficultyBytes : Bytes(2, 0xFF));
    }
}

// Every test process opens the image the build wrote: a copy per process in the temporary folder outlived
// each process killed by a test.
TEST(BattleImage, TheLinkBattleCartridgeIsTheBuildsOneSixteenMebibyteFile)
{
    const std::string& path = linkbattlecartridge::battleImageFile();
    EXPECT_EQ(path, linkbattlecartridge::imagePath);
    EXPECT_EQ(std::filesystem::file_size(path), 0x1000000u);
    const Bytes& image = linkbattlecartridge::battleImage();
    ASSERT_EQ(image.size(), 0x1000000u);
    EXPECT_EQ(image.back(), 0xFF) << "padded as a cartridge's unused space reads";
}

} // namespace
} // namespace veskcore::battle
