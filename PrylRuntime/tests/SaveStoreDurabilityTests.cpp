/*
 * Runs the same durability checks against the game save store and the battery store, each wrapped
 * in a StoreKind that can commit save 1 or 2, load, and give the expected digest. Save 2 names
 * save 1 as its predecessor, so most tests commit 1, then 2, and disturb the disk or the write in
 * between or afterwards. The adapters open a new store for each call, so what a load finds comes
 * from the files and not from an earlier store object. One suite injects a fault at each write
 * stage; the other covers damage, unsafe paths, ordering, flushing, full disks, stale temporaries
 * and locking.
 */
#include "PrylRuntime/saves/BatterySaveStore.hpp"
#include "PrylRuntime/saves/LocalSaveStore.hpp"
#include "PrylRuntime/saves/SaveError.hpp"

#include "Platform/DurableFile.hpp"
#include "StoreFixtures.hpp"

#include "tests/support/FullDisk.hpp"

#include <gtest/gtest.h>

#include <thread>
#include <unistd.h>

// The battery and game save stores share their durability: both are checked here through one adapter.
namespace {

using namespace prylruntime;
using namespace savefixtures;
using namespace storefixtures;

// A stored state: the digest "current" holds, and whether it came from the backup.
using Loaded = std::optional<std::pair<std::string, bool>>;

// What a shared test needs to know about one store. Tests compare parameters by address, so the
// two constants below must remain the single instances.
struct StoreKind {
    const char* name;
    // Also the name of the folder under the root that holds this store's files.
    std::string rom;
    const char* current;
    const char* previous;
    // Commits save number `n` (1 or 2), made from save n - 1.
    std::function<void(const fs::path& root, int n, SaveFault fault)> commit;
    // Empty means that nothing is stored; a refusal comes out as a SaveError instead.
    std::function<Loaded(const fs::path& root)> load;
    std::function<std::string(int n)> digest;
};

// The number serves as the save counter while the trainer ID stays the same, so saves 1 and 2
// differ but belong to one lineage.
Bytes gameSaveNumber(int n)
{
    return gameSave(emerald, static_cast<std::uint32_t>(n), 0xCAFE);
}

// For n = 2 the previous digest is that of save 1 and the previous lineage is 0xCAFE, the trainer
// ID written by gameSaveNumber. For n = 1 both stay empty, which marks a first save.
CompletedGameSave completedGameSave(int n)
{
    const ValidatedSaveImage image = emerald.validate(gameSaveNumber(n));
    std::optional<std::string> previousDigest;
    std::optional<std::uint32_t> previousLineage;
    if (n > 1) {
        previousDigest = emerald.validate(gameSaveNumber(n - 1)).digest;
        previousLineage = 0xCAFE;
    }
    return { image, 1, 1, previousDigest, previousLineage };
}

// Battery saves are chained by digest alone: number 2 carries the digest of the image with seed 1.
CompletedBatterySave completedBattery(int n)
{
    std::optional<std::string> previousDigest;
    if (n > 1)
        previousDigest = battery(static_cast<std::uint8_t>(n - 1)).digest();
    return { battery(static_cast<std::uint8_t>(n)), 1, 1, previousDigest };
}

const StoreKind localStore {
    "LocalSaveStore",
    emerald.romSHA1(),
    "current.sav",
    "previous.sav",
    [](const fs::path& root, int n, SaveFault fault) {
        LocalSaveStore(root, fault).commit(completedGameSave(n), emerald);
    },
    [](const fs::path& root) -> Loaded {
        auto loaded = LocalSaveStore(root).load(emerald);
        if (!loaded)
            return std::nullopt;
        return std::pair { loaded->image.digest, loaded->recoveredBackup };
    },
    [](int n) { return emerald.validate(gameSaveNumber(n)).digest; },
};

const StoreKind batteryStore {
    "BatterySaveStore",
    romA,
    "current.battery",
    "previous.battery",
    [](const fs::path& root, int n, SaveFault fault) {
        BatterySaveStore(root, fault).commit(completedBattery(n));
    },
    [](const fs::path& root) -> Loaded {
        auto loaded = BatterySaveStore(root).load(romA);
        if (!loaded)
            return std::nullopt;
        return std::pair { loaded->image.digest(), loaded->recoveredBackup };
    },
    [](int n) { return battery(static_cast<std::uint8_t>(n)).digest(); },
};

// An error unwinds through the store, so its cleanup runs. A death ends the process on the spot
// and leaves the files as they are.
enum class FaultMode { error, death };

struct FaultCase {
    const StoreKind* store;
    SaveWriteStage stage;
    FaultMode mode;
};

// Becomes part of the test name, so each stage needs its own text made of letters, digits or
// underscores.
std::string stageName(SaveWriteStage stage)
{
    switch (stage) {
    case SaveWriteStage::backupInstalled:
        return "backupInstalled";
    case SaveWriteStage::primaryTemporarySynced:
        return "primaryTemporarySynced";
    case SaveWriteStage::beforePrimaryRename:
        return "beforePrimaryRename";
    case SaveWriteStage::primaryRenamed:
        return "primaryRenamed";
    case SaveWriteStage::primaryDirectorySynced:
        return "primaryDirectorySynced";
    }
    return "unknown";
}

// Crosses both stores with each listed stage and both modes, so a stage added to
// allSaveWriteStages is tested without a change here.
std::vector<FaultCase> everyFault()
{
    std::vector<FaultCase> cases;
    for (const StoreKind* store : { &localStore, &batteryStore })
        for (SaveWriteStage stage : allSaveWriteStages)
            for (FaultMode mode : { FaultMode::error, FaultMode::death })
                cases.push_back({ store, stage, mode });
    return cases;
}

class SaveStoreFault : public testsupport::TemporaryFolderTest,
                       public testing::WithParamInterface<FaultCase> {
protected:
    fs::path romFolder() const { return folder() / GetParam().store->rom; }
};

TEST_P(SaveStoreFault, ReopeningFindsTheOldOrTheNewSaveWhole)
{
    const FaultCase& fault = GetParam();
    const StoreKind& store = *fault.store;
    store.commit(folder(), 1, {});
    // The callback ignores other stages, and save 1 was committed without a fault, so the failure
    // strikes while save 2 replaces a good save.
    auto failAt = [&](auto atFault) {
        store.commit(folder(), 2, [&](SaveWriteStage stage) {
            if (stage == fault.stage)
                atFault();
        });
    };
    if (fault.mode == FaultMode::error)
        EXPECT_THROW(failAt([] { throw std::runtime_error("injected"); }), std::runtime_error);
    else
        EXPECT_EXIT(failAt([] { _exit(9); }), testing::ExitedWithCode(9), "");

    // The rename of the primary file decides the outcome. A fault before it must leave save 1
    // current; a fault at or after it must leave save 2, even though the commit did not return
    // normally.
    const bool renamed = fault.stage == SaveWriteStage::primaryRenamed
        || fault.stage == SaveWriteStage::primaryDirectorySynced;
    const Loaded loaded = store.load(folder());
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(loaded->first, store.digest(renamed ? 2 : 1));
    // Whichever save is found, it must come from "current". Falling back to "previous" would mean
    // that the write had left "current" missing or damaged for a time.
    EXPECT_FALSE(loaded->second);
    // An error leaves no temporary file behind; the backup is in place from the first stage on.
    if (fault.mode == FaultMode::error) {
        EXPECT_EQ(names(romFolder()), (std::vector<std::string> { ".lock", store.current, store.previous }));
    }
    // The store keeps working from whatever the fault left, and a killed writer's temporary file is
    // gone once the store writes again.
    if (!renamed)
        store.commit(folder(), 2, {});
    // When the rename had already happened no second commit is made, so these checks then apply to
    // exactly what the fault left behind. No temporary remains in that case because it has become
    // "current".
    EXPECT_EQ(store.load(folder())->first, store.digest(2));
    EXPECT_EQ(names(romFolder()), (std::vector<std::string> { ".lock", store.current, store.previous }));
}

INSTANTIATE_TEST_SUITE_P(EveryStage, SaveStoreFault, testing::ValuesIn(everyFault()), [](const auto& info) {
    return std::string(info.param.store->name) + "_" + stageName(info.param.stage) + "_"
        + (info.param.mode == FaultMode::error ? "error" : "death");
});

class SaveStoreBehaviour : public testsupport::TemporaryFolderTest,
                           public testing::WithParamInterface<const StoreKind*> {
protected:
    const StoreKind& store() const { return *GetParam(); }
    fs::path file(const char* name) const { return folder() / store().rom / name; }
};

// Both ways of losing "current" must give the same answer: save 1, marked as recovered.
TEST_P(SaveStoreBehaviour, DamagedOrMissingCurrentIsRecoveredFromPrevious)
{
    const std::function<void(const fs::path&)> damages[] = {
        [](const fs::path& current) { flipByte(current, 200); },
        [](const fs::path& current) { fs::remove(current); },
    };
    for (const auto& damage : damages) {
        // A new root for each kind of damage keeps the repair at the end of one round out of the
        // next.
        testsupport::TemporaryFolder root;
        const fs::path current = root.path() / store().rom / store().current;
        store().commit(root.path(), 1, {});
        store().commit(root.path(), 2, {});
        damage(current);
        // Taken after the damage, because "current" is absent from the list in the second case.
        // Comparing it again after the load shows that loading reports the backup but repairs
        // nothing.
        const std::vector<std::string> damagedNames = names(root.path() / store().rom);
        const Bytes damaged = contents(current);
        EXPECT_EQ(store().load(root.path()), (Loaded { { store().digest(1), true } }));
        EXPECT_EQ(names(root.path() / store().rom), damagedNames);
        EXPECT_EQ(contents(current), damaged);

        // A save made from the recovered one is accepted and repairs "current".
        store().commit(root.path(), 2, {});
        // Save 2 fits because its predecessor, save 1, is what the load recovered. The flag is
        // false again since "current" is whole.
        EXPECT_EQ(store().load(root.path()), (Loaded { { store().digest(2), false } }));
    }
}

// Loading also takes the folder lock, so it has to create the ROM's folder and lock file even when
// there is nothing to read.
TEST_P(SaveStoreBehaviour, EmptyRootLoadsNothingAndCreatesOnlyTheLock)
{
    EXPECT_EQ(store().load(folder() / "Saves"), std::nullopt);
    EXPECT_EQ(names(folder() / "Saves" / store().rom), std::vector<std::string> { ".lock" });
}

TEST_P(SaveStoreBehaviour, UnusableFilesRefuseLoadAndCommit)
{
    struct Layout {
        bool current;
        bool previous;
    };
    // The layout with neither file is left out because that is an empty folder, which loads as
    // nothing and is not an error.
    for (const Layout layout : { Layout { true, false }, Layout { false, true }, Layout { true, true } }) {
        testsupport::TemporaryFolder root;
        store().commit(root.path(), 1, {});
        const fs::path current = root.path() / store().rom / store().current;
        const fs::path previous = root.path() / store().rom / store().previous;
        // A valid save with one extra byte: the contents are right and the length alone makes it
        // unusable.
        Bytes garbage = contents(current);
        garbage.push_back(0);
        if (layout.previous)
            put(previous, garbage);
        if (layout.current)
            put(current, garbage);
        else
            fs::remove(current);
        const SaveError expected(SaveError::Case::noRecoverableSave);
        try {
            store().load(root.path());
            ADD_FAILURE() << "load accepted unusable files";
        } catch (const SaveError& error) {
            EXPECT_EQ(error, expected);
        }
        // Even a first save is refused, so unusable files are not treated as an empty folder and
        // overwritten.
        EXPECT_THROW(store().commit(root.path(), 1, {}), SaveError);
    }
}

TEST_P(SaveStoreBehaviour, SymbolicLinksAndFoldersAreUnsafeWithoutFallingBack)
{
    store().commit(folder(), 1, {});
    // The second commit puts a good save in "previous". A fallback would therefore succeed, and
    // the test can tell it apart from the refusal it expects.
    store().commit(folder(), 2, {});
    const fs::path current = file(store().current);
    // The linked file gets these valid bytes, so in that round the link itself is the one reason
    // to refuse.
    const Bytes real = contents(current);
    std::vector<std::function<void()>> replacements {
        [&] { fs::create_symlink(folder() / "elsewhere", current); },
        [&] {
            put(folder() / "elsewhere", real);
            fs::create_symlink(folder() / "elsewhere", current);
        },
        [&] { fs::create_directory(current); },
    };
    for (const auto& replace : replacements) {
        fs::remove_all(current);
        // The first replacement needs a link whose target is missing, and the second writes its
        // target anew.
        fs::remove_all(folder() / "elsewhere");
        replace();
        try {
            store().load(folder());
            ADD_FAILURE() << "load followed an unsafe path";
        } catch (const SaveError& error) {
            EXPECT_EQ(error, SaveError(SaveError::Case::unsafePath));
        }
    }
}

TEST_P(SaveStoreBehaviour, ChainDecidesWhatIsStored)
{
    // A first save may only go into an empty folder.
    store().commit(folder(), 1, {});
    EXPECT_EQ(names(folder() / store().rom), (std::vector<std::string> { ".lock", store().current }));
    try {
        testsupport::TemporaryFolder other;
        // Save 2 names save 1's digest as its predecessor, but this folder holds no save, so the
        // chain does not match the disk.
        store().commit(other.path(), 2, {});
        ADD_FAILURE() << "a save made from a missing one was stored";
    } catch (const SaveError& error) {
        EXPECT_EQ(error, SaveError(SaveError::Case::staleDiskVersion));
    }
    // Committing what is already current writes nothing.
    const auto before = platform::durableFileCounters();
    store().commit(folder(), 1, {});
    EXPECT_EQ(platform::durableFileCounters().fileFlushes, before.fileFlushes);

    store().commit(folder(), 2, {});
    EXPECT_EQ(store().load(folder()), (Loaded { { store().digest(2), false } }));
    EXPECT_EQ(names(folder() / store().rom),
        (std::vector<std::string> { ".lock", store().current, store().previous }));
}

TEST_P(SaveStoreBehaviour, CommitFlushesEachFileAndTheFolderAfterEachRename)
{
    store().commit(folder(), 1, {});
    // The counters keep running, so only differences mean anything. Save 1 is committed beforehand
    // so that the measured commit has a backup to write as well.
    const auto before = platform::durableFileCounters();
    store().commit(folder(), 2, {});
    const auto after = platform::durableFileCounters();
    // The root once the lock is held, then "previous" and "current", each followed by its folder.
    EXPECT_EQ(after.fileFlushes - before.fileFlushes, 2u);
    EXPECT_EQ(after.folderFlushes - before.folderFlushes, 3u);
}

// Takes the place of fsync and sets errno as a real failure would, because the expected error
// carries that code.
int failingSync(int)
{
    errno = EIO;
    return -1;
}

TEST_P(SaveStoreBehaviour, FailedFlushIsReportedWithTheOperationsLabel)
{
    store().commit(folder(), 1, {});
    const bool battery = GetParam() == &batteryStore;
    struct Case {
        platform::FlushCalls calls;
        std::string label;
    };
    // Each case breaks one kind of flush and keeps the real fsync for the other, so the label
    // tells which of the two failed.
    const Case cases[] = {
        { { &failingSync, &::fsync }, battery ? "sync battery temporary" : "sync save temporary" },
        { { &::fsync, &failingSync }, battery ? "sync battery directory" : "sync save directory" },
    };
    for (const Case& flushCase : cases) {
        const auto original = platform::exchangeFlushCalls(flushCase.calls);
        try {
            store().commit(folder(), 2, {});
            ADD_FAILURE() << "a failed flush was reported as success";
        } catch (const SaveError& error) {
            EXPECT_EQ(error, SaveError::io(flushCase.label, EIO));
        }
        // The replaced calls apply outside this store object too, so they are put back before the
        // next case and later tests.
        platform::exchangeFlushCalls(original);
    }
}

TEST_P(SaveStoreBehaviour, AFirstSaveOnAFullDiskIsTheStoresError)
{
    const bool battery = GetParam() == &batteryStore;
    {
        // Lives only in this block, so the checks and the second commit below run with space
        // available again.
        testsupport::FullDisk full;
        try {
            store().commit(folder(), 1, {});
            ADD_FAILURE() << "a save was reported stored on a full disk";
        } catch (const SaveError& error) {
            EXPECT_EQ(error.errorCase(), SaveError::Case::io);
            EXPECT_EQ(
                error, SaveError::io(battery ? "open battery directory" : "open save directory", ENOSPC));
        }
    }
    // The failed commit must not leave even the ROM's folder behind, and the same save must then
    // go in as a first save.
    EXPECT_EQ(names(folder()), std::vector<std::string> {});
    store().commit(folder(), 1, {});
    EXPECT_EQ(store().load(folder()), (Loaded { { store().digest(1), false } }));
}

TEST_P(SaveStoreBehaviour, AWriteFirstRemovesTheStoresOwnStaleTemporaries)
{
    const bool battery = GetParam() == &batteryStore;
    const std::string own = battery ? ".battery-" : ".save-";
    const std::string otherStore = battery ? ".save-" : ".battery-";
    store().commit(folder(), 1, {});
    const fs::path romFolder = folder() / store().rom;
    // Another store's temporary and an unrelated file: neither carries this store's prefix, so
    // both must survive the cleanup.
    const std::vector<std::string> kept { otherStore + platform::randomUuid() + ".tmp", "notes.txt" };
    for (const std::string& name : kept)
        put(romFolder / name, Bytes(64, 1));
    for (int i = 0; i < 3; ++i)
        put(romFolder / (own + platform::randomUuid() + ".tmp"), Bytes(64, 2));

    // The first 2 are ".lock" and "current"; with 2 kept files and 3 stale ones the folder holds 7
    // names.
    EXPECT_EQ(names(romFolder).size(), 2u + kept.size() + 3u);
    store().commit(folder(), 2, {});
    std::vector<std::string> expected { ".lock", store().current, store().previous };
    expected.insert(expected.end(), kept.begin(), kept.end());
    // The place of the kept temporary depends on the store: ".battery-" sorts before ".lock" and
    // ".save-" after it.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names(romFolder), expected);
}

TEST_P(SaveStoreBehaviour, OperationsWaitForTheFolderLock)
{
    // Creates the ROM's folder and its lock file, so that the test can take the same lock below.
    store().load(folder());
    std::atomic<bool> committed = false;
    std::thread writer;
    {
        const fs::path lockFile = folder() / store().rom / ".lock";
        platform::ExclusiveFileLock held(lockFile);
        writer = std::thread([&] {
            store().commit(folder(), 1, {});
            committed = true;
        });
        // Without first seeing the writer wait, the next check could pass merely because the
        // thread had not started. A failed EXPECT carries on, so the thread is still joined.
        EXPECT_TRUE(testsupport::waitUntil([&] { return testsupport::someoneWaitsForLock(lockFile); }))
            << "the commit never waited for the lock";
        EXPECT_FALSE(committed);
    }
    // The join has to come after the block, whose end gives up the lock; inside it the writer
    // could never finish.
    writer.join();
    EXPECT_TRUE(committed);
}

// What a relative root points to changes with the working directory. It is refused with the same
// error as a link or folder in place of a save.
TEST_P(SaveStoreBehaviour, RelativeRootIsUnsafe)
{
    try {
        store().load("relative/Saves");
        ADD_FAILURE() << "a relative root was used";
    } catch (const SaveError& error) {
        EXPECT_EQ(error, SaveError(SaveError::Case::unsafePath));
    }
}

INSTANTIATE_TEST_SUITE_P(Stores, SaveStoreBehaviour, testing::Values(&localStore, &batteryStore),
    [](const auto& info) { return std::string(info.param->name); });

} // namespace
