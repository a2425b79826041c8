/*
 * Exercises the delivery store on a real temporary folder, checking both what it returns and what
 * it leaves on disk. A record is addressed by profile, origin and exchange id, and the fixture
 * works out the expected path itself so tests can inspect or plant files behind the store's back.
 * Refusals are compared by error case: a bad request to the store gives invalidRequest, while
 * something unacceptable found at a record's path gives invalidResponse.
 */
#include "PrylServices/social/QuorSocialDeliveryStore.hpp"

#include "Platform/Digest.hpp"
#include "Platform/DurableFile.hpp"
#include "PrylServices/social/ServiceSocialExchangeWire.hpp"
#include "tests/support/TemporaryFolder.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>

namespace prylservices::social {
namespace {

using ErrorCase = ServiceSocialExchangeError::Case;
namespace fs = std::filesystem;

// A well-formed id: 32 lowercase hexadecimal digits. The malformed ids further down are derived
// from it.
const std::string exchange = "0123456789abcdef0123456789abcdef";
const std::string origin = "https://play.example.org/quor";
const std::string profile = "player-a";

std::vector<std::uint8_t> bytes(const std::string& text)
{
    return { text.begin(), text.end() };
}

class SocialDeliveryStoreTest : public testsupport::TemporaryFolderTest {
protected:
    fs::path directory() const { return folder() / "Tellurim" / "SocialDeliveries"; }
    // Takes origin before profile, the reverse of the store's read and write, matching the order
    // of the hashed text. The newline separates the two parts.
    fs::path recordPath(const std::string& forOrigin = origin, const std::string& forProfile = profile) const
    {
        return directory() / (platform::sha256Hex(forOrigin + "\n" + forProfile) + "-" + exchange + ".json");
    }

    // Returns the case of the expected error. Any other exception passes through and fails the
    // test, and so does an operation that completes, because the final throw lies outside the try
    // block.
    static ErrorCase failure(const std::function<void()>& operation)
    {
        try {
            operation();
        } catch (const ServiceSocialExchangeError& error) {
            return error.errorCase();
        }
        throw std::runtime_error("The store did what it should refuse.");
    }

    // Building the store creates no folder; the malformed-id test depends on that when it expects
    // the directory to be absent.
    QuorSocialDeliveryStore store { directory() };
    const std::vector<std::uint8_t> record = bytes(R"({"action":"deliver","candidate":"AAAA","v":1})");
};

TEST_F(SocialDeliveryStoreTest, storesARecordOnceUnderItsOriginProfileAndExchange)
{
    // A record that does not exist reads as empty and is not an error.
    EXPECT_FALSE(store.read(profile, origin, exchange));
    store.write(record, profile, origin, exchange);
    EXPECT_EQ(store.read(profile, origin, exchange), record);
    ASSERT_EQ(platform::pathType(recordPath()), platform::PathType::regularFile);
    // The file is readable and writable by its owner alone (0600), and the folder is open to its
    // owner alone (0700).
    EXPECT_EQ(fs::status(recordPath()).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(fs::status(directory()).permissions(), fs::perms::owner_all);
    // Exactly one entry, so a write leaves no temporary file beside the record.
    EXPECT_EQ(std::distance(fs::directory_iterator(directory()), fs::directory_iterator()), 1);

    // The hashed text is the origin first, then the profile.
    EXPECT_FALSE(store.read(origin, profile, exchange));
    EXPECT_FALSE(store.read(profile, origin + "/other", exchange));
    EXPECT_FALSE(store.read("player-b", origin, exchange));
}

// The digests are written out, not computed through recordPath, so a change to the hashed text or
// its order fails here even if the helper were changed along with the store. Such a change would
// leave existing records unfound under their old names.
TEST_F(SocialDeliveryStoreTest, theFileIsNamedByTheHashOfOriginThenProfileAndByTheExchange)
{
    const struct {
        std::string origin;
        std::string profile;
        std::string name;
    } cases[] = {
        { origin, profile,
            "8d47613262da73accde1902081497b189f714655aed84a83dff1416ee365a617-" + exchange + ".json" },
        { profile, origin,
            "676bdb156bf4b6ae0df9b392cb20d33aec2a34d4979df1a350e6724e69606012-" + exchange + ".json" },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // Each case starts without the folder, so the listing holds just its own file and the
        // store has to create the folder again.
        fs::remove_all(directory());
        store.write(record, testCase.profile, testCase.origin, exchange);
        std::vector<std::string> names;
        for (const auto& item : fs::directory_iterator(directory()))
            names.push_back(item.path().filename().string());
        EXPECT_EQ(names, std::vector<std::string> { testCase.name });
    }
}

TEST_F(SocialDeliveryStoreTest, everyFolderTheStoreMakesIsPrivateAndAnExistingOneKeepsItsMode)
{
    const fs::path existing = folder() / "shared";
    fs::create_directory(existing);
    // Set explicitly because the mode create_directory gives depends on the process umask.
    fs::permissions(existing, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    // Two levels are missing here, so the test covers the intermediate folder as well as the last
    // one.
    QuorSocialDeliveryStore nested { existing / "Tellurim" / "SocialDeliveries" };
    nested.write(record, profile, origin, exchange);
    EXPECT_EQ(fs::status(existing / "Tellurim").permissions(), fs::perms::owner_all);
    EXPECT_EQ(fs::status(existing / "Tellurim" / "SocialDeliveries").permissions(), fs::perms::owner_all);
    EXPECT_EQ(fs::status(existing).permissions(),
        fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
}

TEST_F(SocialDeliveryStoreTest, theSameBytesAgainWriteNothingAndOthersAreRefused)
{
    store.write(record, profile, origin, exchange);
    const auto written = fs::last_write_time(recordPath());
    // Inode and modification time together reveal a rewrite: replacing the file by a rename would
    // change the inode, and writing in place would touch the time.
    const ino_t inode = [&] {
        struct stat status { };
        ::stat(recordPath().c_str(), &status);
        return status.st_ino;
    }();
    store.write(record, profile, origin, exchange);
    struct stat after { };
    ::stat(recordPath().c_str(), &after);
    EXPECT_EQ(after.st_ino, inode);
    EXPECT_EQ(fs::last_write_time(recordPath()), written);

    auto changed = record;
    // Swaps the closing brace for a bracket. The length stays the same, so a check on size alone
    // would not notice the difference.
    changed.back() = ']';
    EXPECT_EQ(failure([&] { store.write(changed, profile, origin, exchange); }), ErrorCase::invalidRequest);
    EXPECT_EQ(store.read(profile, origin, exchange), record);
}

TEST_F(SocialDeliveryStoreTest, malformedExchangeIdsAreRefusedAndTouchNothing)
{
    // One digit short (31), one too many (33), and the right length but with uppercase letters.
    for (const std::string& id :
        std::vector<std::string> { exchange.substr(1), exchange + "0", "0123456789ABCDEF0123456789abcdef" }) {
        EXPECT_EQ(failure([&] { store.read(profile, origin, id); }), ErrorCase::invalidRequest) << id;
        EXPECT_EQ(failure([&] { store.write(record, profile, origin, id); }), ErrorCase::invalidRequest)
            << id;
    }
    // Even the refused writes made no folder, so the id is checked before anything is created.
    EXPECT_FALSE(fs::exists(directory()));
}

TEST_F(SocialDeliveryStoreTest, aRecordOfTheLimitIsKeptAndOneByteMoreIsNot)
{
    // The content is not JSON, yet it is stored: write limits the size and does not parse the
    // bytes.
    const std::vector<std::uint8_t> largest(ServiceSocialExchangeCodec::maximumBytes, 'x');
    store.write(largest, profile, origin, exchange);
    EXPECT_EQ(store.read(profile, origin, exchange), largest);

    // A fresh folder is needed because the first store already holds a record for this key.
    // Different bytes would be refused there with the same invalidRequest, hiding whether the size
    // was the reason.
    QuorSocialDeliveryStore other { folder() / "other" };
    const std::vector<std::uint8_t> larger(ServiceSocialExchangeCodec::maximumBytes + 1, 'x');
    EXPECT_EQ(failure([&] { other.write(larger, profile, origin, exchange); }), ErrorCase::invalidRequest);
    EXPECT_FALSE(other.read(profile, origin, exchange));

    fs::create_directories(directory());
    // Plants an oversized file directly, since write would refuse it. Another profile keeps it
    // clear of the record stored above.
    std::ofstream(recordPath(origin, "player-b"), std::ios::binary)
        << std::string(ServiceSocialExchangeCodec::maximumBytes + 1, 'x');
    EXPECT_EQ(failure([&] { store.read("player-b", origin, exchange); }), ErrorCase::invalidResponse);
}

TEST_F(SocialDeliveryStoreTest, linksAreNeverRecords)
{
    fs::create_directories(directory());
    // A link whose target is missing reads as no record, whereas the link to a real file below is
    // an error.
    fs::create_symlink(folder() / "nowhere", recordPath());
    EXPECT_FALSE(store.read(profile, origin, exchange));

    // Removes the link itself and not its target, freeing the path for the next case.
    fs::remove(recordPath());
    std::ofstream(folder() / "elsewhere.json") << "{}";
    fs::create_symlink(folder() / "elsewhere.json", recordPath());
    EXPECT_EQ(failure([&] { store.read(profile, origin, exchange); }), ErrorCase::invalidResponse);

    fs::remove(recordPath());
    // A directory at the record's path is refused on reading just like a link to a file.
    fs::create_directory(recordPath());
    EXPECT_EQ(failure([&] { store.read(profile, origin, exchange); }), ErrorCase::invalidResponse);
}

TEST_F(SocialDeliveryStoreTest, aFolderThatIsALinkOrAFileTakesNoRecord)
{
    fs::create_directories(folder() / "real");
    fs::create_directories(directory().parent_path());
    // The parent is real and only the last folder is a link. The write must be refused and nothing
    // may appear in the link's target.
    fs::create_directory_symlink(folder() / "real", directory());
    EXPECT_EQ(failure([&] { store.write(record, profile, origin, exchange); }), ErrorCase::invalidRequest);
    EXPECT_TRUE(fs::is_empty(folder() / "real"));

    // The store is built before the plain file exists, so the refusal has to come from write and
    // not from construction.
    QuorSocialDeliveryStore onFile { folder() / "plain" };
    std::ofstream(folder() / "plain") << "x";
    EXPECT_EQ(failure([&] { onFile.write(record, profile, origin, exchange); }), ErrorCase::invalidRequest);
}

} // namespace
} // namespace prylservices::social
