/*
 * Checks how the record of a campaign replacement is named, encoded, stored, read back and
 * archived as a JSON file under a temporary folder. The fixture builds one valid record in two
 * steps, started() and then imaged(), and the tests either store it with persistReplacement or put
 * altered text on disk with writeRaw to reach the checks made on reading. Reads find the live file
 * from selection and account, while writes and archiving are given its path by live(). The kill
 * tests fork a child that dies at a chosen stage of a write, then look at what a new reader finds.
 */
#include "Platform/Digest.hpp"
#include "PrylRuntime/tests/SaveFixtures.hpp"
#include "PrylRuntime/tests/profile/TestCartridgeProfile.hpp"
#include "PrylSaveCoordinator/hub/CampaignReplacementFiles.hpp"
#include "PrylTrade/ledger/ServiceSaveIntent.hpp"
#include "tests/support/TemporaryFolder.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <csignal>
#include <fstream>
#include <functional>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace campaignfilestests {
namespace {

using prylsavecoordinator::CampaignReplacement;
using prylsavecoordinator::SaveReconciliationError;
using Bytes = std::vector<std::uint8_t>;

constexpr std::uint32_t previousTrainer = 0x11223344;
constexpr std::uint32_t newTrainer = 0x2a5c71e3;
// The four bytes of newTrainer, lowest first: 0x2a5c71e3 gives e3 71 5c 2a. Change both together,
// because a record whose image belongs to another trainer than its lineage is refused. In the same
// way previousTrainer 0x11223344 appears as "44332211" in base().
constexpr const char* newLineage = "e3715c2a";

// A replacement of the test cartridge's campaign of "player-1": its previous head was a save of another
// trainer, its new game is `newTrainer`'s.
class CampaignReplacementFilesTest : public testing::Test {
protected:
    Bytes previousImage() const
    {
        return savefixtures::gameSave(testprofile::saveProfile(), 4, previousTrainer);
    }
    Bytes newImage() const { return savefixtures::gameSave(testprofile::saveProfile(), 1, newTrainer); }

    pryltrade::ServiceSaveReceipt base() const
    {
        // The receipt carries this image's digest, and the 4 after the digest repeats the one
        // previousImage() passes to gameSave. If they drift apart, the receipt no longer describes
        // the previous image and imaged() stops being a valid record.
        const Bytes previous = previousImage();
        return { { "account-1", account.playerID, selection.romSHA1, std::string(32, 'a'), "44332211" }, 3,
            platform::sha256Hex(previous), 4, std::string(32, 'b'),
            pryltrade::ServiceSavePurpose::onlineCheckpoint, std::nullopt, 2, std::string(64, 'c') };
    }

    // The earliest valid stage: identity, base receipt, operation and lineage are set, and the
    // last three fields are empty. The operation is 32 characters long; one of 31 is refused on
    // reading.
    CampaignReplacement started() const
    {
        return { prylsavecoordinator::NewCampaignIdentity::of(selection, account),
            pryltrade::ServiceSaveReceiptPersistence::encode(base()), std::string(32, '7'), newLineage, {},
            {}, {} };
    }

    CampaignReplacement imaged() const
    {
        // Both images are filled in together, since a record with an image but no previous image
        // is refused.
        CampaignReplacement record = started();
        record.previousImage = previousImage();
        record.image = newImage();
        return record;
    }

    std::filesystem::path live() const { return files.replacementFile(selection, account).second; }

    // Goes around persistReplacement, so a test can store text that is oversized, inconsistent or
    // undecodable. The folder has to be made here because working out a file's name creates
    // nothing.
    void writeRaw(const std::filesystem::path& file, const std::string& text)
    {
        std::filesystem::create_directories(file.parent_path());
        // The stream is a temporary, so it is flushed and closed at the end of this statement and
        // the file is complete before the test reads it.
        std::ofstream(file, std::ios::binary) << text;
    }

    // Gives the error case of a refused read, or nothing when the read returned, whether or not it
    // found a record. Exceptions of other types pass through and fail the calling test.
    std::optional<SaveReconciliationError::Case> readFailure() const
    {
        try {
            files.readReplacement(selection, account);
        } catch (const SaveReconciliationError& error) {
            return error.errorCase();
        }
        return std::nullopt;
    }

    // Must stay above `files`, which is initialized from its path; members are initialized in the
    // order of their declaration.
    testsupport::TemporaryFolder folder;
    prylsavecoordinator::CampaignReplacementFiles files { folder.path() };
    // The UUID is new for each test, yet the file name does not depend on it: the name is a digest
    // over origin, path prefix, player and ROM alone.
    prylsavecoordinator::SaveReconciliationSelection selection { QUuid::createUuid(), testprofile::romSHA1(),
        5 };
    prylsavecoordinator::SaveReconciliationAccount account
        = prylsavecoordinator::SaveReconciliationAccount::make(
            9, "player-1", "https://saves.example.com", "/v1");
};

TEST_F(CampaignReplacementFilesTest, IdentityHashesItsCanonicalFormWithEscapedSlashes)
{
    const prylsavecoordinator::NewCampaignIdentity identity { "p", "https://a.example", "/v1", "rom" };
    // The keys are in alphabetical order and each slash is escaped. The digest is taken over
    // exactly these bytes and becomes the file name, so a change of spacing, order or escaping
    // would make existing records impossible to find.
    const std::string canonical
        = R"({"origin":"https:\/\/a.example","pathPrefix":"\/v1","player":"p","rom":"rom"})";
    EXPECT_EQ(identity.canonical(), canonical);
    EXPECT_EQ(identity.digest(), platform::sha256Hex(std::string_view(canonical)));
    const auto [named, file] = files.replacementFile(selection, account);
    EXPECT_EQ(file, folder.path() / "Tellurim" / "CampaignReplacements" / (named.digest() + ".json"));
    EXPECT_FALSE(std::filesystem::exists(file.parent_path())) << "naming creates nothing";
}

TEST_F(CampaignReplacementFilesTest, AccountsDifferingOnlyInPathPrefixHaveTheirOwnRecords)
{
    // Origin, player and ROM are the same and only "/v1" becomes "/v2", which must be enough to
    // change the digest and with it the file name.
    const auto other
        = prylsavecoordinator::SaveReconciliationAccount::make(9, "player-1", account.origin, "/v2");
    EXPECT_NE(live(), files.replacementFile(selection, other).second);
}

TEST_F(CampaignReplacementFilesTest, RecordsReadBackAsWrittenAtEachStage)
{
    EXPECT_FALSE(files.readReplacement(selection, account)) << "no live record yet";
    // Stage 0 stores started(), stage 1 adds the two images and stage 2 adds a receipt. Each write
    // replaces the record of the stage before it under the same name.
    CampaignReplacement record = started();
    for (int stage = 0; stage < 3; ++stage) {
        if (stage == 1)
            record = imaged();
        if (stage == 2)
            record.receipt = pryltrade::ServiceSaveReceiptPersistence::encode(base());
        files.persistReplacement(record, live());
        EXPECT_EQ(files.readReplacement(selection, account), record) << "stage " << stage;
    }
    EXPECT_EQ(std::filesystem::directory_iterator(live().parent_path())->path(), live())
        << "no temporary file is left";
}

TEST_F(CampaignReplacementFilesTest, JsonFormLeavesEmptyFieldsOutAndSortsKeys)
{
    const std::string text = started().encoded();
    EXPECT_EQ(text.find("image"), std::string::npos);
    EXPECT_EQ(text.find("receipt"), std::string::npos);
    EXPECT_LT(text.find("\"base\""), text.find("\"identity\""));
    EXPECT_LT(text.find("\"lineage\""), text.find("\"operation\""));
    EXPECT_EQ(text.find(' '), std::string::npos);
    // Fields left out of the text must come back empty, or a record at its first stage would not
    // equal itself after a round trip.
    EXPECT_EQ(CampaignReplacement::decode(text), started());
}

TEST_F(CampaignReplacementFilesTest, RecordsLargerThanTheLimitAreRefusedBothWays)
{
    // Unknown keys are ignored, so padding sets a record file's size exactly.
    const std::string text = imaged().encoded();
    // Puts a "pad" key in front of the record's own keys. The prefix, the closing quote with its
    // comma (2) and the text without its opening brace (text.size() - 1) are subtracted from
    // `size`, and the rest is filled with x, so the result has exactly `size` bytes.
    const auto padded = [&](std::size_t size) {
        const std::string prefix = R"({"pad":")";
        return prefix + std::string(size - prefix.size() - 2 - (text.size() - 1), 'x') + "\","
            + text.substr(1);
    };
    // The limit is inclusive: a file of largestFile bytes is read, and one byte more is refused.
    writeRaw(live(), padded(CampaignReplacement::largestFile));
    ASSERT_EQ(std::filesystem::file_size(live()), CampaignReplacement::largestFile);
    EXPECT_EQ(files.readReplacement(selection, account), imaged());
    writeRaw(live(), padded(CampaignReplacement::largestFile + 1));
    EXPECT_EQ(readFailure(), SaveReconciliationError::Case::localRecoveryRequired);

    CampaignReplacement huge = imaged();
    // The receipt alone is given as many bytes as a whole file may have, so the record cannot fit
    // with its other fields added.
    huge.receipt.assign(CampaignReplacement::largestFile, 1);
    // A name of its own is needed because the live file already exists from the reads above and
    // would spoil the final check.
    const std::filesystem::path other = live().parent_path() / "other.json";
    try {
        files.persistReplacement(huge, other);
        ADD_FAILURE() << "an oversized record was written";
    } catch (const SaveReconciliationError& error) {
        EXPECT_EQ(error.errorCase(), SaveReconciliationError::Case::localRecoveryRequired);
    }
    EXPECT_FALSE(std::filesystem::exists(other));
}

// A change that makes a record inconsistent with its name, account, cartridge or itself.
struct Inconsistency {
    const char* what;
    // Applied to a fresh imaged(), so one row's change never reaches the next.
    std::function<void(CampaignReplacement&)> change;
};

TEST_F(CampaignReplacementFilesTest, InconsistentRecordsNeedLocalRecovery)
{
    // Most rows break a single rule. The lineage must be eight lower-case hex digits, differ from
    // the base's and match the image's trainer: "01020304" is well formed but is refused because
    // the image is newTrainer's.
    const std::vector<Inconsistency> table {
        { "upper-case lineage", [](CampaignReplacement& r) { r.lineage = "E3715C2A"; } },
        { "nine-character lineage", [](CampaignReplacement& r) { r.lineage = "e3715c2a0"; } },
        { "the base's own lineage", [](CampaignReplacement& r) { r.lineage = "44332211"; } },
        { "short operation", [](CampaignReplacement& r) { r.operation = std::string(31, '7'); } },
        { "image without the previous image", [](CampaignReplacement& r) { r.previousImage.clear(); } },
        { "previous image of another head",
            [](CampaignReplacement& r) {
                // Passing 5 instead of 4 gives a save whose digest is not the one in the base
                // receipt.
                r.previousImage = savefixtures::gameSave(testprofile::saveProfile(), 5, previousTrainer);
            } },
        { "another player's identity", [](CampaignReplacement& r) { r.identity.player = "player-2"; } },
        { "image of another trainer than the lineage",
            [](CampaignReplacement& r) { r.lineage = "01020304"; } },
    };
    for (const Inconsistency& row : table) {
        CampaignReplacement record = imaged();
        row.change(record);
        // Written raw so that the refusal under test is the one made on reading, not one made on
        // writing.
        writeRaw(live(), record.encoded());
        EXPECT_EQ(readFailure(), SaveReconciliationError::Case::localRecoveryRequired) << row.what;
        EXPECT_TRUE(std::filesystem::exists(live())) << "the file stays: " << row.what;
    }
}

TEST_F(CampaignReplacementFilesTest, UndecodableRecordsFailWithTheDecodersError)
{
    // The text is well-formed JSON, so it is the values that fail to decode. That error reaches
    // the caller as the JSON library's own type and is not turned into a SaveReconciliationError.
    writeRaw(live(), R"({"base":"!!","identity":{},"lineage":"e3715c2a","operation":"x"})");
    EXPECT_THROW(files.readReplacement(selection, account), nlohmann::json::exception);
}

TEST_F(CampaignReplacementFilesTest, ArchivingMovesTheLiveRecordIntoHistoryOnce)
{
    const CampaignReplacement record = imaged();
    files.persistReplacement(record, live());
    // The archive is named after the operation, so archiving the same record again leads to the
    // same file.
    const std::filesystem::path archive = live().parent_path() / "History" / (record.operation + ".json");

    // An archive left by an interrupted call is kept as it is; only the removal is finished.
    files.persistReplacement(record, archive);
    const auto written = std::filesystem::last_write_time(archive);
    files.archiveReplacement(record, live());
    EXPECT_FALSE(std::filesystem::exists(live()));
    // An unchanged write time shows that the matching archive was not written a second time.
    EXPECT_EQ(std::filesystem::last_write_time(archive), written);

    EXPECT_THROW(files.archiveReplacement(record, live()), std::filesystem::filesystem_error)
        << "the live file is already gone";
}

TEST_F(CampaignReplacementFilesTest, ADifferentArchiveStopsTheArchiveAndKeepsTheLiveRecord)
{
    const CampaignReplacement record = imaged();
    files.persistReplacement(record, live());
    CampaignReplacement other = record;
    // Only the receipt differs. The operation is the same, so both records claim the same archive
    // name.
    other.receipt = pryltrade::ServiceSaveReceiptPersistence::encode(base());
    files.persistReplacement(other, live().parent_path() / "History" / (record.operation + ".json"));
    try {
        files.archiveReplacement(record, live());
        ADD_FAILURE() << "archived over a different record";
    } catch (const SaveReconciliationError& error) {
        EXPECT_EQ(error.errorCase(), SaveReconciliationError::Case::localRecoveryRequired);
    }
    // The live record may go only once an equal archive exists; otherwise this refusal would lose
    // it.
    EXPECT_EQ(files.readReplacement(selection, account), record);
}

// A child process killed at one stage of writing one file: the live record or its archive.
struct RecordKill {
    const char* name;
    bool archiving;
    // The stage at which the child dies: temporaryClosed comes before the rename, replaced after
    // it.
    platform::DurableStage stage;
    // What a fresh process then finds under the live record's name.
    bool newRecord;
};

// In a child process: takes the live record `started()` on to `imaged()`, or archives `imaged()`, and dies
// by SIGKILL when the write of `killed` reaches `kill.stage`.
class CampaignRecordKillTest : public CampaignReplacementFilesTest {
protected:
    pid_t writer(const RecordKill& kill, const std::filesystem::path& killed)
    {
        const pid_t child = ::fork();
        // Returns in the parent with the child's id, or with -1 when the fork failed; the caller
        // treats both 0 and below as failure.
        if (child != 0)
            return child;
        const prylsavecoordinator::CampaignReplacementFiles dying(
            folder.path(), [&](platform::DurableStage stage, const std::filesystem::path& target) {
                // The target is compared as well as the stage, so that only the write of the
                // chosen file ends the process. SIGKILL cannot be caught, so no destructor or
                // handler tidies up after it.
                if (stage == kill.stage && target == killed)
                    std::raise(SIGKILL);
            });
        if (kill.archiving)
            dying.archiveReplacement(imaged(), live());
        else
            dying.persistReplacement(imaged(), live());
        ::_exit(0);
    }

    // Runs the child to its death; false when it finished or hung instead.
    bool killedWhileWriting(const RecordKill& kill, const std::filesystem::path& killed)
    {
        // Polls instead of blocking, so a child that hangs cannot hang the test. After the
        // deadline the child is killed and waited for, which leaves no zombie behind.
        const pid_t child = writer(kill, killed);
        if (child <= 0)
            return false;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        int status = 0;
        while (::waitpid(child, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                ::kill(child, SIGKILL);
                ::waitpid(child, &status, 0);
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // A child that reached _exit(0) counts as false, which means the chosen stage was never
        // hit.
        return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    }
};

TEST_F(CampaignRecordKillTest, AKilledWriteLeavesTheOldOrTheNewRecordWhole)
{
    using Stage = platform::DurableStage;
    // Before the rename the live name still holds started(), after it imaged(). Both archive rows
    // expect imaged(), because the live record is removed only after the archive is in place.
    const std::vector<RecordKill> kills {
        { "the new record written, not renamed", false, Stage::temporaryClosed, false },
        { "the new record renamed, its folder not flushed", false, Stage::replaced, true },
        { "the archive written, not renamed", true, Stage::temporaryClosed, true },
        { "the archive renamed, the live record not removed", true, Stage::replaced, true },
    };
    for (const RecordKill& kill : kills) {
        SCOPED_TRACE(kill.name);
        // Removes the archive and live record of the row before, since every row uses the same
        // names.
        std::filesystem::remove_all(folder.path() / "Tellurim");
        files.persistReplacement(kill.archiving ? imaged() : started(), live());
        const std::filesystem::path archive
            = live().parent_path() / "History" / (imaged().operation + ".json");
        ASSERT_TRUE(killedWhileWriting(kill, kill.archiving ? archive : live()));

        // Built without a stage hook, as a process started after the crash would do it, so nothing
        // is carried over in memory.
        const prylsavecoordinator::CampaignReplacementFiles fresh(folder.path());
        const std::optional<CampaignReplacement> found = fresh.readReplacement(selection, account);
        ASSERT_TRUE(found) << "the live record is never lost before its archive is whole";
        EXPECT_EQ(*found, kill.newRecord ? imaged() : started());
        if (kill.archiving) {
            // Archiving again finishes what the killed process began.
            fresh.archiveReplacement(*found, live());
            EXPECT_FALSE(fresh.readReplacement(selection, account));
            EXPECT_TRUE(std::filesystem::exists(archive));
        }
    }
}

} // namespace
} // namespace campaignfilestests
