/*
 * Drives the save hub through the first save of a campaign the service does not hold yet, from an
 * empty device to an enrolled head. A waiting campaign keeps a marker file, and a first save being
 * sent keeps an upload record beside it; both are named by the identity's digest, and both go once
 * the service holds the campaign. The tests start an attempt through prepareNewCampaign or
 * uploadFirstSave, then compare three places that must agree: the hub's answer, the files on disk
 * and the fake service's head revision.
 */
#include "SaveHubCampaignFixture.hpp"

#include "Platform/Digest.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

namespace savehubtests {
namespace {

using prylsavecoordinator::SaveReconciliationError;

constexpr const char* freshGame = "New game · your first save will sync automatically";
constexpr const char* sendingFirstSave = "Saved on this computer · synchronizing first save…";

// A character whose campaign on the cartridge the service does not hold yet.
class NewCampaignTest : public SaveHubCampaignTest {
protected:
    void SetUp() override
    {
        // Cleared before the base set-up runs, because that set-up has to find the campaign not
        // enrolled.
        enrolled = false;
        SaveHubCampaignTest::SetUp();
    }

    std::filesystem::path newCampaigns() const { return support.path() / "Tellurim" / "NewCampaigns"; }
    prylsavecoordinator::NewCampaignIdentity identity() const
    {
        return prylsavecoordinator::NewCampaignIdentity::of(game, player);
    }
    // Both file names come from the identity's digest, so the game and player alone decide which
    // files an attempt looks at. The same identity finds its files again at a later start.
    std::filesystem::path marker() const { return newCampaigns() / (identity().digest() + ".json"); }
    std::filesystem::path upload() const { return newCampaigns() / (identity().digest() + ".upload.json"); }

    static void write(const std::filesystem::path& file, const std::string& text)
    {
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << text;
    }

    // True means that the campaign still waits for a first save; false means that nothing is left
    // to wait for. The hub's current revision is read anew for each call.
    bool prepare() { return testsupport::runTask(hub->prepareNewCampaign(game, player, hub->revision())); }
    bool shown(const char* text) const
    {
        // Searches every line shown so far, since later lines may already have followed the one
        // looked for.
        return std::find(statuses.begin(), statuses.end(), text) != statuses.end();
    }
};

TEST_F(NewCampaignTest, TheSaveOnTheDeviceIsEnrolledAsTheCampaignsFirstSave)
{
    // The fixture's stored save is left in place here, so the preparation sends it itself and ends
    // with the service at revision 1.
    EXPECT_FALSE(prepare()) << "the campaign no longer waits for a first save";
    EXPECT_EQ(fake.devices().saves.headRevision(red.id, rom()), 1);
    EXPECT_TRUE(shown(sendingFirstSave));
    EXPECT_FALSE(hub->newCampaign());
    EXPECT_FALSE(services->newCampaignActive());
    EXPECT_FALSE(std::filesystem::exists(marker()));
    EXPECT_FALSE(std::filesystem::exists(upload()));
    EXPECT_FALSE(prepare()) << "an enrolled campaign needs nothing";
}

TEST_F(NewCampaignTest, AFreshGameWaitsForItsFirstSaveWithItsMarkerOnTheDevice)
{
    // Without a stored save there is nothing to send, so the preparation leaves a marker and
    // answers true instead of enrolling.
    storeNoSave();
    EXPECT_TRUE(prepare());
    EXPECT_EQ(hub->newCampaign()->first, game);
    EXPECT_EQ(hub->managedReadySelection(), game);
    EXPECT_TRUE(services->newCampaignActive());
    EXPECT_EQ(statuses.back(), freshGame);
    EXPECT_EQ(fake.devices().saves.headRevision(red.id, rom()), std::nullopt) << "nothing sent";
    // The marker is read back whole and compared byte for byte with the canonical text, so an
    // extra newline would fail here.
    std::ifstream written(marker(), std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(written), {}), identity().canonical());
}

TEST_F(NewCampaignTest, AFirstSaveWhoseReplyWasLostIsSentAgainFromItsRecordAndEnrolledOnce)
{
    // The enrolment's reply is lost: the campaign status was asked before the identity port is.
    duringIdentity = [this, armed = true]() mutable {
        // The service applies the enrolment and only its answer is dropped, so the device cannot
        // tell whether the save arrived. The armed flag lives in the closure and limits this to
        // the first attempt; the second gets its reply.
        if (armed)
            fake.devices().saves.dropRepliesAfterApplying(1);
        armed = false;
    };
    // The attempt must fail instead of reporting success, and the record must outlive it, since
    // the retry is built from that record.
    EXPECT_ANY_THROW(prepare());
    EXPECT_TRUE(std::filesystem::exists(upload())) << "the upload waits for the service's answer";
    EXPECT_TRUE(hub->newCampaign());

    // The record is what is sent, whatever image the next attempt brings.
    const pryltrade::ServiceSaveReceipt receipt
        = testsupport::runTask(hub->uploadFirstSave(image(9), game, player, hub->revision()));
    // The retry offered image 9, but the receipt carries the digest of image 5, the one recorded
    // by the first attempt. Sending image 9 would contradict what the service had already applied.
    EXPECT_EQ(receipt.digest, platform::sha256Hex(image(5)));
    EXPECT_EQ(fake.devices().saves.headRevision(red.id, rom()), 1) << "enrolled once";
    EXPECT_FALSE(std::filesystem::exists(upload()));
    EXPECT_FALSE(std::filesystem::exists(marker()));
    EXPECT_FALSE(hub->newCampaign());
}

TEST_F(NewCampaignTest, ACampaignEnrolledMeanwhileClearsItsFiles)
{
    storeNoSave();
    ASSERT_TRUE(prepare());
    // Plain text, not an encoded upload: clearing the files of an enrolled campaign must not
    // depend on this record being readable.
    write(upload(), "left by an earlier attempt");
    // Enrols through a bare service request, past the hub's own first-save path, so the marker and
    // the upload file are still there when the next preparation asks.
    testsupport::runTask(
        hub->requestSave({ pryltrade::ServiceSaveAction::Enroll { rom(), std::string(32, 'e'), image(5) } }));
    EXPECT_FALSE(prepare());
    EXPECT_FALSE(std::filesystem::exists(marker()));
    EXPECT_FALSE(std::filesystem::exists(upload()));
    EXPECT_FALSE(hub->newCampaign());
}

// A file left on the device by an earlier game start, and whether it is refused.
struct LeftFile {
    const char* name;
    // Chooses both the file that is written and the call that reads it: uploadFirstSave for an
    // upload, prepareNewCampaign for a marker.
    bool isUpload;
    std::function<std::string(prylsavecoordinator::NewCampaignIdentity)> text;
    bool refused;
};

std::string padded(std::string text, std::size_t size)
{
    // Trailing spaces change the size and leave the JSON's meaning alone, so 4,096 against 4,097
    // bytes tests the limit only. The text must be shorter than the size asked for, because resize
    // would otherwise cut it.
    text.resize(size, ' ');
    return text;
}

TEST_F(NewCampaignTest, LeftFilesAreReadWithinTheirLimitsAndOnlyForTheirIdentity)
{
    using Identity = prylsavecoordinator::NewCampaignIdentity;
    // Holds the identity's fields in an order of its own plus a note key, so it is accepted only
    // if fields are compared, not the marker's bytes.
    const auto reordered = [](const Identity& id) {
        return R"({"rom":")" + id.rom + R"(","player":")" + id.player + R"(","pathPrefix":")" + id.pathPrefix
            + R"(","origin":")" + id.origin + R"(","note":1})";
    };
    const auto uploadOf = [](const Identity& id) {
        return prylsavecoordinator::FirstSaveUpload { id, std::string(32, 'a'), image(5) }.encoded();
    };
    // Changes a copy only. The file is still written under the real player's name, so the refusal
    // has to come from the identity inside it.
    const auto otherPlayer = [](Identity id) {
        id.player = "someone-else";
        return id;
    };
    // The accepted upload enrols the campaign, so it comes last.
    const std::vector<LeftFile> rows {
        { "a marker in another key order with an extra key", false, reordered, false },
        { "a marker of exactly 4,096 bytes", false, [](Identity id) { return padded(id.canonical(), 4096); },
            false },
        { "a marker of 4,097 bytes", false, [](Identity id) { return padded(id.canonical(), 4097); }, true },
        { "a marker of another player", false, [&](Identity id) { return otherPlayer(id).canonical(); },
            true },
        { "an upload of another player", true, [&](Identity id) { return uploadOf(otherPlayer(id)); }, true },
        { "an upload of 180,225 bytes", true, [&](Identity id) { return padded(uploadOf(id), 180225); },
            true },
        { "an upload of exactly 180,224 bytes", true,
            [&](Identity id) { return padded(uploadOf(id), 180224); }, false },
    };
    storeNoSave();
    for (const LeftFile& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row starts from an empty directory, so a marker left by the row before cannot
        // decide the next one.
        std::filesystem::remove_all(newCampaigns());
        write(row.isUpload ? upload() : marker(), row.text(identity()));
        const auto attempt = [&] {
            if (row.isUpload)
                testsupport::runTask(hub->uploadFirstSave(image(5), game, player, hub->revision()));
            else
                EXPECT_TRUE(prepare());
        };
        if (row.refused)
            expectHubFailure(SaveReconciliationError::Case::localRecoveryRequired, attempt);
        else
            EXPECT_NO_THROW(attempt());
        // Refused files are kept; an accepted upload's record is done with.
        EXPECT_EQ(std::filesystem::exists(row.isUpload ? upload() : marker()), row.refused || !row.isUpload);
    }
    // Revision 1 comes from the last row alone; the refused uploads before it enrolled nothing.
    EXPECT_EQ(fake.devices().saves.headRevision(red.id, rom()), 1);
}

TEST_F(NewCampaignTest, NothingIsRecordedWhileTheServiceIsOffline)
{
    reach(Path::unsatisfied, Policy::offline);
    expectHubFailure(SaveReconciliationError::Case::retired,
        [&] { testsupport::runTask(hub->uploadFirstSave(image(5), game, player, hub->revision())); });
    // Checks the directory itself, so not even an empty folder may be left by the refused upload.
    EXPECT_FALSE(std::filesystem::exists(newCampaigns()));
}

} // namespace
} // namespace savehubtests
