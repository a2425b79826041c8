/*
 * Tests the store that keeps an imported SoulSilver image and the follower artwork read from it.
 * An import writes a generation folder with the image and a receipt of its digests, and
 * current.json names the generation in use. Later questions check those files again and turn to
 * images in the documents folder when the stored ones do not serve. The tests alter the files on
 * disk between two questions, and drop the store object where the answer must not come from its
 * cache.
 */
#include "SyntheticSoulSilver.hpp"

#include "QuorHost/lobby/QuorRequiredGameFiles.hpp"
#include "QuorHost/lobby/SoulSilverFollowerArtwork.hpp"

#include "Platform/Digest.hpp"
#include "tests/support/TemporaryFolder.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>

namespace quorhost::testing {
namespace {

namespace fs = std::filesystem;
using ImportError = QuorRequiredGameFiles::ImportError;
using ImportCase = ImportError::Case;

class RequiredGameFilesTest : public testsupport::TemporaryFolderTest {
protected:
    fs::path support() const { return folder() / "support"; }
    fs::path documents() const { return folder() / "documents"; }
    fs::path store() const { return support() / "RequiredGameFiles" / "SoulSilver"; }

    QuorRequiredGameFiles& files()
    {
        // Made on first use, so a test can lay out or damage the folders before the store sees
        // them.
        if (!m_files)
            m_files = std::make_unique<QuorRequiredGameFiles>(
                support(), documents(), readSoulSilverFollowerArtwork);
        return *m_files;
    }
    // A fresh store over the same folders, with nothing cached.
    void restart() { m_files.reset(); }

    // The "picked" folder lies outside both folders the store is given, so such a file reaches it
    // through an explicit import and not through migration.
    fs::path picked(const std::string& name, const std::vector<std::uint8_t>& bytes)
    {
        auto file = folder() / "picked" / name;
        writeBytes(file, bytes);
        return file;
    }

    nlohmann::json readJson(const fs::path& file)
    {
        auto bytes = readBytes(file);
        return nlohmann::json::parse(bytes.begin(), bytes.end());
    }

    // Needs a pointer file: without one, or without its "generation" key, this throws and the test
    // fails.
    fs::path currentGeneration()
    {
        return store() / readJson(store() / "current.json").at("generation").get<std::string>();
    }

    // A store folder that does not exist gives the same empty set as an empty one, so "nothing was
    // written" covers both.
    std::set<std::string> storeEntries()
    {
        std::set<std::string> names;
        if (fs::exists(store()))
            for (const auto& entry : fs::directory_iterator(store()))
                names.insert(entry.path().filename().string());
        return names;
    }

    // The value returned after an accepted import is a filler: the failure recorded before it
    // already fails the test. Exceptions of other types pass through.
    ImportCase importFailure(const fs::path& file)
    {
        try {
            files().importSoulSilver(file);
        } catch (const ImportError& failure) {
            return failure.errorCase();
        }
        ADD_FAILURE() << "The import of " << file << " was accepted.";
        return ImportCase::importFailed;
    }

private:
    std::unique_ptr<QuorRequiredGameFiles> m_files;
};

TEST_F(RequiredGameFilesTest, ImportWritesTheImageAReceiptOfItsDigestsAndAPointer)
{
    auto image = soulSilverImage();
    // The upper-case extension is deliberate: a file name's case must not decide whether it is
    // accepted.
    files().importSoulSilver(picked("SoulSilver.NDS", image));

    auto generation = currentGeneration();
    EXPECT_EQ(readBytes(generation / "source.nds"), image);
    auto receiptText = readBytes(generation / "receipt.json");
    auto receipt = nlohmann::json::parse(receiptText.begin(), receiptText.end());
    auto artwork = readSoulSilverFollowerArtwork(image);
    // Whole objects are compared, so a key added to the receipt breaks this test as surely as a
    // changed value. The digests and sizes are worked out from the image, while the two counts are
    // fixed numbers.
    EXPECT_EQ(receipt,
        (nlohmann::json { { "schema", 1 }, { "importer", "soulsilver-usa-rev0-v2" },
            { "sourceSHA256", platform::sha256Hex(image) }, { "sourceBytes", image.size() },
            { "artworkSHA256", platform::sha256Hex(artwork.packData) },
            { "artworkBytes", artwork.packData.size() }, { "speciesCount", 493 }, { "sheetCount", 1132 } }));
    // Compact, keys sorted.
    EXPECT_EQ(std::string(receiptText.begin(), receiptText.end()).find("{\"artworkBytes\":"), 0u);
    // The mask leaves out the set-id and sticky bits. What remains is 0700 for the folder and 0600
    // for the image, so other users can read neither.
    EXPECT_EQ(fs::status(generation).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_EQ(fs::status(generation / "source.nds").permissions() & fs::perms::all,
        fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(readJson(store() / "current.json").at("schema"), 1);

    // From here on the answers have to come from the files, as the new store object has not seen
    // the import.
    restart();
    EXPECT_TRUE(files().soulSilverReady());
    ASSERT_TRUE(files().followerArtwork());
    EXPECT_EQ(files().followerArtwork()->packData, artwork.packData);
    EXPECT_EQ(files().currentReceipt()->sheetCount, 1132);
}

TEST_F(RequiredGameFilesTest, EveryAnswerSharesTheArtworkCheckedLastUntilAnotherImageIsImported)
{
    const auto first = soulSilverImage();
    files().importSoulSilver(picked("first.nds", first));
    const auto answered = files().followerArtwork();
    ASSERT_TRUE(answered);
    // Asking again without an import in between gives an equal answer; the second import below has
    // to give a different one.
    EXPECT_EQ(files().followerArtwork(), answered);
    EXPECT_EQ(answered->packData, readSoulSilverFollowerArtwork(first).packData);
    EXPECT_EQ(answered->speciesCount, 493u);
    // Only a legacy receipt's check reads the legacy pack; the artwork kept goes without it.
    EXPECT_EQ(answered->legacyGenerationThreePackData.capacity(), 0u);

    const auto second = soulSilverImage(300);
    files().importSoulSilver(picked("second.nds", second));
    const auto replaced = files().followerArtwork();
    ASSERT_TRUE(replaced);
    EXPECT_NE(replaced, answered);
    EXPECT_EQ(replaced->packData, readSoulSilverFollowerArtwork(second).packData);
    // What an earlier answer holds stays as it was.
    EXPECT_EQ(answered->packData, readSoulSilverFollowerArtwork(first).packData);
}

TEST_F(RequiredGameFilesTest, RefusedImagesWriteNothing)
{
    // Each variant departs from a good image in one respect, so a refusal can be traced to that
    // single change.
    auto revisionOne = soulSilverImage();
    revisionOne[30] = 1;
    auto heartGold = soulSilverImage();
    heartGold[15] = 'K';
    auto otherMaker = soulSilverImage();
    otherMaker[17] = '2';
    auto noArchive = soulSilverImage();
    noArchive.resize(512);
    auto truncatedArchive = soulSilverImage();
    truncatedArchive.pop_back();
    auto tooShort = soulSilverImage();
    tooShort.resize(511);
    struct Case {
        std::string name;
        std::vector<std::uint8_t> bytes;
        ImportCase expected;
    };
    // The expected cases show the order of the checks. A good image under a wrong extension is
    // unsupported, and so is one cut to 511 bytes. At 512 bytes the header is complete and
    // accepted, and the missing archive makes the file invalid. An empty file counts as
    // unreadable, not as another game.
    const std::vector<Case> cases {
        { "zipped.nds.zip", soulSilverImage(), ImportCase::unsupportedSoulSilver },
        { "game.gba", soulSilverImage(), ImportCase::unsupportedSoulSilver },
        { "short.nds", tooShort, ImportCase::unsupportedSoulSilver },
        { "revision1.nds", revisionOne, ImportCase::unsupportedSoulSilver },
        { "heartgold.nds", heartGold, ImportCase::unsupportedSoulSilver },
        { "maker.nds", otherMaker, ImportCase::unsupportedSoulSilver },
        { "header-only.nds", noArchive, ImportCase::invalidSoulSilver },
        { "truncated.nds", truncatedArchive, ImportCase::invalidSoulSilver },
        { "empty.nds", {}, ImportCase::invalidSoulSilver },
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        EXPECT_EQ(importFailure(picked(entry.name, entry.bytes)), entry.expected);
        // Checked after each row, so that a leftover is blamed on the file that caused it.
        EXPECT_TRUE(storeEntries().empty());
    }
    EXPECT_EQ(importFailure(folder() / "missing.nds"), ImportCase::invalidSoulSilver);
    auto target = picked("real.nds", soulSilverImage());
    // The link leads to a good image and is refused all the same, so the picked path itself has to
    // be a regular file.
    fs::create_symlink(target, folder() / "link.nds");
    EXPECT_EQ(importFailure(folder() / "link.nds"), ImportCase::invalidSoulSilver);
    EXPECT_TRUE(storeEntries().empty());
    EXPECT_FALSE(files().soulSilverReady());
    EXPECT_FALSE(files().followerArtwork());
}

TEST_F(RequiredGameFilesTest, TheTextsOfTheRefusals)
{
    EXPECT_STREQ(ImportError(ImportCase::unsupportedSoulSilver).what(),
        "This .nds file is not Pokémon SoulSilver USA, revision 0, and was not imported. Choose Pokémon "
        "SoulSilver USA, revision 0 (.nds).");
    EXPECT_STREQ(ImportError(ImportCase::invalidSoulSilver).what(),
        "This SoulSilver file could not be read completely. Import your original game file again.");
    EXPECT_STREQ(ImportError(ImportCase::importFailed).what(),
        "Quor could not store SoulSilver. Your existing game files have been kept. Please retry.");
}

TEST_F(RequiredGameFilesTest, AChangedStoredImageOrReceiptIsNoLongerTrusted)
{
    files().importSoulSilver(picked("a.nds", soulSilverImage()));
    ASSERT_TRUE(files().soulSilverReady());
    auto source = currentGeneration() / "source.nds";
    auto bytes = readBytes(source);
    // One byte changes and the size stays the same, so a comparison of sizes would miss it. The
    // offset, 528, lies beyond the 512 bytes of the header, which means that checking the header
    // again would miss it too.
    bytes[0x210] ^= 0xFF;
    fs::permissions(source, fs::perms::owner_write, fs::perm_options::add);
    writeBytes(source, bytes);

    // The same store instance: its cache must notice the change.
    EXPECT_THROW(files().soulSilverReady(), ImportError);

    // An image in Documents takes over.
    const auto documentsImage = soulSilverImage(300);
    // The other image has a digest of its own, so the receipt tells which source was used. Taking
    // it over copies it: the file in the documents folder is still there afterwards.
    writeBytes(documents() / "SoulSilver.nds", documentsImage);
    EXPECT_TRUE(files().soulSilverReady());
    EXPECT_EQ(files().currentReceipt()->sourceSHA256, platform::sha256Hex(documentsImage));
    EXPECT_TRUE(fs::exists(documents() / "SoulSilver.nds"));
}

TEST_F(RequiredGameFilesTest, AReceiptThatDiffersFromTheImageIsRefused)
{
    files().importSoulSilver(picked("a.nds", soulSilverImage()));
    auto receiptFile = currentGeneration() / "receipt.json";
    auto receipt = readJson(receiptFile);
    // The receipt stays valid JSON with correct digests. Only the count disagrees with the image,
    // so the counts have to be checked as well.
    receipt["speciesCount"] = 99;
    fs::permissions(receiptFile, fs::perms::owner_write, fs::perm_options::add);
    auto text = receipt.dump();
    writeBytes(receiptFile, std::vector<std::uint8_t>(text.begin(), text.end()));
    restart();
    EXPECT_THROW(files().soulSilverReady(), ImportError);
}

TEST_F(RequiredGameFilesTest, APointerToAnUppercaseGenerationIsRefused)
{
    files().importSoulSilver(picked("a.nds", soulSilverImage()));
    auto generation = currentGeneration().filename().string();
    std::string upper = generation;
    std::transform(
        upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
    // The copy has the same contents as the original, which leaves the upper-case name as the one
    // thing wrong with the generation.
    fs::copy(store() / generation, store() / upper, fs::copy_options::recursive);
    auto pointer = nlohmann::json { { "generation", upper }, { "schema", 1 } }.dump();
    fs::remove(store() / "current.json");
    writeBytes(store() / "current.json", std::vector<std::uint8_t>(pointer.begin(), pointer.end()));
    restart();
    EXPECT_THROW(files().soulSilverReady(), ImportError);
}

TEST_F(RequiredGameFilesTest, MigrationTriesTheSourcesInNameOrderAndStopsAtAStorageFailure)
{
    auto unusable = soulSilverImage();
    // At 600 bytes the header is whole but the rest is cut off, so this source passes the first
    // checks and fails later. It must not stop the search.
    unusable.resize(600);
    writeBytes(documents() / "Follower Artwork Sources" / "a.nds", unusable);
    const auto usable = soulSilverImage(300);
    writeBytes(documents() / "Follower Artwork Sources" / "b.nds", usable);
    writeBytes(documents() / "Follower Artwork Sources" / "c.txt", soulSilverImage(301));
    EXPECT_TRUE(files().soulSilverReady());
    // The images differ from one another, so the digest proves that b.nds was taken: a.nds was
    // passed over as unusable, and the text file was not used.
    EXPECT_EQ(files().currentReceipt()->sourceSHA256, platform::sha256Hex(usable));

    // No usable current generation and a store that cannot be written: the next source is not tried.
    testsupport::TemporaryFolder other;
    auto blocked = other.path() / "support";
    fs::create_directories(blocked / "RequiredGameFiles");
    // A plain file stands where the store needs a folder, so nothing can be written beneath it.
    // Both sources are good images, which leaves storage as the cause of the failure.
    writeBytes(blocked / "RequiredGameFiles" / "SoulSilver", { 1 });
    auto sources = other.path() / "documents" / "Follower Artwork Sources";
    writeBytes(sources / "a.nds", soulSilverImage());
    writeBytes(sources / "b.nds", soulSilverImage());
    QuorRequiredGameFiles failing(blocked, other.path() / "documents", readSoulSilverFollowerArtwork);
    try {
        // An unusable source is skipped, but a storage failure ends the search with an error:
        // another image could not be stored either. Answering false here would hide the problem as
        // a missing game.
        failing.soulSilverReady();
        ADD_FAILURE() << "A store that cannot be written reported a source.";
    } catch (const ImportError& failure) {
        EXPECT_EQ(failure.errorCase(), ImportCase::importFailed);
    }
}

TEST_F(RequiredGameFilesTest, NothingAnywhereIsNoSourceWithoutError)
{
    // An absent store is an ordinary state, for instance before the first import, so both
    // questions answer without throwing.
    EXPECT_FALSE(files().soulSilverReady());
    EXPECT_FALSE(files().currentReceipt());
}

TEST_F(RequiredGameFilesTest, ALegacyReceiptWhoseDigestsMatchIsMigratedToANewGeneration)
{
    auto image = soulSilverImage();
    files().importSoulSilver(picked("a.nds", image));
    auto oldGeneration = currentGeneration();
    auto artwork = readSoulSilverFollowerArtwork(image);
    // The older receipt describes the same image but carries the digest and size of the legacy
    // pack, with 386 species and 846 sheets in place of 493 and 1132.
    auto legacy = nlohmann::json { { "schema", 1 }, { "importer", "soulsilver-usa-rev0-v1" },
        { "sourceSHA256", platform::sha256Hex(image) }, { "sourceBytes", image.size() },
        { "artworkSHA256", platform::sha256Hex(artwork.legacyGenerationThreePackData) },
        { "artworkBytes", artwork.legacyGenerationThreePackData.size() }, { "speciesCount", 386 },
        { "sheetCount",
            846 } }.dump();
    // The pointer is left alone, so the current generation now has a legacy receipt beside its
    // unchanged image.
    fs::remove(oldGeneration / "receipt.json");
    writeBytes(oldGeneration / "receipt.json", std::vector<std::uint8_t>(legacy.begin(), legacy.end()));
    // Leftovers for the migration to clear: a pack inside the old generation and an active pack
    // outside the store. Their bytes are no real artwork, so the artwork compared below must have
    // been read from the image.
    writeBytes(oldGeneration / "followers.quorfollowers", { 1, 2, 3 });
    writeBytes(support() / "FollowerArt" / "active.quorfollowers", { 4 });
    // A folder that bears the name of a pack file; the clean-up has to get past it without making
    // the migration fail.
    fs::create_directories(support() / "FollowerArt" / "keep" / "active.quorfollowers");
    restart();

    EXPECT_TRUE(files().soulSilverReady());
    ASSERT_TRUE(files().followerArtwork());
    EXPECT_EQ(files().followerArtwork()->packData, artwork.packData);
    // Migration does not rewrite in place. It creates a new generation and points to it, while the
    // old folder stays and loses just its pack.
    EXPECT_NE(currentGeneration(), oldGeneration);
    EXPECT_TRUE(fs::exists(oldGeneration));
    EXPECT_EQ(readJson(currentGeneration() / "receipt.json").at("importer"), "soulsilver-usa-rev0-v2");
    EXPECT_FALSE(fs::exists(oldGeneration / "followers.quorfollowers"));
    EXPECT_FALSE(fs::exists(support() / "FollowerArt" / "active.quorfollowers"));

    // A legacy receipt whose digest does not match is refused.
    auto wrong = nlohmann::json::parse(legacy);
    // Everything but the size is still right, so a legacy receipt has to match its image in full
    // before it is migrated.
    wrong["artworkBytes"] = 1;
    // This is the generation the migration made; its new receipt is swapped for the wrong legacy
    // one.
    auto current = currentGeneration();
    fs::remove(current / "receipt.json");
    auto text = wrong.dump();
    writeBytes(current / "receipt.json", std::vector<std::uint8_t>(text.begin(), text.end()));
    restart();
    EXPECT_THROW(files().soulSilverReady(), ImportError);
}

TEST_F(RequiredGameFilesTest, AFailedPointerSwitchLeavesNoGenerationBehind)
{
    // A folder in the pointer's place cannot be replaced by a file.
    fs::create_directories(store() / "current.json" / "occupied");
    EXPECT_EQ(importFailure(picked("a.nds", soulSilverImage())), ImportCase::importFailed);
    // The import fails at its last step, the switch of the pointer. The generation prepared for it
    // has to be removed again, which leaves the blocking folder as the sole entry.
    EXPECT_EQ(storeEntries(), std::set<std::string> { "current.json" });
    EXPECT_TRUE(fs::is_directory(store() / "current.json"));
}

} // namespace
} // namespace quorhost::testing
