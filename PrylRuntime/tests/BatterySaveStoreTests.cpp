/*
 * Runs BatterySaveStore against temporary folders and reads the resulting files back through
 * BatteryEnvelope. The store keeps current.battery and previous.battery in a folder named after
 * the ROM identity. A commit names the digest of the image it replaces, which lets the store
 * detect a stale writer and keep the replaced image as the backup that load falls back to.
 */
#include "PrylRuntime/saves/BatterySaveStore.hpp"
#include "PrylRuntime/saves/SaveError.hpp"

#include "StoreFixtures.hpp"

#include <gtest/gtest.h>

namespace {

using namespace prylruntime;
using namespace savefixtures;
using namespace storefixtures;

class BatterySaveStoreTest : public testsupport::TemporaryFolderTest {
protected:
    fs::path file(const char* name) const { return folder() / romA / name; }
};

TEST_F(BatterySaveStoreTest, BadIdentityCreatesNothing)
{
    std::string upper = romA;
    std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
    try {
        BatterySaveStore(folder()).load(upper);
        ADD_FAILURE();
    } catch (const SaveError& error) {
        EXPECT_EQ(error, SaveError(SaveError::Case::invalidLayout));
    }
    // The identity has to be checked before a folder is made from it, so a refused load leaves no
    // trace on disk.
    EXPECT_TRUE(fs::is_empty(folder()));
}

TEST_F(BatterySaveStoreTest, UnusableCurrentFallsBackToPreviousUnchanged)
{
    // Three ways for the current file to be unusable: a flipped payload byte, an intact envelope
    // belonging to another ROM, and a file one byte shorter than the header.
    const std::vector<std::function<Bytes(const BatterySaveImage&)>> unusable {
        [](const BatterySaveImage& image) {
            Bytes file = BatteryEnvelope::encode(image);
            file[500] ^= 1;
            return file;
        },
        [](const BatterySaveImage& image) {
            return BatteryEnvelope::encode(BatterySaveImage(romB, image.bytes(), image.rtc()));
        },
        [](const BatterySaveImage& image) {
            Bytes file = BatteryEnvelope::encode(image);
            file.resize(119);
            return file;
        },
    };
    for (const auto& damage : unusable) {
        testsupport::TemporaryFolder root;
        BatterySaveStore store(root.path());
        store.commit({ battery(1), 0, 0, std::nullopt });
        // Naming the first image's digest lets this commit replace it, which leaves battery(1) as
        // the backup to recover.
        store.commit({ battery(2), 0, 0, battery(1).digest() });
        const fs::path current = root.path() / romA / "current.battery";
        put(current, damage(battery(2)));
        const Bytes damaged = contents(current);

        const auto loaded = store.load(romA);
        ASSERT_TRUE(loaded.has_value());
        EXPECT_EQ(loaded->image, battery(1));
        EXPECT_TRUE(loaded->recoveredBackup);
        // Loading only reads: the damaged file keeps its bytes until the next commit replaces it.
        EXPECT_EQ(contents(current), damaged);

        store.commit({ battery(1), 0, 0, std::nullopt });
        EXPECT_EQ(BatteryEnvelope::decode(contents(current), romA), battery(1));
    }
}

TEST_F(BatterySaveStoreTest, ReplacedImageBecomesTheBackup)
{
    BatterySaveStore store(folder());
    const CartridgeRTCState clock(30, 1);
    store.commit({ battery(1, clock), 0, 0, std::nullopt });
    // The previous digest has to be taken from the image with its clock, since the clock is part
    // of the digest.
    const LoadedBatterySave stored = store.commit({ battery(2, clock), 4, 9, battery(1, clock).digest() });
    EXPECT_EQ(stored.image, battery(2, clock));
    EXPECT_FALSE(stored.recoveredBackup);
    EXPECT_EQ(BatteryEnvelope::decode(contents(file("previous.battery")), romA), battery(1, clock));
    EXPECT_EQ(BatteryEnvelope::decode(contents(file("current.battery")), romA), battery(2, clock));

    // A first save into a folder that already holds another image is stale.
    try {
        store.commit({ battery(3), 0, 0, std::nullopt });
        ADD_FAILURE();
    } catch (const SaveError& error) {
        EXPECT_EQ(error, SaveError(SaveError::Case::staleDiskVersion));
    }
}

TEST_F(BatterySaveStoreTest, MigratesAValidatedGameSaveAsAClocklessBattery)
{
    const GameSaveProfile& emerald = GameSaveProfile::emerald();
    const ValidatedSaveImage image = emerald.validate(gameSave(emerald, 3, 7));
    BatterySaveStore store(folder());
    const LoadedBatterySave migrated = store.migrateLegacy(image);
    EXPECT_EQ(migrated.image, BatterySaveImage(emerald.romSHA1(), image.bytes, std::nullopt));
    const Bytes file = contents(folder() / emerald.romSHA1() / "current.battery");
    // Without a clock the envelope is version 1 and has no clock block, hence 120 header bytes
    // before the payload.
    EXPECT_EQ(file[8], 1);
    EXPECT_EQ(file.size(), 120u + 131'072u);
    // Migrating the same image again is accepted, so the step can be repeated; a different image
    // for the same game is stale, as shown below.
    EXPECT_NO_THROW(store.migrateLegacy(image));

    // Only the identity is changed here, so the bytes are still a valid save but are claimed for a
    // game they do not belong to.
    ValidatedSaveImage foreign = image;
    foreign.romSHA1 = romA;
    try {
        store.migrateLegacy(foreign);
        ADD_FAILURE();
    } catch (const SaveError& error) {
        EXPECT_EQ(error, SaveError(SaveError::Case::wrongGame));
    }
    ValidatedSaveImage other = emerald.validate(gameSave(emerald, 4, 7));
    try {
        store.migrateLegacy(other);
        ADD_FAILURE();
    } catch (const SaveError& error) {
        EXPECT_EQ(error, SaveError(SaveError::Case::staleDiskVersion));
    }
}

} // namespace
