/*
 * Stores game images in folders named by their SHA-1 under one root, each holding game.gba and
 * metadata.json. An operation takes the in-process mutex first and then the file lock in withLock,
 * which also creates and checks the root. Reading goes through readEntry for the metadata and
 * loadOwnedROM for the image. A new entry is assembled in a dot-named folder and renamed into
 * place once complete, so a listing does not meet a half-written one. prepare patches a stored
 * base and sends the result through the same import. readingFile and durably turn platform errors
 * into LibraryError.
 */
#include "PrylRuntime/library/GameLibrary.hpp"

#include "Platform/BackgroundSha1Stream.hpp"
#include "Platform/JsonInteger.hpp"
#include "Platform/JsonReading.hpp"
#include "PrylRuntime/library/DataFolder.hpp"
#include "PrylRuntime/library/LibraryTitle.hpp"
#include "PrylRuntime/library/LiquidCrystalPatch.hpp"
#include "PrylRuntime/saves/BatterySaveImage.hpp"
#include "PrylRuntime/saves/GameSaveProfile.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <exception>
#include <system_error>

namespace prylruntime {
namespace {

namespace fs = std::filesystem;
using platform::DurableFileError;
using platform::PathType;
using Case = LibraryError::Case;

// Reaches past offset 0xBD, the last byte validateHeader reads, so an image of at least this size
// can be indexed there without further checks.
constexpr std::size_t minimumGameBytes = 192;
// decodeMetadata refuses a record with another number, so raising this makes existing entries
// unreadable unless the decoder also accepts the old one.
constexpr int schemaVersion = 1;

// Being noreturn lets a switch case end with this call without a break, and lets functions with a
// return value end a branch with it.
[[noreturn]] void fail(Case errorCase)
{
    throw LibraryError(errorCase);
}

// An identity becomes a path component in entryFolder, so its format is checked before any path
// built from it is used.
void requireIdentityFormat(std::string_view identity)
{
    if (!BatterySaveImage::validROMIdentity(identity))
        fail(Case::unsafePath);
}

// The library's error for a platform call that failed with `error`.
[[noreturn]] void failIO(std::string_view label, const std::error_code& error)
{
    throw LibraryError::io(label, error.value());
}

// The item's own type, not a link's target.
PathType typeOf(const fs::path& path)
{
    try {
        return platform::pathType(path);
    } catch (const DurableFileError& error) {
        throw LibraryError::io("inspect game file", error.errorNumber());
    }
}

// Whether an entry folder exists, following a link.
bool entryExists(const fs::path& path)
{
    std::error_code error;
    // A missing item is a plain false with no error set; the error is left for an item that could
    // not be inspected.
    const bool found = fs::exists(path, error);
    if (error)
        failIO("inspect game file", error);
    return found;
}

// The item's own type must be `required`. A missing item makes the entry damaged: the root and an
// entry folder are checked only once they are known to exist, and an entry needs its image.
void requireType(const fs::path& path, PathType required)
{
    const PathType type = typeOf(path);
    if (type == PathType::missing)
        fail(Case::damagedEntry);
    if (type != required)
        fail(Case::unsafePath);
}

// Runs a step of reading a game or metadata file and turns its failure into the library's error.
template <typename Step> auto readingFile(Step step) -> decltype(step())
{
    try {
        return step();
    } catch (const DurableFileError& error) {
        // A file that opened but could not be read counts as a damaged entry and loses its error
        // number; the other failures keep theirs, except an unsafe path. A LibraryError thrown by
        // the step itself passes through unchanged.
        switch (error.errorCase()) {
        case DurableFileError::Case::unsafePath:
            fail(Case::unsafePath);
        case DurableFileError::Case::inspectFile:
            throw LibraryError::io("inspect game file", error.errorNumber());
        case DurableFileError::Case::readFile:
            fail(Case::damagedEntry);
        default:
            throw LibraryError::io("read game file", error.errorNumber());
        }
    }
}

// Opens a regular file whose size is within the bounds of its kind.
platform::ReadOnlyFile openRegularFile(const fs::path& path, std::size_t maximum, bool gameFile)
{
    return readingFile([&] {
        auto file = platform::ReadOnlyFile::open(path);
        if (!file)
            throw LibraryError::io("read game file", ENOENT);
        // Size is judged before any content is read, which bounds the memory a read can take. A
        // game may have 192 to 33,554,432 bytes and metadata 1 to 16,384; outside that, a game
        // gets its own error while metadata counts as damage.
        if (file->size() > maximum)
            fail(gameFile ? Case::gameTooLarge : Case::damagedEntry);
        if (gameFile ? file->size() < minimumGameBytes : file->size() == 0)
            fail(gameFile ? Case::invalidGameFile : Case::damagedEntry);
        return std::move(*file);
    });
}

// Reads the whole of an open file with `read` (given the file and its size; nothing when the file ended
// first). The file must not change size while it is read.
template <typename Read> auto readWhole(platform::ReadOnlyFile& file, Read read)
{
    return readingFile([&] {
        auto whole = read(file, static_cast<std::size_t>(file.size()));
        // A file that shrank yields nothing from `read`, and one that grew is not at its end after
        // `size` bytes, so both are caught here.
        if (!whole || !file.atEnd())
            fail(Case::damagedEntry);
        return std::move(*whole);
    });
}

std::vector<std::uint8_t> readMetadataFile(const fs::path& path)
{
    auto file = openRegularFile(path, GameLibrary::maximumMetadataBytes, false);
    return readWhole(file, [](platform::ReadOnlyFile& open, std::size_t count) { return open.read(count); });
}

prylcore::CartridgeImage readGameFile(platform::ReadOnlyFile& file)
{
    return readWhole(file, [](platform::ReadOnlyFile& open, std::size_t count) {
        return prylcore::CartridgeImage::read(open, count);
    });
}

std::vector<std::uint8_t> encodeMetadata(const LibraryGame& game)
{
    nlohmann::json record {
        { "romSHA1", game.romSHA1 },
        { "title", game.title },
        { "importedAt", formatTimestamp(game.importedAt) },
    };
    // The key is left out for a game never played. Writing null instead would make decodeMetadata
    // refuse the record.
    if (game.lastPlayedAt)
        record["lastPlayedAt"] = formatTimestamp(*game.lastPlayedAt);
    const std::string compact
        = nlohmann::json { { "game", record }, { "schemaVersion", schemaVersion } }.dump();
    // Slashes are written escaped, as the record has always been written; '/' occurs only in strings.
    std::vector<std::uint8_t> bytes;
    bytes.reserve(compact.size());
    // A title of A/B is stored as A\/B. JSON reads both forms as the same string, so
    // decodeMetadata needs no matching step.
    for (char c : compact) {
        if (c == '/')
            bytes.push_back('\\');
        bytes.push_back(static_cast<std::uint8_t>(c));
    }
    return bytes;
}

// Returns nothing for a record of the wrong shape and leaves the choice of error to readEntry. The
// values are checked for type and format only; whether the digest fits the folder and the title is
// acceptable is decided there.
std::optional<LibraryGame> decodeMetadata(std::span<const std::uint8_t> bytes)
{
    const nlohmann::json record = platform::parseJson(bytes);
    if (!record.is_object() || !record.contains("schemaVersion")
        || platform::jsonInteger<std::int64_t>(record["schemaVersion"]) != schemaVersion
        || !record.contains("game") || !record["game"].is_object())
        return std::nullopt;
    const nlohmann::json& game = record["game"];
    auto text = [&](const char* key) -> std::optional<std::string> {
        // The key must be known to exist before it is indexed: operator[] on a const JSON object
        // has undefined behaviour for a missing key.
        if (!game.contains(key) || !game[key].is_string())
            return std::nullopt;
        return game[key].get<std::string>();
    };
    auto timestamp = [&](const char* key) -> std::optional<LibraryTimestamp> {
        const auto value = text(key);
        return value ? parseTimestamp(*value) : std::nullopt;
    };
    const auto romSHA1 = text("romSHA1");
    const auto title = text("title");
    const auto importedAt = timestamp("importedAt");
    if (!romSHA1 || !title || !importedAt)
        return std::nullopt;
    std::optional<LibraryTimestamp> lastPlayedAt;
    // Absent means never played, but a key that is present and malformed rejects the whole record
    // rather than passing for an unplayed game.
    if (game.contains("lastPlayedAt")) {
        lastPlayedAt = timestamp("lastPlayedAt");
        if (!lastPlayedAt)
            return std::nullopt;
    }
    return LibraryGame { *romSHA1, *title, *importedAt, lastPlayedAt };
}

LibraryTimestamp now()
{
    return std::chrono::floor<std::chrono::milliseconds>(std::chrono::system_clock::now());
}

// Deletes a transient folder on every way out; failures are ignored.
class TransientFolder {
public:
    explicit TransientFolder(fs::path path)
        : m_path(std::move(path))
    {
        std::error_code error;
        // create_directory returns false without an error when the folder already exists, so that
        // case is given an error of its own. Throwing here also means the destructor does not run,
        // and a folder this object did not create is left alone.
        if (!fs::create_directory(m_path, error))
            failIO("create library file", error ? error : std::make_error_code(std::errc::file_exists));
    }
    ~TransientFolder()
    {
        std::error_code ignored;
        // After an import has renamed the folder into place nothing is left at this path, and the
        // removal does nothing.
        fs::remove_all(m_path, ignored);
    }
    TransientFolder(const TransientFolder&) = delete;
    TransientFolder& operator=(const TransientFolder&) = delete;
    const fs::path& path() const { return m_path; }

private:
    fs::path m_path;
};

// Runs a durable file step and turns its failure into the library's error with `label`.
template <typename Action> void durably(std::string_view label, Action action)
{
    try {
        action();
    } catch (const DurableFileError& error) {
        // Stages with a fixed meaning get a fixed label; `label` is used only for the remaining
        // ones, so it should name the operation as a whole.
        switch (error.errorCase()) {
        case DurableFileError::Case::unsafePath:
            fail(Case::unsafePath);
        case DurableFileError::Case::createTemporary:
            throw LibraryError::io("create library file", error.errorNumber());
        case DurableFileError::Case::writeTemporary:
        case DurableFileError::Case::closeTemporary:
            throw LibraryError::io("write library file", error.errorNumber());
        case DurableFileError::Case::syncTemporary:
            throw LibraryError::io("sync library file", error.errorNumber());
        case DurableFileError::Case::openFolder:
            throw LibraryError::io("open library directory", error.errorNumber());
        case DurableFileError::Case::syncFolder:
            throw LibraryError::io("sync library directory", error.errorNumber());
        default:
            throw LibraryError::io(label, error.errorNumber());
        }
    }
}

bool isHiddenName(const std::string& name)
{
    return !name.empty() && name.front() == '.';
}

} // namespace

// Finding the patch folder needs a Qt application object. This is also the constructor's default
// argument, so building a library without naming patches needs one too.
PatchSource PatchSource::shipped()
{
    return { datafolder::shippedPatches(), RegionPatch::all() };
}

// Touches nothing on disk. The root is checked and created by the first operation that enters
// withLock.
GameLibrary::GameLibrary(fs::path directory, PatchSource patches, platform::StageHook fault)
    : m_root(std::move(directory))
    , m_patches(std::move(patches))
    , m_fault(std::move(fault))
{
}

// Runs `body` with the root in place and the file lock held. The caller must already hold
// m_serial. The lock is a local variable, so it is released after the body's result has been
// built, or when the body throws.
template <typename Body> auto GameLibrary::withLock(Body body) -> decltype(body())
{
    // A relative root would point elsewhere after a change of working directory.
    if (!m_root.is_absolute())
        fail(Case::unsafePath);
    std::error_code creation;
    fs::create_directories(m_root, creation);
    // An item that exists in the root's place is judged by its type; a root that could not be created
    // cannot be reached.
    std::error_code inspection;
    if (creation && !fs::exists(fs::symlink_status(m_root, inspection)))
        failIO("open library directory", creation);
    requireType(m_root, PathType::folder);
    // Optional so that the lock can be built inside the try block, where its errors are
    // translated, and still live until the body has finished.
    std::optional<platform::ExclusiveFileLock> lock;
    try {
        lock.emplace(m_root / ".library-lock");
    } catch (const DurableFileError& error) {
        switch (error.errorCase()) {
        case DurableFileError::Case::unsafePath:
            // A link in place of the lock file fails to open; a file of another type is unsafe.
            if (error.errorNumber() == ELOOP)
                throw LibraryError::io("open library lock", ELOOP);
            fail(Case::unsafePath);
        case DurableFileError::Case::inspectLock:
            fail(Case::unsafePath);
        case DurableFileError::Case::lock:
            throw LibraryError::io("lock library", error.errorNumber());
        default:
            throw LibraryError::io("open library lock", error.errorNumber());
        }
    }
    return body();
}

fs::path GameLibrary::entryFolder(std::string_view identity) const
{
    return m_root / identity;
}

std::vector<LibraryGame> GameLibrary::games()
{
    std::lock_guard serial(m_serial);
    // The result is complete or the call fails: an error from readEntry leaves the loop and the
    // listing. Sorting needs no files, so it happens after the file lock is released.
    std::vector<LibraryGame> games = withLock([&] {
        std::vector<LibraryGame> entries;
        std::error_code error;
        // The iterator becomes the end iterator when opening or advancing fails, so the loop just
        // stops. The check after it keeps a broken-off listing from passing for a complete one.
        for (fs::directory_iterator child(m_root, error), end; !error && child != end;
             child.increment(error)) {
            const std::string name = child->path().filename().string();
            // Skips the lock file and the dot-named working folders, along with anything else
            // whose name is not an identity.
            if (isHiddenName(name) || !BatterySaveImage::validROMIdentity(name))
                continue;
            entries.push_back(readEntry(name));
        }
        if (error)
            failIO("open library directory", error);
        return entries;
    });
    // The key is the last play, or the import for a game never played. A game imported at time 500
    // and unplayed comes before one imported at 100 and played at 400. The digest settles equal
    // titles, so the order does not depend on how the folder was listed.
    std::sort(games.begin(), games.end(), [](const LibraryGame& a, const LibraryGame& b) {
        const LibraryTimestamp keyA = a.lastPlayedAt.value_or(a.importedAt);
        const LibraryTimestamp keyB = b.lastPlayedAt.value_or(b.importedAt);
        if (keyA != keyB)
            return keyA > keyB;
        if (const int order = librarytitle::compareTitles(a.title, b.title))
            return order < 0;
        return a.romSHA1 < b.romSHA1;
    });
    return games;
}

bool GameLibrary::holdsImageOfSize(std::uintmax_t size) const
{
    std::error_code error;
    // A failure to list ends in false, which only skips the early hash in importFile; the check
    // after its copying pass still finds a stored entry.
    for (fs::directory_iterator child(m_root, error), end; !error && child != end; child.increment(error)) {
        const std::string name = child->path().filename().string();
        if (!BatterySaveImage::validROMIdentity(name))
            continue;
        std::error_code unreadable;
        // On failure file_size returns the largest possible value, so the error has to be looked
        // at as well as the size.
        if (fs::file_size(child->path() / "game.gba", unreadable) == size && !unreadable)
            return true;
    }
    return false;
}

LibraryGame GameLibrary::readEntry(std::string_view identity) const
{
    // The identity may come from a caller's LibraryGame, so it is checked like any other input.
    requireIdentityFormat(identity);
    const fs::path folder = entryFolder(identity);
    if (!entryExists(folder))
        fail(Case::missingGame);
    requireType(folder, PathType::folder);
    const auto record = decodeMetadata(readMetadataFile(folder / "metadata.json"));
    // The record must name the folder it lies in, so metadata copied from another entry is
    // refused. The title is held to the same test that rename applies.
    if (!record || record->romSHA1 != identity || !librarytitle::isTitle(record->title))
        fail(Case::damagedEntry);
    // Only the type of the image is checked here. Its contents are left to loadOwnedROM, which
    // keeps a listing from hashing every game.
    requireType(folder / "game.gba", PathType::regularFile);
    return *record;
}

// Checks the image but not the metadata, so callers pair it with readEntry. A bad header is
// reported as an invalid game file, a good header with the wrong digest as a damaged entry.
prylcore::CartridgeImage GameLibrary::loadOwnedROM(std::string_view identity) const
{
    requireIdentityFormat(identity);
    auto file = openRegularFile(entryFolder(identity) / "game.gba", maximumGameBytes, true);
    prylcore::CartridgeImage image = readGameFile(file);
    validateHeader(image.bytes());
    if (image.sha1() != identity)
        fail(Case::damagedEntry);
    return image;
}

void GameLibrary::requireStoredImage(std::string_view identity, const prylcore::CartridgeImage& image) const
{
    auto file = openRegularFile(entryFolder(identity) / "game.gba", maximumGameBytes, true);
    // The same bytes as an image of that digest are a valid entry's image: compared, not hashed again.
    if (!readingFile([&] { return file.holds(image.bytes()); }))
        fail(Case::damagedEntry);
}

void GameLibrary::validateHeader(std::span<const std::uint8_t> image)
{
    if (image.size() < minimumGameBytes || image[0xB2] != 0x96)
        fail(Case::invalidGameFile);
    unsigned sum = 0;
    for (std::size_t i = 0xA0; i <= 0xBC; ++i)
        sum += image[i];
    // The bytes from 0xA0 to 0xBC, the checksum byte and 0x19 must add up to zero modulo 256. If
    // all of them are zero but the required 0x96 at 0xB2, the sum is 0x96 and the byte at 0xBD
    // must be 0x51, since 0x96 + 0x19 + 0x51 = 0x100.
    if (static_cast<std::uint8_t>(-sum - 0x19) != image[0xBD])
        fail(Case::invalidGameFile);
}

LibraryGame GameLibrary::importGame(const fs::path& file)
{
    return importFile(file, false).first;
}

LoadedGame GameLibrary::importAndLoadGame(const fs::path& file)
{
    auto [game, image] = importFile(file, true);
    // The image is present because keepImage was true: readPass fails when no image could be read.
    return LoadedGame { std::move(game), std::move(*image) };
}

std::pair<LibraryGame, std::optional<prylcore::CartridgeImage>> GameLibrary::importFile(
    const fs::path& file, bool keepImage)
{
    std::lock_guard serial(m_serial);
    std::string extension = file.extension().string();
    // Accepts .GBA as well as .gba. The unsigned char parameter matters, since tolower is
    // undefined for negative values.
    std::transform(extension.begin(), extension.end(), extension.begin(),
        [](unsigned char c) { return std::tolower(c); });
    if (extension != ".gba")
        fail(Case::invalidGameFile);
    platform::ReadOnlyFile source = openRegularFile(file, maximumGameBytes, true);
    const auto size = static_cast<std::size_t>(source.size());
    // Reads just the first 192 bytes, so a file that is not a game is refused before the library
    // is locked or anything is copied.
    readingFile([&] {
        const auto header = source.read(minimumGameBytes);
        if (!header)
            fail(Case::damagedEntry);
        validateHeader(*header);
    });

    // Reads the whole file through small buffers, handing each chunk to `consume` while the ones before are
    // hashed; the image stays in memory only for a caller that plays it next.
    using Imported = std::pair<std::string, std::optional<prylcore::CartridgeImage>>;
    const auto readPass = [&](const platform::ReadOnlyFile::ChunkConsumer& consume) {
        Imported imported;
        std::string& identity = imported.first;
        std::optional<prylcore::CartridgeImage>& image = imported.second;
        readingFile([&] {
            // Needed for each pass: the header check has already moved the read position, and a
            // second pass starts where the first one ended.
            source.rewind();
            if (keepImage) {
                image = prylcore::CartridgeImage::read(source, size, consume);
                identity = image ? image->sha1() : std::string();
            } else if (const auto digest = platform::BackgroundSha1Stream::stream(source, size, consume)) {
                identity = platform::hexLowercase(*digest);
            }
            // The identity stays empty when the file ended before `size` bytes, and atEnd is false
            // when it has grown. Either way the source changed during the import.
            if (identity.empty() || !source.atEnd())
                fail(Case::damagedEntry);
        });
        requireIdentityFormat(identity);
        return imported;
    };
    // The entry already holding the image, after checking that its stored image is that image.
    const auto storedEntry = [&](const Imported& imported) -> std::optional<LibraryGame> {
        const auto& [identity, image] = imported;
        // A new image ends here. Otherwise the entry's metadata is validated, and its image is
        // compared with the one in memory or, when none was kept, hashed again.
        if (!entryExists(entryFolder(identity)))
            return std::nullopt;
        LibraryGame stored = readEntry(identity);
        if (image)
            requireStoredImage(identity, *image);
        else
            loadOwnedROM(identity);
        return stored;
    };

    return withLock([&] {
        // Only an image of a stored image's size can be stored already: one that may be is hashed before
        // anything is written, so that a full disk never refuses a game the library holds.
        if (holdsImageOfSize(size)) {
            // An empty consumer makes this pass hash without writing. If the image turns out to be
            // new despite the matching size, the file is read again below to copy it.
            Imported imported = readPass({});
            if (auto stored = storedEntry(imported))
                return std::pair(std::move(*stored), std::move(imported.second));
        }
        // One pass reads, hashes and copies, each piece of the copy on its way to storage while the next is
        // read.
        TransientFolder assembly(m_root / (".import-" + platform::randomUuid()));
        // Declared after the folder, so on failure the file object is destroyed before the folder
        // is deleted.
        std::optional<platform::NewFile> copy;
        durably("create library file", [&] { copy.emplace(assembly.path() / "game.gba", m_fault); });
        Imported imported = readPass([&](std::span<const std::uint8_t> chunk) {
            // Write errors become a LibraryError here, inside the pass. Otherwise readingFile
            // would translate them as failures to read the source.
            durably("create library file", [&] { copy->append(chunk); });
        });
        // Still needed when no stored image had this size: an entry may exist with its image
        // missing or of another length. It then fails as damaged instead of being renamed over.
        if (auto stored = storedEntry(imported))
            return std::pair(std::move(*stored), std::move(imported.second));
        const std::string& identity = imported.first;
        const LibraryGame entry { identity, librarytitle::importedTitle(file.stem().string()), now(),
            std::nullopt };
        // Both files are written and on their way to storage before either is flushed, so that one commit
        // of the file system carries both; the folder is flushed before its rename publishes the entry.
        durably("create library file", [&] {
            platform::NewFile record(assembly.path() / "metadata.json", m_fault);
            record.append(encodeMetadata(entry));
            copy->startWriteback();
            record.startWriteback();
            copy->finish();
            record.finish();
        });
        syncDirectory(assembly.path());
        durably("install game",
            [&] { platform::renameDurably(assembly.path(), entryFolder(identity), m_fault); });
        // Reads the entry back from its final place, so the caller gets what is stored. `identity`
        // refers to imported.first and stays valid, as only the second member is moved.
        return std::pair(readEntry(identity), std::move(imported.second));
    });
}

fs::path GameLibrary::gameURL(const LibraryGame& game)
{
    std::lock_guard serial(m_serial);
    return withLock([&] {
        // Called for its checks alone: loadOwnedROM does not look at the metadata.
        readEntry(game.romSHA1);
        loadOwnedROM(game.romSHA1);
        return entryFolder(game.romSHA1) / "game.gba";
    });
}

prylcore::CartridgeImage GameLibrary::loadGame(const LibraryGame& game)
{
    std::lock_guard serial(m_serial);
    return withLock([&] {
        readEntry(game.romSHA1);
        return loadOwnedROM(game.romSHA1);
    });
}

void GameLibrary::markPlayed(const LibraryGame& game)
{
    std::lock_guard serial(m_serial);
    withLock([&] {
        // Starts from the stored record rather than the caller's copy, which may be old; writing
        // that back would undo a rename made since.
        LibraryGame stored = readEntry(game.romSHA1);
        stored.lastPlayedAt = now();
        writeMetadata(stored);
    });
}

void GameLibrary::rename(const LibraryGame& game, std::string_view title)
{
    std::lock_guard serial(m_serial);
    // The title is tested after trimming, since the trimmed form is what gets stored, and a bad
    // title fails before the library is locked.
    const std::string newTitle = librarytitle::trimmed(title);
    if (!librarytitle::isTitle(newTitle))
        fail(Case::invalidTitle);
    withLock([&] {
        LibraryGame stored = readEntry(game.romSHA1);
        stored.title = newTitle;
        writeMetadata(stored);
    });
}

void GameLibrary::remove(const LibraryGame& game)
{
    std::lock_guard serial(m_serial);
    withLock([&] {
        // Does not go through readEntry, so an entry with damaged metadata or a missing image can
        // still be removed.
        requireIdentityFormat(game.romSHA1);
        const fs::path folder = entryFolder(game.romSHA1);
        if (!entryExists(folder))
            fail(Case::missingGame);
        requireType(folder, PathType::folder);
        const fs::path removed = m_root / (".removed-" + platform::randomUuid());
        // The rename takes the entry out of the listing in one step. An interrupted deletion then
        // leaves a hidden folder behind, not a half-empty entry under its identity.
        durably("remove game", [&] { platform::renameDurably(folder, removed, m_fault); });
        std::error_code deletion;
        fs::remove_all(removed, deletion);
        if (deletion)
            failIO("remove game", deletion);
        syncDirectory(m_root);
    });
}

void GameLibrary::writeMetadata(const LibraryGame& entry) const
{
    requireIdentityFormat(entry.romSHA1);
    durably("update game details", [&] {
        // Rewrites metadata.json only; the image of an existing entry is never written again.
        platform::replaceFile(
            entryFolder(entry.romSHA1) / "metadata.json", encodeMetadata(entry), ".metadata-", m_fault);
    });
}

void GameLibrary::writeNew(std::span<const std::uint8_t> bytes, const fs::path& path) const
{
    durably("create library file", [&] { platform::writeNewFile(path, bytes, m_fault); });
}

void GameLibrary::syncDirectory(const fs::path& folder) const
{
    durably("open library directory", [&] { platform::syncFolder(folder); });
}

// m_serial is recursive because games(), gameURL(), loadGame() and importGame() lock it again.
// withLock is not entered here: each of those calls takes and releases the file lock itself.
LibraryGame GameLibrary::prepare(const RegionPatch& entry)
{
    std::lock_guard serial(m_serial);
    for (const LibraryGame& game : games()) {
        if (game.romSHA1 == entry.targetSHA1) {
            // Called for its checks: a listing does not hash images, so a derived game already
            // present is verified before it is returned.
            gameURL(game);
            return game;
        }
    }
    const std::vector<LibraryGame> listed = games();
    const auto base = std::find_if(listed.begin(), listed.end(),
        [&](const LibraryGame& game) { return game.romSHA1 == entry.sourceSHA1; });
    if (base == listed.end()) {
        if (entry == RegionPatch::liquidCrystal())
            throw LiquidCrystalPatch::Failure(LiquidCrystalPatch::Failure::Case::source);
        throw RegionPatch::Failure::source(entry.title, entry.baseTitle);
    }
    // Loading hashes the base again, so the patch is applied to bytes whose digest is exactly the
    // entry's sourceSHA1.
    const prylcore::CartridgeImage baseImage = loadGame(*base);
    const std::vector<std::uint8_t> derived = entry.apply(baseImage.bytes(), entry.bundled(m_patches.folder));
    TransientFolder staging(m_root / (".patch-" + platform::randomUuid()));
    // importFile takes the title from the file's stem and insists on the .gba extension, so the
    // file is named after the derived game.
    const fs::path imageFile = staging.path() / (entry.title + ".gba");
    writeNew(derived, imageFile);
    // The staged file is copied into an entry of its own before `staging` is destroyed, so
    // deleting the staging folder does not affect the result.
    return importGame(imageFile);
}

LibraryGame GameLibrary::prepareLiquidCrystal()
{
    return prepare(RegionPatch::liquidCrystal());
}

// An identity with no derived games gives an empty list. With three entries of which the second
// fails, the third is still prepared, and then the second's error is thrown.
std::vector<LibraryGame> GameLibrary::prepareDerivedGames(std::string_view identity)
{
    std::lock_guard serial(m_serial);
    std::vector<LibraryGame> prepared;
    std::exception_ptr firstFailure;
    for (const RegionPatch& entry : RegionPatch::derived(identity, m_patches.catalogue)) {
        try {
            prepared.push_back(prepare(entry));
        } catch (...) {
            // Later failures are dropped, so the error reported is the earliest in catalogue
            // order.
            if (!firstFailure)
                firstFailure = std::current_exception();
        }
    }
    // The list is lost when this throws, but the games prepared so far stay in the library, and a
    // later call finds them by their target digest.
    if (firstFailure)
        std::rethrow_exception(firstFailure);
    return prepared;
}

} // namespace prylruntime
