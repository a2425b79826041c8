/*
 * Checks how a device judges the battery save it finds against the service's head, its own upload
 * journal and the save it last played online from. The fixture builds a chain of four revisions on
 * the service, with the second journaled as this device's upload. Two tables then ask whether the
 * save is one the service does not hold, and whether such a save may be sent or why it is set
 * aside. The last test covers the store that remembers the last played save across instances.
 */
#include "SaveCoordinatorFixture.hpp"

#include "PrylRuntime/tests/SaveFixtures.hpp"
#include "PrylRuntime/tests/profile/TestCartridgeProfile.hpp"

#include "PrylSaveCoordinator/AdmittedSaves.hpp"
#include "PrylSaveCoordinator/UnheldDeviceSave.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace savecoordinatortests {
namespace {

using namespace prylsavecoordinator;
using pryltrade::ServiceSaveReply;

// The player's story on the service, with the direct-save test cartridge: the enrolled save (counter 1),
// this device's upload of save 2, then saves 3 and 4 of another device, each on the one before.
class UnheldDeviceSaveTest : public SaveCoordinatorTest {
protected:
    std::string cartridgeROM() const override { return testprofile::romSHA1(); }
    std::vector<std::uint8_t> image(std::uint32_t counter) const override { return imageInSlot(counter, 0); }
    // The counter says how new a save is, the slot where it lies. Two saves with the same counter
    // in different slots differ in their bytes, which gives a save as new as a revision of the
    // service without being that revision.
    static std::vector<std::uint8_t> imageInSlot(std::uint32_t counter, int slot)
    {
        return savefixtures::gameSave(testprofile::saveProfile(), counter, 0x1234'5678, slot);
    }

    void SetUp() override
    {
        SaveCoordinatorTest::SetUp();
        const pryltrade::ServiceSaveIntent second = upload(enrolled, 2);
        // The journal takes the upload before the service does, and the token from this step is
        // needed to record the acceptance.
        const OrdinarySaveSnapshot prepared = journal->prepare(second, owner, std::nullopt);
        heads.push_back(enrolled);
        heads.push_back(reply<ServiceSaveReply::Accepted>(second.uploadAction(sessionID)).receipt);
        uploaded = journal->recordAccepted(heads.back(), owner, prepared.token);
        // These two go to the service without passing through the journal, so for this device they
        // are another device's saves. Each is made on the head before it, which keeps the chain
        // unbroken.
        for (std::uint32_t counter : { 3u, 4u })
            heads.push_back(
                reply<ServiceSaveReply::Accepted>(upload(heads.back(), counter).uploadAction(sessionID))
                    .receipt);
    }

    // The service's revision whose save counter is `counter`.
    const pryltrade::ServiceSaveReceipt& revision(std::uint32_t counter) const
    {
        // Counter 1 is at index 0. A counter of 0 wraps around and one above 4 lies past the end,
        // and at() throws for both.
        return heads.at(counter - 1);
    }

    std::vector<pryltrade::ServiceSaveReceipt> heads;
    std::optional<OrdinarySaveSnapshot> uploaded;
};

// A save counts as held if it is the head, the head's base, a journaled upload or the save last
// played from. With head 4, save 1 matches none of these unless the device remembers it, so the
// same battery gives false in one row and true in the next.
TEST_F(UnheldDeviceSaveTest, OnlyASaveTheServiceNeverHeldIsSetAside)
{
    // What the journal holds for the row. The pending upload has the row's own battery as its save
    // and has not been accepted.
    enum class Journaled { nothing, uploadOfSave2, pendingUploadOfTheBattery };
    struct Case {
        const char* name;
        std::vector<std::uint8_t> battery;
        std::uint32_t head;
        Journaled journaled;
        // The counter of the revision last played online from, turned into that revision's digest
        // below. Empty where the device remembers none.
        std::optional<std::uint32_t> admitted;
        bool setAside;
    };
    const std::vector<Case> cases {
        { "the service's head itself", image(3), 3, Journaled::nothing, std::nullopt, false },
        { "the save the head was made on", image(2), 3, Journaled::nothing, std::nullopt, false },
        { "an older save the device uploaded", image(2), 4, Journaled::uploadOfSave2, std::nullopt, false },
        { "an older save the device last played online from", image(1), 4, Journaled::nothing, 1, false },
        { "an older save the device holds no word of", image(1), 4, Journaled::nothing, std::nullopt, true },
        { "a save never journaled, made on the device's upload", imageInSlot(3, 1), 4,
            Journaled::uploadOfSave2, 2, true },
        { "a save never journaled, on the head's base", imageInSlot(3, 1), 3, Journaled::uploadOfSave2, 2,
            true },
        { "an upload journaled and never applied", image(5), 4, Journaled::pendingUploadOfTheBattery, 2,
            false },
        { "a battery that is no save of the game", std::vector<std::uint8_t>(image(1).size(), 0xFF), 4,
            Journaled::nothing, std::nullopt, false },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        KnownServiceSaves known { revision(row.head), std::nullopt, std::nullopt };
        if (row.journaled == Journaled::uploadOfSave2)
            known.journaled = uploaded;
        if (row.journaled == Journaled::pendingUploadOfTheBattery) {
            // Starts from the real upload so that the rest of the snapshot stays valid, then
            // replaces the intent and drops the receipt. What is left is an upload without an
            // answer.
            OrdinarySaveSnapshot pending = *uploaded;
            pending.intent = pryltrade::ServiceSaveIntent(revision(2), operationID(7), row.battery,
                pryltrade::ServiceSaveProvenance::make(selection.token, selection.generation, 600,
                    QUuid::createUuid(), std::string(64, 'd'), 5));
            pending.acceptedReceipt.reset();
            known.journaled = pending;
        }
        if (row.admitted)
            known.admitted = revision(*row.admitted).digest;
        EXPECT_EQ(unheldByService(known, rom, row.battery), row.setAside);
    }
}

// A save the service does not hold is sent only where it is the head's trainer's, newer than every save of
// it the device knows, and the head is still the device's: the save it last played online from, its own
// upload the service applied though its answer was lost, or the base of its upload the service never applied.
// Any other is set aside for what it is.
TEST_F(UnheldDeviceSaveTest, OnlyTheTrainersNewerSaveOnTheDevicesHeadIsSentAndAnyOtherIsSetAsideForWhatItIs)
{
    using Reason = SetAsideReason;
    // The device's upload the service never applied: on the revision with the counter `base`, of a save with
    // `counter`.
    struct Unapplied {
        std::uint32_t base;
        std::uint32_t counter;
    };
    struct Case {
        const char* name;
        std::vector<std::uint8_t> battery;
        std::uint32_t head;
        std::optional<std::uint32_t> admitted;
        std::optional<Unapplied> unapplied;
        // Empty means that the save is sent.
        std::optional<Reason> setAside;
    };
    // The save is measured against the device's pending upload as well as the head. With head 4
    // and a pending save 5 made on it, a save with counter 6 is sent, while another one with
    // counter 5 is `older` although it is newer than the head. The last row is older than the
    // head, and the head has moved on too, yet the reason given is the other trainer.
    const std::vector<Case> cases {
        { "made on the head the device last played from", imageInSlot(5, 1), 4, 4, std::nullopt,
            std::nullopt },
        { "several saves on the head the device last played from", imageInSlot(7, 1), 4, 4, std::nullopt,
            std::nullopt },
        { "made on the device's upload the service applied, its answer lost", imageInSlot(3, 1), 2, 1,
            std::nullopt, std::nullopt },
        { "made on the device's upload the service never applied", imageInSlot(6, 0), 4, 4,
            Unapplied { 4, 5 }, std::nullopt },
        { "no newer than the device's upload the service never applied", imageInSlot(5, 1), 4, 4,
            Unapplied { 4, 5 }, Reason::older },
        { "an older save of the head's trainer", imageInSlot(3, 1), 4, 4, std::nullopt, Reason::older },
        { "a save of the head's trainer with the head's counter", imageInSlot(4, 1), 4, 4, std::nullopt,
            Reason::older },
        { "made on a save another device's overtook", imageInSlot(4, 1), 4, 3, std::nullopt,
            Reason::overtaken },
        { "the device holds no word of a save it played from", imageInSlot(5, 1), 4, std::nullopt,
            std::nullopt, Reason::overtaken },
        { "made after the device's upload another device's overtook", imageInSlot(6, 1), 4, 3,
            Unapplied { 3, 5 }, Reason::overtaken },
        { "another trainer's save", savefixtures::gameSave(testprofile::saveProfile(), 5, 0x0BAD'F00D), 4, 4,
            std::nullopt, Reason::anotherTrainer },
        { "another trainer's older save where another device saved",
            savefixtures::gameSave(testprofile::saveProfile(), 2, 0x0BAD'F00D), 4, 3, std::nullopt,
            Reason::anotherTrainer },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        // The accepted upload of save 2 is in the journal unless the row names an unapplied one,
        // which then takes its place.
        KnownServiceSaves known { revision(row.head), uploaded, std::nullopt };
        if (row.admitted)
            known.admitted = revision(*row.admitted).digest;
        if (row.unapplied) {
            OrdinarySaveSnapshot kept = *uploaded;
            // The base may be an earlier revision than the head. With base 3 and head 4 another
            // device has saved in between, so a save made after this upload is overtaken.
            kept.intent = pryltrade::ServiceSaveIntent(revision(row.unapplied->base), operationID(8),
                image(row.unapplied->counter),
                pryltrade::ServiceSaveProvenance::make(selection.token, selection.generation, 600,
                    QUuid::createUuid(), std::string(64, 'd'), row.unapplied->counter));
            // Without a receipt the upload counts as unanswered. The copied one would belong to
            // save 2.
            kept.acceptedReceipt.reset();
            known.journaled = kept;
        }
        EXPECT_EQ(reasonToSetAside(known, rom, row.battery), row.setAside);
    }
}

// What the device remembers of the save it played online from, per game, across processes.
TEST_F(UnheldDeviceSaveTest, TheSaveLastPlayedOnlineFromIsRememberedPerGame)
{
    // Each step below makes a new AdmittedSaves over this folder, so what is recalled has to come
    // from disk and not from memory.
    const std::filesystem::path remembered = folder.path() / "AdmittedSaves";
    const std::string otherROM(40, 'a');
    // Nothing has been remembered yet, and that gives an empty result and no error.
    EXPECT_EQ(AdmittedSaves(remembered).recalled(rom), std::nullopt);
    AdmittedSaves(remembered).remember(rom, revision(3).digest);
    AdmittedSaves(remembered).remember(otherROM, revision(2).digest);
    EXPECT_EQ(AdmittedSaves(remembered).recalled(rom), revision(3).digest);
    EXPECT_EQ(AdmittedSaves(remembered).recalled(otherROM), revision(2).digest);
    // A second save of the same game replaces the first.
    AdmittedSaves(remembered).remember(rom, revision(4).digest);
    EXPECT_EQ(AdmittedSaves(remembered).recalled(rom), revision(4).digest);

    // A name from elsewhere never reaches the path, and a file that holds no digest recalls nothing.
    EXPECT_THROW(
        AdmittedSaves(remembered).remember("../" + otherROM, revision(4).digest), std::invalid_argument);
    EXPECT_THROW(AdmittedSaves(remembered).remember(rom, "not a digest"), std::invalid_argument);
    // The text is as long as a digest, but Z is no hexadecimal digit, so the length alone is not
    // enough. The temporary stream closes at the end of the statement, so the text is on disk
    // before it is read back.
    std::ofstream(remembered / (otherROM + ".digest")) << std::string(64, 'Z');
    EXPECT_EQ(AdmittedSaves(remembered).recalled(otherROM), std::nullopt);
}

} // namespace
} // namespace savecoordinatortests
