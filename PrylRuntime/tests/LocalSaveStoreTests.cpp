/*
 * Tests how saves are committed to a folder and loaded back. A commit must name the digest and
 * lineage of the save now on disk and carry a newer counter; the first commit into an empty folder
 * names neither. Each test builds its saves with completed, chaining one to the image returned by
 * the commit before it. Loading falls back to the previous save when the current file is damaged.
 */
#include "PrylRuntime/saves/LocalSaveStore.hpp"
#include "PrylRuntime/saves/SaveError.hpp"

#include "StoreFixtures.hpp"

#include <gtest/gtest.h>

namespace {

using namespace prylruntime;
using namespace savefixtures;
using namespace storefixtures;

// The trainer value becomes the save's lineage. With from set, the save claims to continue that
// image by quoting its digest and lineage; with nullopt it claims no predecessor.
CompletedGameSave completed(
    std::uint32_t counter, std::uint32_t trainer, const std::optional<ValidatedSaveImage>& from)
{
    return { fireRed.validate(gameSave(fireRed, counter, trainer)), 1, 1,
        from ? std::optional(from->digest) : std::nullopt,
        from ? std::optional(from->lineage) : std::nullopt };
}

class LocalSaveStoreTest : public testsupport::TemporaryFolderTest {
protected:
    // Opens a new store on the same folder for each call, so what was committed earlier has to be
    // found on disk and not in an object's memory. The io error after the recorded failure only
    // satisfies the return type.
    SaveError commitError(const CompletedGameSave& save, const GameSaveProfile& profile = fireRed)
    {
        try {
            LocalSaveStore(folder()).commit(save, profile);
        } catch (const SaveError& error) {
            return error;
        }
        ADD_FAILURE() << "commit succeeded";
        return SaveError(SaveError::Case::io);
    }
};

TEST_F(LocalSaveStoreTest, GenerationMustAdvanceInWrapAroundOrder)
{
    struct Case {
        std::uint32_t disk;
        std::uint32_t fresh;
        std::optional<SaveError::Case> refusal;
    };
    // Order is judged by the wrapped 32-bit difference. From 0xFFFFFFFF to 0 is one step forward
    // and accepted; from 0 to 0xFFFFFFFF is one step back and stale, although the number is
    // larger.
    const Case cases[] = {
        { 7, 8, std::nullopt },
        { 0xFFFFFFFF, 0, std::nullopt },
        { 7, 7, SaveError::Case::staleGeneration },
        { 7, 6, SaveError::Case::staleGeneration },
        { 0, 0xFFFFFFFF, SaveError::Case::staleGeneration },
    };
    for (const Case& c : cases) {
        // A new folder per case, since a save left by the previous case would make the first
        // commit stale.
        testsupport::TemporaryFolder root;
        LocalSaveStore store(root.path());
        const LoadedLocalSave disk = store.commit(completed(c.disk, 5, std::nullopt), fireRed);
        // Same counter but other bytes: change the trainer's name so the digests differ.
        CompletedGameSave next = completed(c.fresh, 5, disk.image);
        if (c.fresh == c.disk) {
            next.image = fireRed.validate(gameSave(fireRed, c.fresh, 5, 0,
                [](testsupport::Gen3SaveImage& image) { image.setPayload(0, 0, 0, Bytes { 0x42 }); }));
        }
        if (c.refusal) {
            try {
                store.commit(next, fireRed);
                ADD_FAILURE() << c.disk << " -> " << c.fresh << " was accepted";
            } catch (const SaveError& error) {
                EXPECT_EQ(error, SaveError(*c.refusal));
            }
            // The refused commit must leave the earlier save as the one that loads.
            EXPECT_EQ(store.load(fireRed)->image.generation, c.disk);
        } else {
            EXPECT_EQ(store.commit(next, fireRed).image.generation, c.fresh);
            EXPECT_EQ(store.load(fireRed)->image.generation, c.fresh);
        }
    }
}

TEST_F(LocalSaveStoreTest, SaveMadeFromAnotherSaveIsStale)
{
    LocalSaveStore store(folder());
    const LoadedLocalSave disk = store.commit(completed(1, 5, std::nullopt), fireRed);
    CompletedGameSave otherLineage = completed(2, 5, disk.image);
    // Each variant starts as a valid successor, counter 2 after 1, and has one link spoiled, so
    // the refusal cannot come from the counter. A matching digest does not make up for a missing
    // lineage.
    otherLineage.previousLineage = 6;
    CompletedGameSave otherDigest = completed(2, 5, disk.image);
    otherDigest.previousDigest = std::string(64, '0');
    CompletedGameSave noLineage = completed(2, 5, disk.image);
    noLineage.previousLineage.reset();
    for (const CompletedGameSave& save :
        { otherLineage, otherDigest, noLineage, completed(2, 5, std::nullopt) })
        EXPECT_EQ(commitError(save), SaveError(SaveError::Case::staleDiskVersion));
}

TEST_F(LocalSaveStoreTest, AnotherGamesSaveIsRefusedBeforeAnyFileIsTouched)
{
    const CompletedGameSave save = completed(1, 5, std::nullopt);
    EXPECT_EQ(commitError(save, GameSaveProfile::emerald()), SaveError(SaveError::Case::wrongGame));
    // Not even the game's own subfolder may exist, which shows that the profile is compared before
    // anything is created.
    EXPECT_TRUE(fs::is_empty(folder()));

    CompletedGameSave erased = save;
    // Alters the bytes after validation while the image's other fields still describe the good
    // save. commit therefore has to validate the bytes again, and reports 4 for erased and 2 for
    // truncated content.
    erased.image.bytes.assign(131'072, 0xFF);
    CompletedGameSave truncated = save;
    truncated.image.bytes.pop_back();
    EXPECT_EQ(commitError(erased), SaveError::invalidImage(4));
    EXPECT_EQ(commitError(truncated), SaveError::invalidImage(2));
    EXPECT_TRUE(fs::is_empty(folder()));
}

TEST_F(LocalSaveStoreTest, CurrentOfTheWrongLengthCountsAsCorrupt)
{
    LocalSaveStore store(folder());
    const LoadedLocalSave first = store.commit(completed(1, 5, std::nullopt), fireRed);
    // The second commit is what turns the first save into the backup that load falls back to.
    store.commit(completed(2, 5, first.image), fireRed);
    const fs::path current = folder() / fireRed.romSHA1() / "current.sav";
    Bytes longer = contents(current);
    // The original bytes stay intact in front of the extra zero, so only the file's length can
    // reveal the damage.
    longer.push_back(0);
    put(current, longer);
    const auto loaded = store.load(fireRed);
    ASSERT_TRUE(loaded.has_value());
    EXPECT_TRUE(loaded->recoveredBackup);
    EXPECT_EQ(loaded->image, first.image);
}

} // namespace
