/*
 * Runs NuzlockeSessionCoordinator against real files in a temporary folder to pin down which
 * stored metadata it accepts, what it writes, and when its lock keeps it out. Images to load are
 * built by the sealed helpers here, not by the coordinator, so they can break one rule and still
 * carry a matching digest. They pass through store() to disk, and loading() then constructs a
 * coordinator and reduces the outcome to a string. The tests share state only through the folder:
 * a living coordinator holds the lock there, so it must be gone before loading() can report on the
 * image itself.
 */
#include "Platform/Digest.hpp"
#include "PrylCore/Base64.hpp"
#include "PrylFeatures/nuzlocke/NuzlockeJsonText.hpp"
#include "PrylFeatures/nuzlocke/NuzlockeLimits.hpp"
#include "PrylFeatures/nuzlocke/NuzlockeSessionCoordinator.hpp"
#include "PrylFeatures/nuzlocke/NuzlockeSessionError.hpp"
#include "PrylFeatures/nuzlocke/tests/NuzlockeTestValues.hpp"
#include "tests/support/ChildPipe.hpp"
#include "tests/support/TemporaryFolder.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <sstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace prylfeatures;
using namespace nuzlocketest;
using Coordinator = NuzlockeSessionCoordinator;
using Metadata = NuzlockeSessionMetadata;
using SessionCase = NuzlockeSessionError::Case;

namespace {

QCoro::Task<std::vector<std::uint8_t>> unreachable(std::vector<std::uint8_t>)
{
    // The co_return after the throw is never reached, but it makes this function a coroutine, so
    // the exception travels in the task instead of leaving the call directly.
    throw std::logic_error("loading the session file sends nothing");
    co_return {};
}

// A close stored after two events of the bound session.
Metadata closing()
{
    // The sequence has to agree with the rest of the metadata: a case below changes it from 2 to 3
    // and expects a refusal.
    NuzlockeRunState state;
    state.sequence = 2;
    state.usedAreas.insert(area(1));
    return { 1, profile, NuzlockeSessionPhase::closing, std::nullopt,
        NuzlockeBinding::make(profile, session, 1),
        NuzlockeSessionControl { 1, "close_session", identifier('c'), 2, 1, session, std::nullopt }, state,
        true };
}

// The digest covers the raw payload bytes, not their base64 text. Passing one explicitly builds an
// envelope whose digest does not match its payload.
std::string sealed(const std::string& payload, const std::optional<std::string>& digest = std::nullopt)
{
    const std::vector<std::uint8_t> bytes(payload.begin(), payload.end());
    return nuzlockeJsonText({ { "payload", prylcore::base64Encoded(bytes) },
        { "sha256", digest.value_or(platform::sha256Hex(bytes)) } });
}

std::string sealed(const Metadata& metadata)
{
    // The digest is computed from whatever the metadata says, so a refusal of such an image comes
    // from the checks behind the digest.
    return sealed(nuzlockeJsonText(metadata));
}

class NuzlockeSessionFileTest : public testsupport::TemporaryFolderTest {
protected:
    std::filesystem::path file() const { return folder() / Coordinator::metadataName; }

    std::string stored() const
    {
        std::ifstream in(file(), std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // A private file, as the writer leaves one.
    void store(const std::string& text) const
    {
        // The stream is a temporary, closed at the end of this statement, so the text is on file
        // before the permissions change and before a coordinator reads it. Truncating matters
        // because one test stores many images of different lengths at the same path.
        std::ofstream(file(), std::ios::binary | std::ios::trunc) << text;
        std::filesystem::permissions(
            file(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    }

    Coordinator coordinator() const { return Coordinator(folder(), profile, unreachable); }

    // How constructing a coordinator over the stored file ends: "loads", a session or binding error's case,
    // or "json" for the JSON reader's error.
    std::string loading() const
    {
        try {
            // The coordinator is destroyed at the end of this statement and gives up its lock,
            // which is why loading() can be called again and again over one folder.
            coordinator();
            return "loads";
        } catch (const NuzlockeSessionError& error) {
            // Other cases come back as their message, which the lock tests compare with the
            // message of an error they build themselves.
            return error.errorCase() == SessionCase::corruptMetadata ? "corruptMetadata" : error.what();
        } catch (const NuzlockeError& error) {
            return error.errorCase() == NuzlockeError::Case::invalidBinding ? "invalidBinding" : error.what();
        } catch (const nlohmann::json::exception&) {
            return "json";
        }
    }
};

TEST_F(NuzlockeSessionFileTest, StoredImagesLoadOnlyWhenWholeSealedAndConsistent)
{
    const std::string good = sealed(closing());
    const std::string payload = nuzlockeJsonText(closing());
    // Each call starts from a fresh closing() and seals after the change, so cases cannot affect
    // each other.
    auto changed = [](const std::function<void(Metadata&)>& change) {
        Metadata metadata = closing();
        change(metadata);
        return sealed(metadata);
    };
    // Request, closing state and expected journal go together when a session is closed. Later
    // cases call this first and then put one of them back, leaving a single contradiction.
    auto closed = [](Metadata& metadata) {
        metadata.phase = NuzlockeSessionPhase::closed;
        metadata.control.reset();
        metadata.closingState.reset();
        metadata.journalExpected = false;
    };
    // The mirror of a close: the session to close is empty and the bound session is named as the
    // one to resume.
    auto opening = [](Metadata& metadata) {
        metadata.phase = NuzlockeSessionPhase::opening;
        metadata.closingState.reset();
        metadata.control
            = NuzlockeSessionControl { 1, "open_session", identifier('d'), 2, 1, std::nullopt, session };
    };
    // Equal bounds stand for no events, so replay(3, 3) is refused, while replay(3, 5) spans two.
    auto replay = [](std::int64_t from, std::int64_t through) {
        return NuzlockeColdEncounterReplay { radicalRed, session, 1, from, through };
    };
    // The phase is changed in the JSON because the enum has no such value. The text is sealed
    // afterwards, so its digest matches and decoding the phase is what fails.
    nlohmann::json unknownPhase = nlohmann::json::parse(payload);
    unknownPhase["phase"] = "reopening";
    // The padding below is whitespace, which a JSON reader skips after a complete value. The good
    // image padded to limit + 1 bytes would therefore still parse, and only its size can be the
    // reason for refusing it.
    const std::size_t limit = NuzlockeLimits::sessionMetadataBytes;
    const struct {
        const char* stored;
        std::string text;
        const char* outcome;
    } cases[] = {
        { "a whole, sealed close", good, "loads" },
        { "a closed session", changed(closed), "loads" },
        { "an open being resumed", changed(opening), "loads" },
        { "a replay in progress while open", changed([&](Metadata& m) {
             m = closing();
             m.phase = NuzlockeSessionPhase::open;
             m.control.reset();
             m.closingState.reset();
             m.coldEncounterReplay = replay(3, 5);
         }),
            "loads" },
        // Read whole past the size check: only the JSON reader refuses it.
        { "exactly the size limit", "x" + std::string(limit - 1, ' '), "json" },
        { "one byte past the size limit", good + std::string(limit + 1 - good.size(), ' '),
            "corruptMetadata" },
        { "torn in the middle", good.substr(0, good.size() / 2), "json" },
        { "a digest of other bytes", sealed(payload, platform::sha256Hex(std::string_view("other"))),
            "corruptMetadata" },
        { "its digest in capitals",
            sealed(payload,
                [&] {
                    // Same digest value, different spelling: the comparison is by exact text, so
                    // only lower-case hex is accepted.
                    std::string upper = platform::sha256Hex(std::string_view(payload));
                    std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
                    return upper;
                }()),
            "corruptMetadata" },
        { "an unknown phase", sealed(unknownPhase.dump()), "json" },
        { "another character's", changed([](Metadata& m) { m.profile = identifier('e'); }),
            "corruptMetadata" },
        { "schema 2", changed([](Metadata& m) { m.schema = 2; }), "corruptMetadata" },
        { "closed while a journal is expected", changed([&](Metadata& m) {
             closed(m);
             m.journalExpected = true;
         }),
            "corruptMetadata" },
        { "closed with a stored request", changed([&](Metadata& m) {
             // The request is copied before closed() clears it, then put back.
             const auto control = m.control;
             closed(m);
             m.control = control;
         }),
            "corruptMetadata" },
        { "a close leaving an active encounter",
            changed([](Metadata& m) { m.closingState->active = encounter(); }), "corruptMetadata" },
        { "a close leaving another sequence", changed([](Metadata& m) { m.closingState->sequence = 3; }),
            "corruptMetadata" },
        { "a close of another session", changed([](Metadata& m) { m.control->session = identifier('e'); }),
            "corruptMetadata" },
        { "an open naming a session to close", changed([&](Metadata& m) {
             opening(m);
             m.control->session = session;
         }),
            "corruptMetadata" },
        { "an open resuming a 31-character session", changed([&](Metadata& m) {
             opening(m);
             // Dropping the first character leaves 31, one short of a full identifier.
             m.control->resumeSession = session.substr(1);
         }),
            "corruptMetadata" },
        { "an open request with a negative save revision", changed([&](Metadata& m) {
             opening(m);
             m.control->saveRevision = -1;
         }),
            "corruptMetadata" },
        { "a replay of no events", changed([&](Metadata& m) { m.coldEncounterReplay = replay(3, 3); }),
            "corruptMetadata" },
        { "a replay while closed", changed([&](Metadata& m) {
             // The replay range is the one that loads while open, so the closed phase is what
             // makes this image inconsistent.
             closed(m);
             m.coldEncounterReplay = replay(3, 5);
         }),
            "corruptMetadata" },
        { "a replay of a native cartridge", changed([&](Metadata& m) {
             m.coldEncounterReplay = replay(3, 5);
             m.coldEncounterReplay->rom = fireRed;
         }),
            "corruptMetadata" },
        { "a binding of version 2", changed([](Metadata& m) { m.binding->version = 2; }), "invalidBinding" },
    };
    for (const auto& image : cases) {
        SCOPED_TRACE(image.stored);
        store(image.text);
        EXPECT_EQ(loading(), image.outcome);
        // Loading never rewrites what it found.
        EXPECT_EQ(stored(), image.text);
    }
}

TEST_F(NuzlockeSessionFileTest, AFreshDirectoryGetsAClosedSessionAndAPrivateLock)
{
    // Neither level of this path exists yet, so the constructor has to create both.
    const std::filesystem::path directory = folder() / "Tellurim" / "Nuzlocke";
    const Coordinator fresh(directory, profile, unreachable);
    std::ifstream in(directory / Coordinator::metadataName, std::ios::binary);
    const nlohmann::json envelope = nlohmann::json::parse(in);
    const std::vector<std::uint8_t> payload
        = prylcore::base64Decoded(envelope.at("payload").get<std::string>()).value();
    // The text is compared literally, which fixes the alphabetical key order and shows that a
    // fresh session stores no binding, request or closing state.
    EXPECT_EQ(std::string(payload.begin(), payload.end()),
        R"({"journalExpected":false,"phase":"closed","profile":")" + profile + R"(","schema":1})");
    struct stat lock { };
    // lstat does not follow links, so the mode is that of the lock itself. The mask drops the file
    // type bits, leaving read and write for the owner alone.
    ASSERT_EQ(::lstat((directory / Coordinator::lockName).c_str(), &lock), 0);
    EXPECT_EQ(lock.st_mode & 0777, 0600u);
    EXPECT_FALSE(std::filesystem::exists(directory / Coordinator::journalFolderName));
}

TEST_F(NuzlockeSessionFileTest, WrittenFileIsSortedAtEveryLevelWithoutAbsentKeys)
{
    Metadata metadata = closing();
    metadata.closingState->caughtLines = { 4, 1 };
    Coordinator::persist(metadata, file());
    const nlohmann::json envelope = nlohmann::json::parse(stored());
    const std::vector<std::uint8_t> payload
        = prylcore::base64Decoded(envelope.at("payload").get<std::string>()).value();
    const std::string text(payload.begin(), payload.end());
    // Parsing sorts the keys again; the text must already have been written that way.
    EXPECT_EQ(text, nuzlockeJsonText(nlohmann::json::parse(text)));
    EXPECT_EQ(stored(), nuzlockeJsonText(envelope));
    EXPECT_EQ(nlohmann::json::parse(text).get<Metadata>(), metadata);
    // The quotes around active restrict the search to the key itself, so a longer word containing
    // it would not count.
    for (const char* absent : { "coldEncounterReplay", "resume_session", "\"active\"", "pendingCapture" })
        EXPECT_EQ(text.find(absent), std::string::npos) << absent;
}

TEST_F(NuzlockeSessionFileTest, ALockOfAnotherProcessKeepsTheCoordinatorOutUntilItGoes)
{
    // This short-lived coordinator creates the lock file, which the child opens without O_CREAT.
    coordinator();
    int ready[2];
    // The first pipe reports whether the child got the lock; the second keeps the child alive
    // until the parent closes its end.
    int release[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(release), 0);
    // Built before the fork because allocating memory in the child of a threaded process could
    // deadlock.
    const std::string lockFile = (folder() / Coordinator::lockName).string();
    const pid_t holder = ::fork();
    if (holder == 0) {
        // Only system calls here: the child of a threaded process.
        ::close(ready[0]);
        ::close(release[1]);
        const int descriptor = ::open(lockFile.c_str(), O_RDWR | O_CLOEXEC);
        const char locked = descriptor >= 0 && ::flock(descriptor, LOCK_EX | LOCK_NB) == 0 ? 1 : 0;
        if (::write(ready[1], &locked, 1) != 1)
            ::_exit(2);
        // This read blocks until the parent closes its write end. The child closed its own copy
        // above, without which end of file would never arrive.
        char ignored;
        (void)::read(release[0], &ignored, 1);
        ::_exit(0);
    }
    ASSERT_GT(holder, 0);
    ::close(ready[1]);
    ::close(release[0]);
    char locked = 0;
    const auto readResult = testsupport::readWithin(
        ready[0], &locked, 1, std::chrono::steady_clock::now() + std::chrono::seconds(60));
    ::close(ready[0]);
    // The result is kept and checked later. A failed ASSERT returns from the test at once, so the
    // child is released and reaped before any of these values is asserted.
    const std::string whileHeld = loading();
    ::close(release[1]);
    int status = 0;
    ASSERT_EQ(::waitpid(holder, &status, 0), holder);
    ASSERT_EQ(readResult, testsupport::PipeRead::value);
    ASSERT_EQ(locked, 1);
    EXPECT_EQ(whileHeld, NuzlockeSessionError(SessionCase::operationInProgress).what());
    // The child has been reaped, so its descriptor is closed and the lock has gone with it,
    // although the lock file remains.
    EXPECT_EQ(loading(), "loads");

    // And a second coordinator of this process while the first lives.
    const Coordinator first = coordinator();
    EXPECT_EQ(loading(), NuzlockeSessionError(SessionCase::operationInProgress).what());
}

TEST_F(NuzlockeSessionFileTest, ALinkInPlaceOfTheLockIsRefused)
{
    std::ofstream(folder() / "elsewhere") << "";
    // The link leads to an existing ordinary file, so opening through it would succeed; the link
    // itself is the reason for the refusal. The missing metadata file then shows that nothing is
    // written before the lock is settled.
    std::filesystem::create_symlink(folder() / "elsewhere", folder() / Coordinator::lockName);
    EXPECT_EQ(loading(), NuzlockeSessionError(SessionCase::storageFailed).what());
    EXPECT_FALSE(std::filesystem::exists(file()));
}

} // namespace
