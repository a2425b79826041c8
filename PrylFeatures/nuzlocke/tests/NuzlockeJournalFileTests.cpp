/*
 * Round-trips journal images through NuzlockeJournalFile in a real temporary folder and checks the
 * bytes, modes and names it leaves on disk. The tests persist the image built by image(), change
 * the stored text behind the journal's back, and expect a read to give an equal image or refuse.
 * The fixture's raw access needs no journal object, but each test keeps one open because it holds
 * the directory. Later tests stop writes midway and contend for that hold.
 */
#include "Platform/Digest.hpp"
#include "Platform/DurableFile.hpp"
#include "PrylCore/Base64.hpp"
#include "PrylFeatures/nuzlocke/NuzlockeJournalFile.hpp"
#include "PrylFeatures/nuzlocke/NuzlockeJsonText.hpp"
#include "PrylFeatures/nuzlocke/NuzlockeLimits.hpp"
#include "PrylFeatures/nuzlocke/tests/NuzlockeTestValues.hpp"
#include "tests/support/TemporaryFolder.hpp"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <sys/stat.h>

using namespace prylfeatures;
using namespace nuzlocketest;
using pryltradestorage::JournalWriteStage;
using Event = NuzlockeEvent;

namespace {

// An image with a pending capture whose base64 source holds "/".
NuzlockeJournalImage image()
{
    const NuzlockeBinding binding = NuzlockeBinding::make(profile, session, 1);
    NuzlockeCaptureIntent capture = intent(encounter());
    // Base64 writes six set bits as "/", so three aligned 0xff bytes become "////". The source
    // must hold at least eight bytes, and those first eight keep their values.
    std::fill(capture.source.begin() + 8, capture.source.end(), 0xff);
    // Tests compare reads with a fresh image(), so two calls must build equal images.
    NuzlockeJournalImage image { 1, binding, 0, std::nullopt, std::nullopt, {}, {}, {} };
    for (const Event& event :
        { Event { Event::EncounterStart { encounter() } }, Event { Event::CaptureIntent { capture } } }) {
        // Taken before apply, which moves the state's sequence on: the two events get 1 and 2.
        const std::int64_t sequence = image.state.sequence + 1;
        image.state.apply(event, sequence);
        image.pending.push_back(
            NuzlockeJournalEvent::make(binding.operation(sequence), sequence, fireRed, 1, event));
    }
    return image;
}

class NuzlockeJournalFileTest : public testsupport::TemporaryFolderTest {
protected:
    std::filesystem::path directory() const { return folder() / "events"; }
    std::filesystem::path file() const { return directory() / NuzlockeJournalFile::fileName; }

    // Gives an empty string when the file is missing, since the failed stream yields no
    // characters.
    std::string stored() const
    {
        std::ifstream in(file(), std::ios::binary);
        return { std::istreambuf_iterator<char>(in), {} };
    }

    void store(const std::string& text) const
    {
        // The stream is a temporary, so the text is flushed and closed before the next statement
        // reads the file.
        std::ofstream(file(), std::ios::binary | std::ios::trunc) << text;
    }

    // A file sealed as the writer seals one, around any image text.
    void seal(const std::string& imageText) const
    {
        const std::vector<std::uint8_t> bytes(imageText.begin(), imageText.end());
        store(nuzlockeJsonText(
            { { "image", prylcore::base64Encoded(bytes) }, { "sha256", platform::sha256Hex(bytes) } }));
    }

    // Finds temporary files by their name prefix, so it must follow the writer's naming or the
    // emptiness checks prove nothing. The directory must exist, or the iterator throws.
    std::vector<std::string> leftovers() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(directory()))
            if (entry.path().filename().string().starts_with(".nuzlocke-"))
                names.push_back(entry.path().filename());
        return names;
    }
};

TEST_F(NuzlockeJournalFileTest, ImageReadsBackFromItsSealedEnvelope)
{
    const NuzlockeJournalFile journal(directory());
    // A journal never written reads as empty, not as an error.
    EXPECT_FALSE(journal.read());
    journal.persist(image());
    EXPECT_EQ(journal.read(), image());

    const std::string text = stored();
    EXPECT_TRUE(text.starts_with(R"({"image":")"));
    const auto envelope = nlohmann::json::parse(text);
    const auto imageBytes = *prylcore::base64Decoded(envelope["image"].get<std::string>());
    const std::string imageText(imageBytes.begin(), imageBytes.end());
    // Keys are sorted, so "acknowledgedState" right after "acknowledged" shows that the empty
    // acknowledgedEvent and acknowledgedOperation were left out.
    EXPECT_TRUE(imageText.starts_with(R"({"acknowledged":0,"acknowledgedState":)")) << imageText;
    // The digest covers the decoded image bytes, not their base64 text.
    EXPECT_EQ(envelope["sha256"], platform::sha256Hex(imageBytes));

    struct stat status { };
    ASSERT_EQ(::stat(directory().c_str(), &status), 0);
    // The mask drops the file type bits and leaves the permissions: owner access alone, for
    // directory and file.
    EXPECT_EQ(status.st_mode & 0777, 0700U);
    ASSERT_EQ(::stat(file().c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600U);
}

TEST_F(NuzlockeJournalFileTest, SlashesOfTheBase64ImageAreEscaped)
{
    const NuzlockeJournalFile journal(directory());
    // Base64 of text writes "/" for a "?" at every third byte: three in a row hold one.
    NuzlockeJournalImage slashed = image();
    slashed.binding.profile = "???";
    journal.persist(slashed);
    const std::string text = stored();
    // Without a slash in the text the loop below would pass without checking anything.
    ASSERT_NE(text.find('/'), std::string::npos);
    for (std::size_t at = text.find('/'); at != std::string::npos; at = text.find('/', at + 1))
        EXPECT_EQ(text[at - 1], '\\');
    EXPECT_EQ(journal.read(), slashed);
}

TEST_F(NuzlockeJournalFileTest, AcknowledgementKeysMayBeMissingOrNull)
{
    const NuzlockeJournalFile journal(directory());
    NuzlockeJournalImage acknowledged = image();
    acknowledged.acknowledged = 1;
    acknowledged.acknowledgedOperation = acknowledged.pending.front().operation;
    // The file layer stores what it is given: event 1 stays pending here although it is also the
    // acknowledged one.
    acknowledged.acknowledgedEvent = acknowledged.pending.front();
    journal.persist(acknowledged);
    EXPECT_EQ(journal.read(), acknowledged);

    nlohmann::json withNulls = image();
    withNulls["acknowledgedOperation"] = nullptr;
    withNulls["acknowledgedEvent"] = nullptr;
    // Sealed again with a matching digest, so the read gets as far as the null keys.
    store(NuzlockeJournalFile::seal(nuzlockeJsonText(withNulls)));
    EXPECT_EQ(journal.read(), image());
}

TEST_F(NuzlockeJournalFileTest, AnyFlippedBitIsRefusedOrChangesNothing)
{
    const NuzlockeJournalFile journal(directory());
    journal.persist(image());
    const std::string original = stored();
    for (std::size_t at = 0; at < original.size(); ++at) {
        std::string flipped = original;
        // One bit per byte, moving with the position: byte 10, the first base64 letter, has bit 2
        // flipped, which turns "e" (0x65) into "a" (0x61).
        flipped[at] = static_cast<char>(flipped[at] ^ (1 << (at % 8)));
        store(flipped);
        try {
            // Base64 may ignore the spare bits of its last letter; the image is then the same.
            EXPECT_EQ(journal.read(), image()) << "accepted a flip at " << at;
        } catch (const NuzlockeError& error) {
            EXPECT_EQ(error.errorCase(), NuzlockeError::Case::journalCorrupt);
        } catch (const nlohmann::json::exception&) {
        }
    }
}

TEST_F(NuzlockeJournalFileTest, ALetterSwappedInTheImageFailsTheDigest)
{
    const NuzlockeJournalFile journal(directory());
    journal.persist(image());
    std::string text = stored();
    // The search starts after the ten characters of {"image":" and finds the "A" in "OjAs", the
    // base64 of ":0,". As "B" it decodes to ":0l", still valid base64, so the digest has to catch
    // it.
    const std::size_t letter = text.find_first_of("ABCDEFGH", 10);
    text[letter] = text[letter] == 'A' ? 'B' : 'A';
    store(text);
    expectError(NuzlockeError::Case::journalCorrupt, [&] { journal.read(); });
    // A character outside the base64 alphabet surfaces as a JSON exception instead of
    // journalCorrupt.
    text[letter] = '*';
    store(text);
    EXPECT_THROW(journal.read(), nlohmann::json::exception);
}

TEST_F(NuzlockeJournalFileTest, StoredFileIsBoundedBeforeItIsParsed)
{
    const NuzlockeJournalFile journal(directory());
    journal.persist(image());
    std::string text = stored();
    // Trailing spaces are valid JSON and lie outside the digest, so size is all that changes. A
    // file of exactly journalBytes is read, one byte more is refused.
    text.resize(static_cast<std::size_t>(NuzlockeLimits::journalBytes), ' ');
    store(text);
    EXPECT_EQ(journal.read(), image());
    text.push_back(' ');
    store(text);
    expectError(NuzlockeError::Case::journalCorrupt, [&] { journal.read(); });
}

TEST_F(NuzlockeJournalFileTest, FailedWriteKeepsThePreviousFileAndNoTemporary)
{
    const NuzlockeJournalFile journal(directory());
    journal.persist(image());
    NuzlockeJournalImage next = image();
    next.acknowledged = 2;
    // These stages come before the rename, so the previous file is still in place.
    for (JournalWriteStage stop : { JournalWriteStage::temporaryCreated, JournalWriteStage::partialWrite,
             JournalWriteStage::fileSynced }) {
        EXPECT_THROW(journal.persist(next,
                         [&](JournalWriteStage stage) {
                             if (stage == stop)
                                 throw std::runtime_error("stopped");
                         }),
            std::runtime_error);
        EXPECT_EQ(journal.read(), image());
        EXPECT_TRUE(leftovers().empty());
    }
    const platform::FlushCalls failing { [](int) {
                                            errno = EIO;
                                            return -1;
                                        },
        [](int) { return 0; } };
    // The replaced calls must be put back before the last persist, which needs a working flush.
    const platform::FlushCalls kept = platform::exchangeFlushCalls(failing);
    // A failed flush is reported as journalCorrupt, while the exception thrown by the callback
    // above came through unchanged.
    expectError(NuzlockeError::Case::journalCorrupt, [&] { journal.persist(next); });
    platform::exchangeFlushCalls(kept);
    EXPECT_EQ(journal.read(), image());
    EXPECT_TRUE(leftovers().empty());
    // A failed write does not disable the file object: the same one writes again.
    journal.persist(next);
    EXPECT_EQ(journal.read(), next);
}

TEST_F(NuzlockeJournalFileTest, OneJournalAtATimeHoldsTheDirectory)
{
    // The optional lets the test end the holder's life midway, and its destruction frees the
    // directory.
    std::optional<NuzlockeJournalFile> holder(std::in_place, directory());
    expectError(NuzlockeError::Case::sequenceConflict, [&] { NuzlockeJournalFile second(directory()); });
    holder.reset();
    EXPECT_NO_THROW(NuzlockeJournalFile second(directory()));
}

} // namespace
