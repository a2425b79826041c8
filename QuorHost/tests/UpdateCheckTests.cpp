/*
 * Checks the update notice from the manifest's bytes to the offer shown to the player. Parsing and
 * the reading of build numbers are tried on plain values. The check itself runs with a fetch and a
 * clock supplied by a fixture, whose members the tests change between refreshes to drive
 * throttling, failure and dismissal. A last fixture sends the real HTTP client to a fake service,
 * so the request and the parsing of its reply are covered together.
 */
#include "QuorHost/lobby/QuorUpdateCheck.hpp"

#include "tests/service/FakeProfileService.hpp"

#include "PrylNetwork/URLSessionHTTPClient.hpp"
#include "tests/support/RunTask.hpp"
#include "tests/support/TemporaryFolder.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace quorhost::testing {
namespace {

using Json = nlohmann::json;

const std::string updatePage = "https://tellurim.app/download/";

// The smallest manifest that parses: it has no release notes, and its page is the exact address,
// which the cases below refuse without the last slash or with a capital letter.
Json manifest(std::int64_t code, const std::string& name = "2.0")
{
    return Json { { "versionCode", code }, { "versionName", name }, { "pageUrl", updatePage } };
}

QByteArray body(const Json& json)
{
    return QByteArray::fromStdString(json.dump());
}

bool accepted(const QByteArray& bytes)
{
    try {
        QuorReleaseNotice::parse(bytes);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

TEST(ReleaseManifest, ParsingAcceptsOnlyWhatTheManifestMayHold)
{
    struct Case {
        const char* what;
        QByteArray bytes;
        bool valid;
    };
    auto with = [](const char* key, Json value) {
        auto json = manifest(5);
        json[key] = std::move(value);
        return body(json);
    };
    auto without = [](const char* key) {
        auto json = manifest(5);
        json.erase(key);
        return body(json);
    };
    // Limits are tried on both sides: build codes run from 1 to 2147483647, the largest signed
    // 32-bit number, names to 120 characters and notes to 2000. Tabs and line breaks pass in notes
    // but not in a name.
    const std::vector<Case> cases {
        { "code true", with("versionCode", true), false },
        { "code 12.0", R"({"versionCode":12.0,"versionName":"2","pageUrl":"https://tellurim.app/download/"})",
            false },
        { "code 0", with("versionCode", 0), false },
        { "code -5", with("versionCode", -5), false },
        { "code 2147483648", with("versionCode", 2147483648LL), false },
        { "code 1", with("versionCode", 1), true },
        { "code 2147483647", with("versionCode", 2147483647LL), true },
        { "name of 120", with("versionName", std::string(120, 'a')), true },
        { "name of 121", with("versionName", std::string(121, 'a')), false },
        { "name of spaces", with("versionName", "   "), false },
        { "name with a tab", with("versionName", "2\t0"), false },
        { "name with a line feed", with("versionName", "2\n0"), false },
        { "name with leading spaces", with("versionName", "  2.0"), true },
        { "notes with line breaks and tabs", with("releaseNotes", "a\nb\r\tc"), true },
        { "notes with a form feed", with("releaseNotes", "a\fb"), false },
        { "notes of 2000", with("releaseNotes", std::string(2000, 'n')), true },
        { "notes of 2001", with("releaseNotes", std::string(2001, 'n')), false },
        { "notes null", with("releaseNotes", nullptr), false },
        { "no notes", without("releaseNotes"), true },
        { "no page", without("pageUrl"), false },
        { "page not a string", with("pageUrl", 5), false },
        { "page without its slash", with("pageUrl", "https://tellurim.app/download"), false },
        { "page in capitals", with("pageUrl", "https://Tellurim.app/download/"), false },
        { "an array", "[1,2]", false },
        { "a syntax error", "{\"versionCode\":", false },
        { "empty", "", false },
    };
    for (const auto& [what, bytes, valid] : cases)
        EXPECT_EQ(accepted(bytes), valid) << what;

    // Spaces at the front of a name are let through and kept, not trimmed, and missing notes read
    // as empty text.
    const auto notice = QuorReleaseNotice::parse(with("versionName", "  2.0"));
    EXPECT_EQ(notice.versionName, "  2.0");
    EXPECT_EQ(notice.releaseNotes, "");
    EXPECT_EQ(notice.versionCode, 5);
}

TEST(ReleaseManifest, BuildNumbersThatDoNotReadNeverCountAsOlder)
{
    // Text that is no whole number, or one too large for 64 bits, reads as the largest value. A
    // manifest code stops at 2147483647, so it cannot exceed that and such a build is offered no
    // update.
    constexpr auto unreadable = std::numeric_limits<std::int64_t>::max();
    struct Case {
        const char* text;
        std::int64_t number;
    };
    for (const auto& [text, number] : std::vector<Case> { { "42", 42 }, { "+7", 7 }, { "-3", -3 },
             { "", unreadable }, { "1.0", unreadable }, { "12a", unreadable }, { "-", unreadable },
             { "99999999999999999999", unreadable } })
        EXPECT_EQ(installedBuildNumber(text), number) << text;
}

// A check whose fetches answer from a list the test sets, on a clock the test moves.
class UpdateCheckTest : public testsupport::TemporaryFolderTest {
protected:
    // Built on the first call; later calls return the same object whatever number they pass. The
    // clock and the fetch read the fixture's members through this, so a test may change clock or
    // answer between refreshes.
    QuorUpdateCheck& check(std::int64_t installed = 10)
    {
        if (!m_check)
            m_check = std::make_unique<QuorUpdateCheck>(
                installed, settings, [this] { return clock; },
                [this]() -> QCoro::Task<QuorReleaseNotice> {
                    // Counted before the answer is looked at, so a failed attempt counts as well.
                    ++fetches;
                    if (!answer)
                        throw QuorUpdateError(QuorUpdateError::Case::badServerResponse);
                    co_return *answer;
                });
        return *m_check;
    }
    void refresh() { testsupport::runTask(check().refresh()); }

    std::shared_ptr<QSettings> settings = std::make_shared<QSettings>(
        QString::fromStdString((folder() / "settings.ini").string()), QSettings::IniFormat);
    double clock = 1000;
    int fetches = 0;
    std::optional<QuorReleaseNotice> answer;

private:
    std::unique_ptr<QuorUpdateCheck> m_check;
};

TEST_F(UpdateCheckTest, ANewerBuildIsOfferedUntilDismissedAndAHigherOneAgain)
{
    answer = QuorReleaseNotice { 11, "1.1", "" };
    refresh();
    ASSERT_TRUE(check().hasNotice());
    EXPECT_EQ(check().versionName(), "1.1");

    check().dismiss();
    EXPECT_FALSE(check().hasNotice());
    EXPECT_EQ(settings->value(QuorUpdateCheck::dismissedKey).toLongLong(), 11);
    // Without moving on by 900 the throttle would skip the fetch, and the missing notice would
    // prove nothing about the dismissal.
    clock += 900;
    refresh();
    EXPECT_FALSE(check().hasNotice()) << "the dismissed build is not offered again";

    answer = QuorReleaseNotice { 12, "1.2", "" };
    clock += 900;
    refresh();
    EXPECT_TRUE(check().hasNotice());
}

TEST_F(UpdateCheckTest, RefreshesAreThrottledAndFailuresKeepTheNotice)
{
    answer = QuorReleaseNotice { 11, "1.1", "" };
    refresh();
    // One short of the 900 that must pass: at 1899 nothing is fetched, and at 1900 the next fetch
    // goes out.
    clock += 899;
    refresh();
    EXPECT_EQ(fetches, 1);

    // With no answer the fetch throws, and refresh must keep that to itself and leave the notice
    // as it was.
    answer.reset();
    clock += 1;
    refresh();
    EXPECT_EQ(fetches, 2);
    EXPECT_TRUE(check().hasNotice()) << "a failed fetch leaves the notice";
    clock += 10;
    refresh();
    EXPECT_EQ(fetches, 2) << "a failed attempt also waits";

    // This goes from 1910 back to -3090, well before the attempt at 1900. If the plain difference
    // decided, checks would stop until the clock had caught up.
    clock -= 5000;
    answer = QuorReleaseNotice { 10, "1.0", "" };
    refresh();
    EXPECT_EQ(fetches, 3) << "a clock reading before the last attempt does not hold it back";
    EXPECT_FALSE(check().hasNotice()) << "a build that is not newer withdraws the notice";
}

// The check over the real transport against the service fake's manifest.
class UpdateCheckServiceTest : public UpdateCheckTest {
protected:
    QuorReleaseNotice fetchFromFake()
    {
        auto server = fake.serverProfile();
        return testsupport::runTask(
            QuorReleaseNotice::fetch(std::make_shared<prylnetwork::URLSessionHTTPClient>(),
                QuorReleaseNotice::manifestURL(server.origin), server.endpoint().tls()));
    }
    fakeservice::FakeProfileService fake;
};

TEST_F(UpdateCheckServiceTest, TheServicesManifestIsFetchedAndCompared)
{
    fake.setReleaseManifest(manifest(11, "1.1"));
    const auto notice = fetchFromFake();
    EXPECT_EQ(notice, (QuorReleaseNotice { 11, "1.1", "" }));
    const auto& request = fake.requests().back();
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.path, "/downloads/ios-latest.json");
    EXPECT_EQ(request.header("Accept-Encoding"), "identity");

    // The manifest arrives, but its name of 121 characters does not parse, and fetch reports that
    // as a QuorUpdateError.
    fake.setReleaseManifest(manifest(11, std::string(121, 'x')));
    EXPECT_THROW(fetchFromFake(), QuorUpdateError);
}

} // namespace
} // namespace quorhost::testing
