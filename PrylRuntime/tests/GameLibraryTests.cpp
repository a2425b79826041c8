/*
 * Drives a game library on a real temporary folder, where each game has a folder named by the
 * SHA-1 of its image, holding game.gba and metadata.json, beside one shared lock file. The fixture
 * makes a fresh GameLibrary for each call, so results pass from one step to the next through the
 * disk alone. Tests damage those files directly, run imports in child processes under a file size
 * limit, or use the stage observer to stop a write at a chosen point, and then look at what a new
 * library finds. Titles, timestamps and error texts are checked separately without a folder.
 */
#include "PrylRuntime/library/GameLibrary.hpp"
#include "PrylRuntime/library/LibraryTitle.hpp"
#include "PrylRuntime/saves/GameSaveProfile.hpp"

#include "LibraryFixtures.hpp"

#include <gtest/gtest.h>

#include "Platform/Digest.hpp"
#include "PrylRuntime/saves/BatterySaveImage.hpp"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <functional>
#include <optional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace prylruntime;
using namespace libraryfixtures;
using namespace storefixtures;
using LibraryCase = LibraryError::Case;

class GameLibraryTest : public testsupport::TemporaryFolderTest {
protected:
    // The root is a subfolder, so the files a test writes into folder() for import do not appear
    // among rootNames().
    fs::path root() const { return folder() / "Library"; }
    // Each call constructs a new library, so a test cannot pass on state that an earlier instance
    // merely kept in memory.
    GameLibrary library() const { return GameLibrary(root(), { folder() / "patches", {} }); }

    // Writes `image` as a chosen file and imports it.
    LibraryGame import(const std::string& name, const Bytes& image)
    {
        const fs::path file = folder() / name;
        put(file, image);
        return library().importGame(file);
    }

    std::vector<std::string> rootNames() const { return names(root()); }
};

TEST_F(GameLibraryTest, ImportStoresTheImageAndAMetadataRecord)
{
    const Bytes image = gbaImage(4'096, 1);
    const auto before = std::chrono::system_clock::now();
    const LibraryGame game = import("My Game.gba", image);
    const std::string identity = GameSaveProfile::identify(image);
    EXPECT_EQ(game.romSHA1, identity);
    EXPECT_EQ(game.title, "My Game");
    // The stored time has millisecond precision and may fall just before the clock reading. A
    // reading of .6789 s stored as .678 passes once the extra millisecond makes it .679.
    EXPECT_GE(game.importedAt + std::chrono::milliseconds(1), before);
    EXPECT_FALSE(game.lastPlayedAt.has_value());
    EXPECT_EQ(rootNames(), (std::vector<std::string> { ".library-lock", identity }));
    EXPECT_EQ(contents(root() / identity / "game.gba"), image);
    // The last name climbs out of the entry folder to the lock file in the root, so one loop
    // checks that all three files are readable and writable by their owner alone.
    for (const char* name : { "game.gba", "metadata.json", "../.library-lock" }) {
        struct stat status { };
        ASSERT_EQ(::stat((root() / identity / name).c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 0777, 0600u) << name;
    }
    const Bytes record = contents(root() / identity / "metadata.json");
    // The record is compared as exact text: keys in alphabetical order, no white space, and no
    // lastPlayedAt key for a game that has not been played. A change in the JSON writer that
    // alters any of this fails here.
    EXPECT_EQ(std::string(record.begin(), record.end()),
        R"({"game":{"importedAt":")" + formatTimestamp(game.importedAt) + R"(","romSHA1":")" + identity
            + R"(","title":"My Game"},"schemaVersion":1})");
    EXPECT_EQ(library().games(), std::vector<LibraryGame> { game });
    EXPECT_EQ(library().gameURL(game), root() / identity / "game.gba");
}

TEST_F(GameLibraryTest, BadFilesAreRefusedAndChangeNothing)
{
    import("kept.gba", gbaImage(1'024, 9));
    // The root already holds one good game, so the comparison after each row also shows that a
    // refused import leaves existing entries in place.
    const std::vector<std::string> before = rootNames();
    Bytes badMarker = gbaImage(1'024, 2);
    badMarker[0xB2] = 0x95;
    Bytes badChecksum = gbaImage(1'024, 3);
    // Flipping a bit guarantees a mismatch whatever checksum the fixture computed.
    badChecksum[0xBD] ^= 1;
    struct Row {
        const char* name;
        // Each file is made when its row runs, just before the import that must refuse it.
        std::function<fs::path()> make;
        LibraryCase error;
    };
    const Row rows[] = {
        { "gbExtension",
            [&] {
                put(folder() / "a.gb", gbaImage(1'024, 4));
                return folder() / "a.gb";
            },
            LibraryCase::invalidGameFile },
        { "noExtension",
            [&] {
                put(folder() / "a", gbaImage(1'024, 4));
                return folder() / "a";
            },
            LibraryCase::invalidGameFile },
        { "tooShort",
            [&] {
                // The fixture builds a 192 byte image and the last byte is then dropped. The
                // resulting 191 bytes are one short of the smallest size that
                // SizeLimitsAreInclusive accepts.
                put(folder() / "s.gba", gbaImage(192, 5));
                auto b = contents(folder() / "s.gba");
                b.pop_back();
                put(folder() / "s.gba", b);
                return folder() / "s.gba";
            },
            LibraryCase::invalidGameFile },
        { "tooLarge",
            [&] {
                put(folder() / "l.gba", gbaImage(GameLibrary::maximumGameBytes + 1, 6));
                return folder() / "l.gba";
            },
            LibraryCase::gameTooLarge },
        { "badMarker",
            [&] {
                put(folder() / "m.gba", badMarker);
                return folder() / "m.gba";
            },
            LibraryCase::invalidGameFile },
        { "badChecksum",
            [&] {
                put(folder() / "c.gba", badChecksum);
                return folder() / "c.gba";
            },
            LibraryCase::invalidGameFile },
        { "symbolicLink",
            [&] {
                put(folder() / "t.gba", gbaImage(1'024, 7));
                // The link leads to an importable image, so the link itself is the reason for the
                // refusal.
                fs::create_symlink(folder() / "t.gba", folder() / "link.gba");
                return folder() / "link.gba";
            },
            LibraryCase::unsafePath },
        { "folder",
            [&] {
                fs::create_directory(folder() / "dir.gba");
                return folder() / "dir.gba";
            },
            LibraryCase::unsafePath },
    };
    for (const Row& row : rows) {
        const fs::path file = row.make();
        EXPECT_EQ(libraryError([&] { library().importGame(file); }), libraryCase(row.error)) << row.name;
        EXPECT_EQ(rootNames(), before) << row.name;
    }
}

TEST_F(GameLibraryTest, SizeLimitsAreInclusive)
{
    // Besides the lower size limit, this covers the extension in capitals, which is accepted like
    // .gba.
    EXPECT_NO_THROW(import("small.GBA", gbaImage(192, 1)));
    const LibraryGame largest = import("largest.gba", gbaImage(GameLibrary::maximumGameBytes, 2));
    EXPECT_NO_THROW(library().gameURL(largest));
}

TEST_F(GameLibraryTest, ImportingAStoredImageReturnsTheStoredEntry)
{
    const Bytes image = gbaImage(2'048, 1);
    const LibraryGame first = import("First.gba", image);
    library().rename(first, "Renamed");
    // The second file has another name but the same bytes. Entries are found by content, so the
    // file name does not replace the title the user chose.
    const LibraryGame again = import("Other name.gba", image);
    EXPECT_EQ(again.title, "Renamed");
    EXPECT_EQ(again.importedAt, first.importedAt);

    // A damaged stored image makes the import fail and stays as it is.
    const auto flipped = [](Bytes bytes) {
        // Byte 1,000 lies far behind the cartridge header and the length stays the same, so header
        // and size checks cannot notice the change; the digest has to.
        bytes[1'000] ^= 1;
        return bytes;
    };
    const auto longer = [](Bytes bytes) {
        bytes.push_back(0);
        return bytes;
    };
    const auto shorter = [](Bytes bytes) {
        bytes.resize(bytes.size() - 1);
        return bytes;
    };
    // The copies are 2,048, 2,049 and 2,047 bytes long. Importing the good file again does not
    // repair the entry, and gameURL refuses to hand out the damaged image.
    for (const Bytes& altered : { flipped(image), longer(image), shorter(image) }) {
        put(root() / first.romSHA1 / "game.gba", altered);
        EXPECT_EQ(libraryError([&] { import("Third.gba", image); }), libraryCase(LibraryCase::damagedEntry));
        EXPECT_EQ(contents(root() / first.romSHA1 / "game.gba"), altered);
        EXPECT_EQ(libraryError([&] { library().gameURL(first); }), libraryCase(LibraryCase::damagedEntry));
    }
}

// The import hashes the image while it copies it: the digest, the image it hands on and the stored copy
// are those of the file, whatever chunks the file arrives in.
TEST_F(GameLibraryTest, TheStreamedImportHandsOnTheFilesImageAndDigest)
{
    // The sizes are the smallest image, exactly 256 KiB, one byte more, and 1 MiB plus 3 bytes.
    // Reading in 256 KiB chunks would thus end in a short first chunk, on an exact boundary, with
    // one byte left over, and with three left over after several full chunks.
    for (std::size_t size : { std::size_t { 192 }, std::size_t { 262'144 }, std::size_t { 262'145 },
             std::size_t { 1'048'579 } }) {
        const Bytes image = gbaImage(size, static_cast<std::uint8_t>(size));
        put(folder() / "Streamed.gba", image);
        const std::string identity = platform::sha1Hex(image);
        // Imported without keeping the image, the stored copy is the file's.
        EXPECT_EQ(library().importGame(folder() / "Streamed.gba").romSHA1, identity) << size;
        EXPECT_EQ(contents(root() / identity / "game.gba"), image) << size;
        library().remove(library().games().front());

        const LoadedGame loaded = library().importAndLoadGame(folder() / "Streamed.gba");
        EXPECT_EQ(loaded.image.sha1(), identity) << size;
        EXPECT_EQ(loaded.image.bytes(), image) << size;
        EXPECT_EQ(loaded.game.romSHA1, identity) << size;
        EXPECT_EQ(contents(root() / identity / "game.gba"), image) << size;

        // Loading the entry reads the stored image once and hands on the same bytes and digest.
        const prylcore::CartridgeImage stored = library().loadGame(loaded.game);
        EXPECT_EQ(stored.sha1(), identity) << size;
        EXPECT_EQ(stored.bytes(), image) << size;
        // Importing it again hands on the file's image beside the stored entry and leaves nothing behind.
        EXPECT_EQ(library().importAndLoadGame(folder() / "Streamed.gba").image.sha1(), identity) << size;
    }
    for (const std::string& name : rootNames())
        EXPECT_TRUE(name == ".library-lock" || BatterySaveImage::validROMIdentity(name)) << name;
}

// Both files of a new entry are written before either is flushed, so that one commit of the file system can
// carry both.
TEST_F(GameLibraryTest, AnImportWritesBothFilesBeforeFlushingEither)
{
    put(folder() / "New.gba", gbaImage(4'096, 5));
    std::optional<std::vector<std::string>> writtenAtFirstFlush;
    GameLibrary observed(root(), { {}, {} }, [&](platform::DurableStage stage, const fs::path& target) {
        // Just the first flush is recorded. By the last one both files would exist in any order of
        // work, so overwriting the list would hide a library that flushes the first file before
        // writing the second.
        if (stage == platform::DurableStage::temporarySynced && !writtenAtFirstFlush)
            writtenAtFirstFlush = names(target.parent_path());
    });
    const LibraryGame game = observed.importGame(folder() / "New.gba");
    EXPECT_EQ(writtenAtFirstFlush, (std::vector<std::string> { "game.gba", "metadata.json" }));
    EXPECT_EQ(library().games(), std::vector<LibraryGame> { game });
}

// A copy that fails part way (the disk refuses the rest of the file) leaves no trace of the new game, also
// while the image it was to hand on is still being hashed.
TEST_F(GameLibraryTest, AnImportFailingMidwayLeavesNoPartialGame)
{
    import("Kept.gba", gbaImage(1'024, 3));
    // The image is 1 MiB, so the 300 KiB limit set below interrupts its copy part way.
    put(folder() / "Big.gba", gbaImage(1'048'576, 4));
    const std::vector<std::string> before = rootNames();
    const std::vector<std::function<void()>> imports { [&] { library().importGame(folder() / "Big.gba"); },
        [&] { library().importAndLoadGame(folder() / "Big.gba"); } };
    for (const auto& importBig : imports) {
        // EXPECT_EXIT runs this in a child process. The size limit and the ignored signal end with
        // that child, and the parent then inspects the folder it left.
        const auto importPastTheSizeLimit = [&] {
            // Writes past 300 KiB fail with EFBIG instead of raising the signal.
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit { 300 * 1024, 300 * 1024 };
            ::setrlimit(RLIMIT_FSIZE, &limit);
            const auto error = libraryError(importBig);
            std::fprintf(stderr, "%s\n", error ? error->what() : "imported");
            // Code 7 means the import failed with exactly this operation and EFBIG; success or a
            // different error gives 1. The text printed to stderr is matched by EXPECT_EXIT too.
            _exit(error && *error == LibraryError::io("write library file", EFBIG) ? 7 : 1);
        };
        EXPECT_EXIT(importPastTheSizeLimit(), testing::ExitedWithCode(7), "write library file");
        EXPECT_EQ(rootNames(), before);
        EXPECT_EQ(library().games().size(), 1u);
    }
}

// An image the library holds already is recognised before anything is written: its import succeeds where
// no copy of it could be written (the disk refuses files past 300 KiB).
TEST_F(GameLibraryTest, ImportingAStoredImageWritesNoCopy)
{
    const LibraryGame stored = import("Kept.gba", gbaImage(1'048'576, 4));
    put(folder() / "Again.gba", gbaImage(1'048'576, 4));
    const std::vector<std::string> before = rootNames();
    const auto importUnderTheSizeLimit = [&] {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit { 300 * 1024, 300 * 1024 };
        ::setrlimit(RLIMIT_FSIZE, &limit);
        // This stays empty if the import throws, and an empty optional does not equal the stored
        // game. Code 7 thus needs a successful import that returns the old entry, title Kept
        // included.
        std::optional<LibraryGame> imported;
        const auto error = libraryError([&] { imported = library().importGame(folder() / "Again.gba"); });
        std::fprintf(stderr, "%s\n", error ? error->what() : "imported");
        _exit(imported == stored ? 7 : 1);
    };
    EXPECT_EXIT(importUnderTheSizeLimit(), testing::ExitedWithCode(7), "imported");
    EXPECT_EQ(rootNames(), before);
}

TEST(LibraryTitle, ImportedTitlesFollowTheFileName)
{
    struct Row {
        std::string name;
        std::string title;
    };
    // Control characters, the no-break space and the zero width space count as blanks, and a name
    // of nothing but blanks becomes Untitled. Trimming also follows the cut: 79 letters, a space
    // and y are 81 characters, the cut to 80 leaves the space last, and 79 letters remain. In the
    // last row the accent belongs to the 80th character and is kept with it.
    const Row rows[] = {
        { " \t\x01 \u00a0", "Untitled" },
        { "Fire\tRed", "Fire Red" },
        { "a\u200bb", "a b" },
        { std::string(100, 'x'), std::string(80, 'x') },
        { std::string(79, 'x') + " y", std::string(79, 'x') },
        { "  padded  ", "padded" },
        { std::string(80, 'e') + "\u0301", std::string(79, 'e') + "e\u0301" },
    };
    for (const Row& row : rows)
        EXPECT_EQ(librarytitle::importedTitle(row.name), row.title) << row.name;
    // A letter with ten combining accents is one character of 21 bytes: 80 of them exceed 1,024 bytes
    // and are cut to 48.
    std::string accented;
    for (int i = 0; i < 90; ++i) {
        accented += "e";
        for (int mark = 0; mark < 10; ++mark)
            accented += "\u0301";
    }
    const std::string cut = librarytitle::importedTitle(accented);
    // 48 characters take 48 * 21 = 1,008 bytes and a 49th would make 1,029, past the limit of
    // 1,024. The cut falls between whole characters, so no letter loses some of its accents.
    EXPECT_EQ(cut.size(), 48u * 21);
    // A title made by import has to satisfy the same rule that rename enforces.
    EXPECT_TRUE(librarytitle::isTitle(cut));
}

TEST(LibraryTitle, TitleRule)
{
    // Each pair is one visible character of two code points and three bytes. The text is 80
    // characters but 160 code points and 240 bytes, so it is valid only if characters are counted.
    const std::string decomposed80 = [] {
        std::string text;
        for (int i = 0; i < 80; ++i)
            text += "e\u0301";
        return text;
    }();
    struct Row {
        std::string text;
        bool valid;
    };
    // isTitle judges the text as it stands and repairs nothing: outer blanks, controls such as
    // U+0085, the invisible soft hyphen and bytes that are not UTF-8 make it false. Import
    // replaces an inner tab by a space, but here the tab is refused.
    const Row rows[] = {
        { "Emerald", true },
        { "", false },
        { std::string(80, 'x'), true },
        { std::string(81, 'x'), false },
        { decomposed80, true },
        { " lead", false },
        { "trail\n", false },
        { "in\u0085side", false },
        { "tab\tinside", false },
        { "soft\u00adhyphen", false },
        { "inner space", true },
        { std::string("\xff\xfe", 2), false },
    };
    for (const Row& row : rows)
        EXPECT_EQ(librarytitle::isTitle(row.text), row.valid) << row.text;
    // 60 characters of 21 bytes are 1,260 bytes: within the 80 characters but over the byte limit,
    // which therefore applies on its own.
    std::string overBytes;
    for (int i = 0; i < 60; ++i) {
        overBytes += "e";
        for (int mark = 0; mark < 10; ++mark)
            overBytes += "\u0301";
    }
    EXPECT_FALSE(librarytitle::isTitle(overBytes));
}

TEST_F(GameLibraryTest, RenameTrimsAndRefusesBadTitles)
{
    const LibraryGame game = import("Game.gba", gbaImage(512, 1));
    library().rename(game, "  Spaced out \n");
    EXPECT_EQ(library().games().front().title, "Spaced out");
    const Bytes record = contents(root() / game.romSHA1 / "metadata.json");
    // The first title is empty once trimmed, the second is one character too long, and the third
    // has a control character inside, which trimming does not reach. The record must stay byte for
    // byte as the good rename left it.
    for (const std::string& bad : { std::string("   "), std::string(81, 'x'), std::string("a\x01z") }) {
        EXPECT_EQ(libraryError([&] { library().rename(game, bad); }), libraryCase(LibraryCase::invalidTitle));
        EXPECT_EQ(contents(root() / game.romSHA1 / "metadata.json"), record);
    }
    library().rename(game, "Red/Blue");
    const Bytes slashed = contents(root() / game.romSHA1 / "metadata.json");
    // The slash is stored escaped, as JSON permits, and comes back plain when the record is read.
    EXPECT_NE(std::string(slashed.begin(), slashed.end()).find(R"("title":"Red\/Blue")"), std::string::npos);
    EXPECT_EQ(library().games().front().title, "Red/Blue");
}

TEST_F(GameLibraryTest, ListingOrdersByLastUseThenTitleThenIdentity)
{
    const LibraryGame a = import("Beta.gba", gbaImage(512, 1));
    const LibraryGame b = import("Alpha.gba", gbaImage(512, 2));
    const LibraryGame c = import("Gamma.gba", gbaImage(512, 3));
    // Give all three one import date so titles decide.
    for (const LibraryGame& game : { a, b, c }) {
        const fs::path record = root() / game.romSHA1 / "metadata.json";
        Bytes text = contents(record);
        std::string json(text.begin(), text.end());
        // A formatted timestamp is 24 characters long, so old and new text have the same length.
        // An unplayed game has no other date in its record.
        json.replace(json.find(formatTimestamp(game.importedAt)), 24, "2026-01-02T03:04:05.678Z");
        put(record, Bytes(json.begin(), json.end()));
    }
    auto titles = [&] {
        std::vector<std::string> result;
        for (const LibraryGame& game : library().games())
            result.push_back(game.title);
        return result;
    };
    EXPECT_EQ(titles(), (std::vector<std::string> { "Alpha", "Beta", "Gamma" }));
    library().markPlayed(c);
    // A played game comes before those without a last use, which keep their order by title.
    EXPECT_EQ(titles(), (std::vector<std::string> { "Gamma", "Alpha", "Beta" }));
    EXPECT_TRUE(library().games().front().lastPlayedAt.has_value());

    library().rename(a, "Alpha");
    // Both unplayed games are now called Alpha and share an import date, so their identities must
    // decide between places 1 and 2. Gamma keeps place 0 because it was played.
    const auto games = library().games();
    EXPECT_EQ(games[1].title, "Alpha");
    EXPECT_EQ(games[2].title, "Alpha");
    EXPECT_LT(games[1].romSHA1, games[2].romSHA1);
}

TEST_F(GameLibraryTest, ListingSkipsForeignNamesAndFailsOnADamagedEntry)
{
    const LibraryGame game = import("Game.gba", gbaImage(512, 1));
    // The three folders have a name in capitals, one of 39 digits, and one with a leading dot.
    // They are not entry names, so the listing passes over them although they contain no record.
    std::string upper = game.romSHA1;
    std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
    fs::create_directory(root() / upper);
    fs::create_directory(root() / game.romSHA1.substr(1));
    fs::create_directory(root() / ".import-leftover");
    EXPECT_EQ(library().games().size(), 1u);

    const fs::path record = root() / game.romSHA1 / "metadata.json";
    const Bytes good = contents(record);
    const std::string text(good.begin(), good.end());
    // The text to replace must occur in the record; otherwise find returns npos and replace throws
    // std::out_of_range.
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string changed = text;
        changed.replace(changed.find(from), from.size(), to);
        return Bytes(changed.begin(), changed.end());
    };
    // The rows are an unknown schema version, a time without its fraction, an untrimmed title, an
    // identity that differs from the folder name, an empty record, a broken one and one over the
    // size limit. Each makes the whole listing fail instead of dropping the game silently.
    const Bytes damaged[] = {
        replaced("\"schemaVersion\":1", "\"schemaVersion\":2"),
        replaced(formatTimestamp(game.importedAt), formatTimestamp(game.importedAt).substr(0, 19) + "Z"),
        replaced("\"title\":\"Game\"", "\"title\":\" Game\""),
        replaced(game.romSHA1, std::string(40, '0')),
        Bytes {},
        Bytes { '{' },
        Bytes(GameLibrary::maximumMetadataBytes + 1, ' '),
    };
    for (const Bytes& bytes : damaged) {
        put(record, bytes);
        EXPECT_EQ(libraryError([&] { library().games(); }), libraryCase(LibraryCase::damagedEntry));
    }
    put(record, good);
    EXPECT_EQ(library().games().size(), 1u);
    fs::remove(record);
    // An absent record is reported as the failed read with ENOENT, unlike an unreadable one, which
    // is a damaged entry.
    EXPECT_EQ(libraryError([&] { library().games(); }), LibraryError::io("read game file", ENOENT));
}

TEST_F(GameLibraryTest, AnEntryThatLostItsImageIsDamagedAndTheOthersStayUsable)
{
    const LibraryGame kept = import("Kept.gba", gbaImage(512, 1));
    const Bytes lostImage = gbaImage(512, 2);
    const LibraryGame lost = import("Lost.gba", lostImage);
    fs::remove(root() / lost.romSHA1 / "game.gba");

    // One entry without its image stops the listing, but calls that name an intact game, such as
    // gameURL below, still work. Importing the lost image again does not restore it; the entry has
    // to be removed first.
    EXPECT_EQ(libraryError([&] { library().games(); }), libraryCase(LibraryCase::damagedEntry));
    EXPECT_EQ(libraryError([&] { library().gameURL(lost); }), libraryCase(LibraryCase::damagedEntry));
    EXPECT_EQ(libraryError([&] { library().markPlayed(lost); }), libraryCase(LibraryCase::damagedEntry));
    EXPECT_EQ(libraryError([&] { import("Again.gba", lostImage); }), libraryCase(LibraryCase::damagedEntry));
    EXPECT_EQ(library().gameURL(kept), root() / kept.romSHA1 / "game.gba");
    // Removing the damaged entry lists the library again.
    library().remove(lost);
    EXPECT_EQ(library().games(), std::vector<LibraryGame> { kept });
}

TEST_F(GameLibraryTest, ARootThatIsNoFolderOrCannotBeCreatedIsTheLibrarysError)
{
    put(folder() / "file", Bytes { 1 });
    EXPECT_EQ(libraryError([&] {
        GameLibrary(folder() / "file", { {}, {} }).games();
    }),
        libraryCase(LibraryCase::unsafePath));
    // A single path component of 300 characters exceeds the usual file system limit of 255, so
    // creating the root fails with a predictable error.
    const fs::path overlong = folder() / std::string(300, 'x') / "Library";
    EXPECT_EQ(libraryError([&] {
        GameLibrary(overlong, { {}, {} }).games();
    }),
        LibraryError::io("open library directory", ENAMETOOLONG));
}

TEST_F(GameLibraryTest, RemoveDeletesTheEntryOnce)
{
    const LibraryGame game = import("Game.gba", gbaImage(512, 1));
    library().remove(game);
    EXPECT_TRUE(library().games().empty());
    // The lock file outlives the last game, since it belongs to the library and not to an entry.
    EXPECT_EQ(rootNames(), std::vector<std::string> { ".library-lock" });
    EXPECT_EQ(libraryError([&] { library().remove(game); }), libraryCase(LibraryCase::missingGame));
    EXPECT_EQ(libraryError([&] { library().gameURL(game); }), libraryCase(LibraryCase::missingGame));
    LibraryGame unsafe = game;
    // The altered identity still has 40 characters, so a check of the length alone would let it
    // climb out of the root.
    unsafe.romSHA1 = "../" + game.romSHA1.substr(3);
    EXPECT_EQ(libraryError([&] { library().remove(unsafe); }), libraryCase(LibraryCase::unsafePath));
}

TEST_F(GameLibraryTest, UnsafeLockAndEntryPathsAreRefused)
{
    const LibraryGame game = import("Game.gba", gbaImage(512, 1));
    // The link leads to the real lock file moved elsewhere. ELOOP shows that the lock is opened
    // without following links.
    fs::rename(root() / ".library-lock", folder() / "lock");
    fs::create_symlink(folder() / "lock", root() / ".library-lock");
    EXPECT_EQ(libraryError([&] { library().games(); }), LibraryError::io("open library lock", ELOOP));
    fs::remove(root() / ".library-lock");
    fs::create_directory(root() / ".library-lock");
    // For a folder in place of the lock, the test asks for a failure without fixing which one.
    EXPECT_TRUE(libraryError([&] { library().games(); }).has_value());
    fs::remove(root() / ".library-lock");

    // The linked image has the right bytes, so the entry is refused for the link and not for its
    // content.
    fs::rename(root() / game.romSHA1 / "game.gba", folder() / "image");
    fs::create_symlink(folder() / "image", root() / game.romSHA1 / "game.gba");
    EXPECT_EQ(libraryError([&] { library().games(); }), libraryCase(LibraryCase::unsafePath));
    EXPECT_EQ(libraryError([] {
        GameLibrary("relative", { {}, {} }).games();
    }),
        libraryCase(LibraryCase::unsafePath));
}

TEST_F(GameLibraryTest, OperationsWaitForTheLibraryLock)
{
    // The first listing creates the root and its lock file, which the test then locks itself.
    library().games();
    std::atomic<bool> imported = false;
    put(folder() / "Game.gba", gbaImage(512, 1));
    // The thread is declared outside the block because it can finish only after held is destroyed.
    // Joining inside the block would wait forever.
    std::thread other;
    {
        const fs::path lockFile = root() / ".library-lock";
        platform::ExclusiveFileLock held(lockFile);
        other = std::thread([&] {
            library().importGame(folder() / "Game.gba");
            imported = true;
        });
        // Seeing a waiter on the lock proves that the import has reached it, so the check that
        // nothing is imported yet does not merely pass because the thread started late. A failed
        // expectation carries on to the join, which a joinable thread needs before it is
        // destroyed.
        EXPECT_TRUE(testsupport::waitUntil([&] { return testsupport::someoneWaitsForLock(lockFile); }))
            << "the import never waited for the lock";
        EXPECT_FALSE(imported);
    }
    other.join();
    EXPECT_TRUE(imported);
}

// Every durable write of the library, failed or killed at every stage, leaves the old or the new library
// whole, as a later process finds it.
enum class Operation { import, markPlayed, remove };
// error throws from the observer, so the library can clean up as the exception passes; kill ends
// the process on the spot, so no cleanup runs.
enum class Mode { error, kill };

struct LibraryFault {
    Operation operation;
    platform::DurableStage stage;
    int occurrence; // which report of the stage, counted from 1
    Mode mode;
};

// Each mode yields 12 faults: six for import, two for remove and four for markPlayed, 24 in all.
// Remove has no temporary stages in the list.
std::vector<LibraryFault> libraryFaults()
{
    using platform::DurableStage;
    std::vector<LibraryFault> faults;
    for (Mode mode : { Mode::error, Mode::kill }) {
        // Import: two new files, then the folder's rename.
        for (int occurrence : { 1, 2 })
            for (DurableStage stage : { DurableStage::temporarySynced, DurableStage::temporaryClosed })
                faults.push_back({ Operation::import, stage, occurrence, mode });
        for (DurableStage stage : { DurableStage::replaced, DurableStage::folderSynced }) {
            faults.push_back({ Operation::import, stage, 1, mode });
            faults.push_back({ Operation::remove, stage, 1, mode });
        }
        // markPlayed is listed with one report of each stage, for the single metadata record it
        // rewrites.
        for (DurableStage stage : { DurableStage::temporarySynced, DurableStage::temporaryClosed,
                 DurableStage::replaced, DurableStage::folderSynced })
            faults.push_back({ Operation::markPlayed, stage, 1, mode });
    }
    return faults;
}

class GameLibraryFault : public GameLibraryTest, public testing::WithParamInterface<LibraryFault> { };

TEST_P(GameLibraryFault, LeavesTheOldOrTheNewLibraryWhole)
{
    const LibraryFault fault = GetParam();
    const LibraryGame existing = import("Existing.gba", gbaImage(512, 1));
    put(folder() / "New.gba", gbaImage(512, 2));
    const std::vector<LibraryGame> before = library().games();
    int seen = 0;
    auto run = [&](std::function<void()> atFault) {
        GameLibrary faulty(root(), { {}, {} }, [&](platform::DurableStage stage, const fs::path&) {
            // Reports of other stages are not counted, and the fault fires once, when the count
            // matches. For occurrence 2 of temporaryClosed, the first close raises seen to 1 and
            // the second triggers it.
            if (stage == fault.stage && ++seen == fault.occurrence)
                atFault();
        });
        switch (fault.operation) {
        case Operation::import:
            faulty.importGame(folder() / "New.gba");
            break;
        case Operation::markPlayed:
            faulty.markPlayed(existing);
            break;
        case Operation::remove:
            faulty.remove(existing);
            break;
        }
    };
    // A fault whose stage is not reached fails the test in both modes, as nothing is thrown and no
    // signal arrives. The killed run is a child process working on the same folder, so the checks
    // below read what it left on disk.
    if (fault.mode == Mode::error)
        EXPECT_THROW(run([] { throw std::runtime_error("injected"); }), std::runtime_error);
    else
        EXPECT_EXIT(run([] { std::raise(SIGKILL); }), testing::KilledBySignal(SIGKILL), "");

    const std::vector<LibraryGame> after = library().games();
    // The replacement is the commit point. A fault reported at replaced or later must show the new
    // library, even though the call itself failed; an earlier fault must show the old one.
    const bool committed = fault.stage == platform::DurableStage::replaced
        || fault.stage == platform::DurableStage::folderSynced;
    switch (fault.operation) {
    case Operation::import:
        EXPECT_EQ(after.size(), committed ? 2u : 1u);
        break;
    case Operation::markPlayed:
        ASSERT_EQ(after.size(), 1u);
        EXPECT_EQ(after.front().lastPlayedAt.has_value(), committed);
        EXPECT_EQ(after.front().title, existing.title);
        break;
    case Operation::remove:
        EXPECT_EQ(after.empty(), committed);
        break;
    }
    // gameURL checks the stored image as well, so a listed game with an incomplete image fails
    // here.
    for (const LibraryGame& game : after)
        EXPECT_NO_THROW(library().gameURL(game));
    // After a killed run, temporary names may remain, so the exact folder content is checked for
    // thrown errors alone. Names beginning with .removed- may stay; any other leftover fails the
    // comparison.
    if (fault.mode == Mode::error && !committed) {
        EXPECT_EQ(library().games(), before);
        std::vector<std::string> visible;
        for (const std::string& name : rootNames())
            if (name.rfind(".removed-", 0) != 0)
                visible.push_back(name);
        EXPECT_EQ(visible, (std::vector<std::string> { ".library-lock", existing.romSHA1 }));
    }
}

// Each fault becomes a test of its own, so it starts with a new fixture and its own count of
// stages.
INSTANTIATE_TEST_SUITE_P(EveryStage, GameLibraryFault, testing::ValuesIn(libraryFaults()));

TEST(LibraryTimestamp, FormatsAndParsesWithFractionalSeconds)
{
    const auto parsed = parseTimestamp("2026-01-02T03:04:05.678Z");
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(formatTimestamp(*parsed), "2026-01-02T03:04:05.678Z");
    // The digits are a decimal fraction and not a number of milliseconds: .6 is 600 ms, which is
    // 678 - 78.
    EXPECT_EQ(parseTimestamp("2026-01-02T03:04:05.6Z"), *parsed - std::chrono::milliseconds(78));
    // The refused texts lack the fraction or the Z, name 30 February or hour 24, use a space for
    // the T, have a point without digits, or are empty.
    for (const char* bad : { "2026-01-02T03:04:05Z", "2026-01-02T03:04:05.678", "2026-02-30T03:04:05.678Z",
             "2026-01-02T24:04:05.678Z", "2026-01-02 03:04:05.678Z", "2026-01-02T03:04:05.Z", "" })
        EXPECT_EQ(parseTimestamp(bad), std::nullopt) << bad;
}

TEST(LibraryError, UserTextsAreFixed)
{
    EXPECT_STREQ(LibraryError(LibraryCase::invalidGameFile).what(),
        "Choose a valid Game Boy Advance (.gba) game file.");
    EXPECT_STREQ(LibraryError(LibraryCase::gameTooLarge).what(), "Game files must be 32 MB or smaller.");
    EXPECT_STREQ(
        LibraryError(LibraryCase::invalidTitle).what(), "Enter a game title between 1 and 80 characters.");
    EXPECT_STREQ(
        LibraryError(LibraryCase::unsafePath).what(), "The game library contains an unsafe file path.");
    EXPECT_STREQ(LibraryError(LibraryCase::missingGame).what(), "This game is no longer in the library.");
    EXPECT_STREQ(LibraryError(LibraryCase::damagedEntry).what(), "This library entry is damaged.");
    // An io error joins the fixed sentence, the name of the operation and the system's text for
    // the errno value.
    EXPECT_STREQ(LibraryError::io("install game", ENOSPC).what(),
        "The game library could not be updated: install game: No space left on device");
}

} // namespace
