/*
 * Imports a synthetic DS image through the required-files store and holds the result against what
 * the world reader derives from the same bytes. One test follows an intact image from import to
 * receipt, stored artwork and decoding; the other damages a follower member and expects a refusal
 * that leaves nothing current.
 */
#include "SyntheticSoulSilver.hpp"

#include "PrylWorld/follower/FollowerSpriteBook.hpp"
#include "PrylWorld/tests/SyntheticDsImage.hpp"
#include "QuorHost/lobby/QuorRequiredGameFiles.hpp"
#include "QuorHost/lobby/SoulSilverFollowerArtwork.hpp"

#include "Platform/Digest.hpp"
#include "tests/support/TemporaryFolder.hpp"

#include <gtest/gtest.h>

namespace quorhost::testing {
namespace {

namespace fs = std::filesystem;
namespace world = prylworld::testing;

std::vector<std::uint8_t> dsImageWithFollowers(std::vector<std::vector<std::uint8_t>> members)
{
    return world::syntheticSoulSilverImage(
        world::syntheticNarc(members), world::syntheticNameTable(world::soulSilverDirectories()))
        .bytes;
}

using SoulSilverArtworkImportTest = testsupport::TemporaryFolderTest;

TEST_F(SoulSilverArtworkImportTest, ImportMeasuresTheArtworkTheWorldReaderDerives)
{
    const auto image = dsImageWithFollowers(world::syntheticFollowerMembers(400));
    writeBytes(folder() / "picked" / "SoulSilver.nds", image);
    QuorRequiredGameFiles files(folder() / "support", folder() / "documents", readSoulSilverFollowerArtwork);
    files.importSoulSilver(folder() / "picked" / "SoulSilver.nds");

    // Read straight from the image, without the store, so the receipt's digest and byte count are
    // checked against a derived pack instead of fixed values.
    const auto book = prylworld::FollowerSpriteBook::loadSoulSilver(image);
    const auto pack = book.packData();
    const auto receipt = files.currentReceipt();
    ASSERT_TRUE(receipt);
    EXPECT_EQ(receipt->speciesCount, 493);
    EXPECT_EQ(receipt->sheetCount, 1132);
    EXPECT_EQ(receipt->artworkSHA256, platform::sha256Hex(pack));
    EXPECT_EQ(receipt->artworkBytes, static_cast<std::int64_t>(pack.size()));

    const auto artwork = files.followerArtwork();
    ASSERT_TRUE(artwork);
    // Unpacking the stored artwork again shows that it restores an equal book, not only that its
    // digest was recorded.
    EXPECT_EQ(prylworld::FollowerSpriteBook::fromPackData(artwork->packData), book);
    // The legacy pack, which only a legacy receipt's check reads, is derived as the image is decoded.
    const auto decoded = files.decode(image);
    EXPECT_EQ(decoded.artwork.packData, pack);
    const auto legacy
        = prylworld::FollowerSpriteBook::fromPackData(decoded.artwork.legacyGenerationThreePackData);
    // The legacy pack ends at species 386, the last of generation three, while the full artwork
    // counts 493.
    EXPECT_EQ(legacy.speciesCount(), 386u);
}

TEST_F(SoulSilverArtworkImportTest, ImageTheWorldReaderRefusesIsNotStored)
{
    auto members = world::syntheticFollowerMembers();
    // One member loses its last byte before the archive is packed, so the fault lies in that
    // member and not in a cut-off image.
    members[700].resize(members[700].size() - 1);
    writeBytes(folder() / "picked" / "SoulSilver.nds", dsImageWithFollowers(members));
    QuorRequiredGameFiles files(folder() / "support", folder() / "documents", readSoulSilverFollowerArtwork);
    try {
        files.importSoulSilver(folder() / "picked" / "SoulSilver.nds");
        // Reached only when the import returns normally; an exception of another type leaves the
        // test body and fails it as well.
        ADD_FAILURE() << "the damaged image was imported";
    } catch (const QuorRequiredGameFiles::ImportError& error) {
        EXPECT_EQ(error.errorCase(), QuorRequiredGameFiles::ImportError::Case::invalidSoulSilver);
    }
    EXPECT_FALSE(fs::exists(files.storeFolder() / "current.json"));
    EXPECT_FALSE(files.soulSilverReady());
}

} // namespace
} // namespace quorhost::testing
