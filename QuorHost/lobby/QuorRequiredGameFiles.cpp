/*
 * Keeps an imported SoulSilver image on disk and serves its receipt and follower artwork. An
 * import reads and decodes the file, installs it as a new generation folder and then points
 * current.json at it; a load follows current.json, decodes the stored image again and compares the
 * outcome with the stored receipt. The entry points that import or query take m_serial, and the
 * functions beneath them run with it held because they share m_cache. That cache counts as long as
 * the stamps of its files still match. Without a usable store, files in the documents folder are
 * tried as imports.
 */
#include "QuorHost/lobby/QuorRequiredGameFiles.hpp"

#include "Platform/Digest.hpp"
#include "Platform/JsonInteger.hpp"
#include "Platform/JsonReading.hpp"

#include <QUuid>

#include <algorithm>
#include <fcntl.h>
#include <functional>
#include <stdexcept>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace quorhost {

namespace fs = std::filesystem;

namespace {

using Json = nlohmann::json;
using ImportError = QuorRequiredGameFiles::ImportError;
using Bytes = std::vector<std::uint8_t>;

[[noreturn]] void refuseStore(ImportError::Case errorCase)
{
    throw ImportError(errorCase);
}

// Closes a descriptor on every path out.
class OpenFile {
public:
    // Accepts the negative result of a failed open, so callers test get() before they use it.
    explicit OpenFile(int descriptor)
        : m_descriptor(descriptor)
    {
    }
    ~OpenFile()
    {
        if (m_descriptor >= 0)
            ::close(m_descriptor);
    }
    // Not copyable, since two owners would close the same descriptor twice.
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    int get() const { return m_descriptor; }

private:
    int m_descriptor;
};

// Device and inode change when another file takes the path, size and modification time when the
// content is rewritten. The change time also moves when someone sets the modification time back.
QuorRequiredGameFiles::FileStamp stampOf(const struct stat& status)
{
    return { static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino),
        status.st_size, status.st_mtim.tv_sec, status.st_mtim.tv_nsec, status.st_ctim.tv_sec,
        status.st_ctim.tv_nsec };
}

// The stamp of a regular file opened without following a link, or nothing.
std::optional<QuorRequiredGameFiles::FileStamp> takeStamp(const fs::path& path)
{
    // O_NONBLOCK keeps the open from hanging on a named pipe, which the regular-file test then
    // turns away.
    OpenFile file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat status { };
    // The status comes from the open descriptor and not from the path, so it describes the very
    // file that was opened.
    if (file.get() < 0 || ::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    return stampOf(status);
}

// Returns the whole of a regular file of 1 to `maximum` bytes. A file that is missing, a link,
// empty, too large or changing in size is refused as invalidSoulSilver, while a failing read
// throws system_error, which importLocked reports as importFailed.
Bytes readFile(const fs::path& path, std::size_t maximum)
{
    OpenFile file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (file.get() < 0)
        refuseStore(ImportError::Case::invalidSoulSilver);
    struct stat status { };
    if (::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_size < 1
        || static_cast<std::uint64_t>(status.st_size) > maximum)
        refuseStore(ImportError::Case::invalidSoulSilver);
    // One byte past the size the file had: a file that grew since is noticed without reserving the maximum.
    Bytes bytes(static_cast<std::size_t>(status.st_size) + 1);
    std::size_t total = 0;
    while (total < bytes.size()) {
        auto count = ::read(file.get(), bytes.data() + total, bytes.size() - total);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            throw std::system_error(errno, std::generic_category(), "read");
        }
        if (count == 0)
            break;
        total += static_cast<std::size_t>(count);
    }
    // For a file of 100 bytes the buffer holds 101: a total of 100 passes, 101 means that it grew
    // and 90 that it shrank.
    if (total != static_cast<std::size_t>(status.st_size) || total > maximum)
        refuseStore(ImportError::Case::invalidSoulSilver);
    bytes.resize(total);
    return bytes;
}

// Creates the file for its owner alone and fails if the path exists, so nothing is overwritten.
// The loop carries on after short writes, and the bytes are synced before the return because
// install renames what was written here.
void writeNew(std::span<const std::uint8_t> bytes, const fs::path& path)
{
    OpenFile file(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (file.get() < 0)
        refuseStore(ImportError::Case::importFailed);
    std::size_t written = 0;
    while (written < bytes.size()) {
        auto count = ::write(file.get(), bytes.data() + written, bytes.size() - written);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            throw std::system_error(errno, std::generic_category(), "write");
        }
        written += static_cast<std::size_t>(count);
    }
    if (::fsync(file.get()) != 0)
        throw std::system_error(errno, std::generic_category(), "fsync");
}

// Syncing a file does not make its name durable; the folder that holds the entry needs its own
// fsync after a create or a rename.
void syncDirectory(const fs::path& folder)
{
    OpenFile directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (directory.get() < 0 || ::fsync(directory.get()) != 0)
        refuseStore(ImportError::Case::importFailed);
}

// A real folder, not a link to one.
void requireDirectory(const fs::path& folder)
{
    if (fs::symlink_status(folder).type() != fs::file_type::directory)
        refuseStore(ImportError::Case::invalidSoulSilver);
}

Bytes encodedRecord(const Json& json)
{
    auto text = json.dump();
    return Bytes(text.begin(), text.end());
}

// The record limit is applied before parsing, so a huge file in a record's place is not loaded.
Json decodedRecord(const fs::path& path)
{
    auto bytes = readFile(path, QuorRequiredGameFiles::maximumRecordBytes);
    return platform::parseJsonOrThrow(bytes);
}

// A missing key throws from json.at, and a value of the wrong kind throws invalid_argument.
// Neither is an ImportError, so the callers up to loadOrMigrate treat the record as unusable.
std::int64_t requiredInteger(const Json& json, const char* key)
{
    if (const auto number = platform::jsonInteger<std::int64_t>(json.at(key)))
        return *number;
    throw std::invalid_argument(std::string("The record's ") + key + " is not a 64-bit integer.");
}

std::string requiredText(const Json& json, const char* key)
{
    const auto& value = json.at(key);
    if (!value.is_string())
        throw std::invalid_argument(std::string("The record's ") + key + " is not a text.");
    return value.get<std::string>();
}

// The generation becomes a folder name, so only the exact spelling that install writes is
// accepted: lower case, no braces, not the null id. Upper-case letters parse to the same id but
// print differently and are refused, and a text such as "../x" does not parse.
bool isCanonicalGeneration(const std::string& text)
{
    auto parsed = QUuid::fromString(QString::fromStdString(text));
    return !parsed.isNull() && parsed.toString(QUuid::WithoutBraces).toLower().toStdString() == text;
}

bool hasNdsExtension(const fs::path& file)
{
    auto extension = file.extension().string();
    // The extension matches in either case, so "GAME.NDS" passes. The parameter is unsigned char
    // because tolower is undefined for negative values other than EOF.
    std::transform(extension.begin(), extension.end(), extension.begin(),
        [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension == ".nds";
}

} // namespace

const char* QuorRequiredGameFiles::ImportError::what() const noexcept
{
    switch (m_case) {
    case Case::unsupportedSoulSilver:
        return "This .nds file is not Pokémon SoulSilver USA, revision 0, and was not imported. Choose "
               "Pokémon "
               "SoulSilver USA, revision 0 (.nds).";
    case Case::invalidSoulSilver:
        return "This SoulSilver file could not be read completely. Import your original game file again.";
    case Case::importFailed:
        return "Quor could not store SoulSilver. Your existing game files have been kept. Please retry.";
    }
    // Reached only if m_case holds a value outside the enumeration.
    return "Quor could not store SoulSilver. Your existing game files have been kept. Please retry.";
}

nlohmann::json QuorRequiredGameFiles::Receipt::toJson() const
{
    return Json { { "schema", schema }, { "importer", importer }, { "sourceSHA256", sourceSHA256 },
        { "sourceBytes", sourceBytes }, { "artworkSHA256", artworkSHA256 }, { "artworkBytes", artworkBytes },
        { "speciesCount", speciesCount }, { "sheetCount", sheetCount } };
}

// The values are positional and must follow the order of the struct's fields. A missing or
// mistyped key throws, while extra keys are ignored.
QuorRequiredGameFiles::Receipt QuorRequiredGameFiles::Receipt::fromJson(const nlohmann::json& json)
{
    return Receipt { requiredInteger(json, "schema"), requiredText(json, "importer"),
        requiredText(json, "sourceSHA256"), requiredInteger(json, "sourceBytes"),
        requiredText(json, "artworkSHA256"), requiredInteger(json, "artworkBytes"),
        requiredInteger(json, "speciesCount"), requiredInteger(json, "sheetCount") };
}

nlohmann::json QuorRequiredGameFiles::Pointer::toJson() const
{
    return Json { { "schema", schema }, { "generation", generation } };
}

QuorRequiredGameFiles::Pointer QuorRequiredGameFiles::Pointer::fromJson(const nlohmann::json& json)
{
    return Pointer { requiredInteger(json, "schema"), requiredText(json, "generation") };
}

QuorRequiredGameFiles::QuorRequiredGameFiles(
    fs::path supportFolder, fs::path documents, FollowerArtworkLoader loader)
    : m_support(std::move(supportFolder))
    , m_documents(std::move(documents))
    , m_loader(std::move(loader))
{
}

fs::path QuorRequiredGameFiles::storeFolder() const
{
    return m_support / "RequiredGameFiles" / "SoulSilver";
}

// Turns an image into its receipt and artwork without touching the disk. A wrong size or header is
// unsupportedSoulSilver; an image that passes those tests but defeats the loader is
// invalidSoulSilver.
QuorRequiredGameFiles::Verified QuorRequiredGameFiles::decode(std::span<const std::uint8_t> image) const
{
    auto textAt = [&](std::size_t offset, std::string_view expected) {
        return std::equal(
            expected.begin(), expected.end(), image.begin() + static_cast<std::ptrdiff_t>(offset));
    };
    // The size is tested first, so the fixed offsets are read only from an image of at least
    // minimumImageBytes.
    if (image.size() < minimumImageBytes || image.size() > maximumImageBytes || !textAt(12, "IPGE")
        || !textAt(16, "01") || image[30] != 0)
        refuseStore(ImportError::Case::unsupportedSoulSilver);
    FollowerSpriteBook artwork;
    try {
        // A missing loader takes the same way out as a failing one, through the catch below.
        if (!m_loader)
            throw std::runtime_error("No follower artwork reader is installed.");
        artwork = m_loader(image);
    } catch (...) {
        refuseStore(ImportError::Case::invalidSoulSilver);
    }
    // Hashes and sizes are computed from the bytes at hand, which lets loadCurrent decode the
    // stored image again and expect an equal receipt.
    Receipt receipt { 1, importer, platform::sha256Hex(image), static_cast<std::int64_t>(image.size()),
        platform::sha256Hex(artwork.packData), static_cast<std::int64_t>(artwork.packData.size()),
        static_cast<std::int64_t>(artwork.speciesCount), static_cast<std::int64_t>(artwork.sheetCount) };
    return Verified { std::move(receipt), std::move(artwork) };
}

// False means that neither a store nor a candidate file was found. If something was found but
// could not be used, loadOrMigrate throws instead.
bool QuorRequiredGameFiles::soulSilverReady()
{
    std::lock_guard lock(m_serial);
    return loadOrMigrate() != nullptr;
}

std::optional<QuorRequiredGameFiles::Receipt> QuorRequiredGameFiles::currentReceipt()
{
    std::lock_guard lock(m_serial);
    const auto* current = loadOrMigrate();
    return current ? std::optional(current->receipt) : std::nullopt;
}

// The caller shares ownership, so the artwork outlives a later reset or replacement of the cache.
std::shared_ptr<const FollowerSpriteBook> QuorRequiredGameFiles::followerArtwork()
{
    std::lock_guard lock(m_serial);
    const auto* current = loadOrMigrate();
    return current ? current->artwork : nullptr;
}

void QuorRequiredGameFiles::importSoulSilver(const fs::path& file)
{
    std::lock_guard lock(m_serial);
    importLocked(file);
}

// Needs m_serial held, which lets loadOrMigrate import while it already owns the lock. An
// ImportError passes through unchanged; other failures, such as a full disk, become importFailed.
void QuorRequiredGameFiles::importLocked(const fs::path& file)
{
    if (file.empty() || !hasNdsExtension(file))
        refuseStore(ImportError::Case::unsupportedSoulSilver);
    try {
        auto image = readFile(file, maximumImageBytes);
        install(image, decode(image));
    } catch (const ImportError&) {
        throw;
    } catch (...) {
        refuseStore(ImportError::Case::importFailed);
    }
}

// Writes a complete new generation beside the old one and switches to it by a single rename of the
// pointer. A failure before that rename leaves current.json and the generation it names as they
// were.
void QuorRequiredGameFiles::install(std::span<const std::uint8_t> source, Verified verified)
{
    auto store = storeFolder();
    fs::create_directories(store);
    requireDirectory(store);
    auto generation = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower().toStdString();
    // The temporary names lie inside the store, so the renames below stay within one folder.
    auto staging = store / (".import-" + generation);
    auto generationFolder = store / generation;
    auto nextPointer = store / (".current-" + generation);
    fs::create_directory(staging);
    fs::permissions(staging, fs::perms::owner_all, fs::perm_options::replace);
    bool committed = false;
    // Runs on success as well as on failure. After a success the staging folder and the next
    // pointer have been renamed away and there is nothing left to remove; the error_code overloads
    // keep filesystem errors from being thrown out of the destructor.
    struct CleanUp {
        std::function<void()> run;
        ~CleanUp() { run(); }
    } cleanUp { [&] {
        std::error_code ignored;
        fs::remove_all(staging, ignored);
        if (!committed)
            fs::remove_all(generationFolder, ignored);
        fs::remove(nextPointer, ignored);
    } };

    writeNew(source, staging / "source.nds");
    writeNew(encodedRecord(verified.receipt.toJson()), staging / "receipt.json");
    // Contents and names are synced before the folder gets its final name, and the store is synced
    // before a pointer to that name is written. Otherwise a crash could leave current.json naming
    // an incomplete generation.
    syncDirectory(staging);
    fs::rename(staging, generationFolder);
    syncDirectory(store);
    writeNew(encodedRecord(Pointer { 1, generation }.toJson()), nextPointer);
    // rename replaces an existing current.json in one step, so a reader finds the old pointer or
    // the new one.
    if (::rename(nextPointer.c_str(), (store / "current.json").c_str()) != 0)
        refuseStore(ImportError::Case::importFailed);
    // Set right after the rename: if a later step throws, the clean-up must not delete the
    // generation that current.json now names.
    committed = true;
    syncDirectory(store);
    removeDerivedCaches();
    // Comes last because it stamps current.json and the files in the generation's final folder.
    cacheCurrent(std::move(verified), generationFolder);
}

// Needs m_cache to be set. A file that is gone yields no stamp, which differs from the recorded
// one and so ends the cache's validity.
bool QuorRequiredGameFiles::cacheStillValid() const
{
    return std::all_of(m_cache->stamps.begin(), m_cache->stamps.end(),
        [](const auto& entry) { return takeStamp(entry.first) == entry.second; });
}

// The reference points into m_cache, so it holds only until the cache is next reset or replaced;
// the entry points copy what they need under the lock.
const QuorRequiredGameFiles::Cache& QuorRequiredGameFiles::loadCurrent()
{
    if (m_cache) {
        if (cacheStillValid())
            return *m_cache;
        m_cache.reset();
    }
    auto store = storeFolder();
    auto pointer = Pointer::fromJson(decodedRecord(store / "current.json"));
    if (pointer.schema != 1 || !isCanonicalGeneration(pointer.generation))
        refuseStore(ImportError::Case::invalidSoulSilver);
    auto generationFolder = store / pointer.generation;
    requireDirectory(generationFolder);
    auto stored = Receipt::fromJson(decodedRecord(generationFolder / "receipt.json"));
    auto image = readFile(generationFolder / "source.nds", maximumImageBytes);
    // The stored image goes through the same checks as an import, so the receipt on disk is
    // compared with the bytes and not taken at its word.
    auto fresh = decode(image);

    // A receipt of the legacy importer describes a different artwork pack, so it is compared with
    // legacyGenerationThreePackData. Once it matches, the same image is installed again as a new
    // generation with a current receipt.
    if (stored.schema == 1 && stored.importer == legacyImporter && stored.speciesCount == 386
        && stored.sheetCount == 846) {
        const auto& legacyPack = fresh.artwork.legacyGenerationThreePackData;
        if (stored.sourceSHA256 != fresh.receipt.sourceSHA256
            || stored.sourceBytes != static_cast<std::int64_t>(image.size())
            || stored.artworkSHA256 != platform::sha256Hex(legacyPack)
            || stored.artworkBytes != static_cast<std::int64_t>(legacyPack.size()))
            refuseStore(ImportError::Case::invalidSoulSilver);
        install(image, std::move(fresh));
        // install has just filled m_cache through cacheCurrent. legacyPack must not be used from
        // here on, as the artwork it refers to was moved.
        return *m_cache;
    }
    // A single differing field is enough to refuse, including the importer and the counts.
    if (stored != fresh.receipt)
        refuseStore(ImportError::Case::invalidSoulSilver);
    removeDerivedCaches();
    cacheCurrent(std::move(fresh), generationFolder);
    return *m_cache;
}

// The order is the order of trial: two fixed names first, then the .nds files of the sources
// folder.
std::vector<fs::path> QuorRequiredGameFiles::migrationCandidates() const
{
    std::vector<fs::path> candidates { m_documents / "Follower artwork - SoulSilver.nds",
        m_documents / "SoulSilver.nds" };
    std::vector<fs::path> sources;
    std::error_code listing;
    for (fs::directory_iterator entry(m_documents / "Follower Artwork Sources", listing), end;
         !listing && entry != end; entry.increment(listing)) {
        if (hasNdsExtension(entry->path()))
            sources.push_back(entry->path());
    }
    // A listing that failed halfway is dropped as a whole, so the outcome does not depend on how
    // far it got. A missing folder ends here too.
    if (listing)
        sources.clear();
    // Directory order is unspecified; sorting by file name tries the same files in the same order
    // on each run.
    std::sort(sources.begin(), sources.end(), [](const fs::path& left, const fs::path& right) {
        return left.filename().string() < right.filename().string();
    });
    candidates.insert(candidates.end(), sources.begin(), sources.end());
    return candidates;
}

// Returns the current store, else the first candidate that imports, else nullptr when nothing was
// there to try. With a damaged store and a good second candidate it returns the import, and the
// damage is not reported.
const QuorRequiredGameFiles::Cache* QuorRequiredGameFiles::loadOrMigrate()
{
    bool unusableMet = false;
    std::error_code ignored;
    // The link itself is examined, so a dangling link counts as present and leads to a refusal,
    // not to an empty store.
    if (fs::exists(fs::symlink_status(storeFolder() / "current.json", ignored))) {
        try {
            return &loadCurrent();
        } catch (...) {
            unusableMet = true;
        }
    }
    for (const auto& candidate : migrationCandidates()) {
        if (!fs::exists(fs::symlink_status(candidate, ignored)))
            continue;
        try {
            importLocked(candidate);
            // The import has just filled the cache, so this normally checks the stamps without
            // decoding again.
            return &loadCurrent();
        } catch (const ImportError& failure) {
            // importFailed concerns storing and not this candidate's content, so it ends the
            // search; with other failures the next candidate gets its turn.
            if (failure.errorCase() == ImportError::Case::importFailed)
                throw;
            unusableMet = true;
        } catch (...) {
            unusableMet = true;
        }
    }
    if (unusableMet)
        refuseStore(ImportError::Case::invalidSoulSilver);
    return nullptr;
}

// Deletes the derived artwork files of the generations and of the older folder, leaving images and
// receipts in place. It throws if a generation's name or the older folder belongs to something
// other than a real directory.
void QuorRequiredGameFiles::removeDerivedCaches()
{
    auto removeRegularFile = [](const fs::path& path) {
        if (fs::exists(fs::symlink_status(path)) && fs::symlink_status(path).type() == fs::file_type::regular)
            fs::remove(path);
    };
    for (const auto& entry : fs::directory_iterator(storeFolder())) {
        // Names that do not parse as an id, such as current.json or a leftover ".import-" folder,
        // are passed over.
        if (QUuid::fromString(QString::fromStdString(entry.path().filename().string())).isNull())
            continue;
        requireDirectory(entry.path());
        removeRegularFile(entry.path() / "followers.quorfollowers");
    }
    auto legacyFolder = m_support / "FollowerArt";
    if (fs::exists(fs::symlink_status(legacyFolder))) {
        requireDirectory(legacyFolder);
        removeRegularFile(legacyFolder / "active.quorfollowers");
    }
}

void QuorRequiredGameFiles::cacheCurrent(Verified verified, const fs::path& generation)
{
    // The legacy pack has verified the receipt it was stored under, if any: nothing reads it again.
    verified.artwork.legacyGenerationThreePackData = std::vector<std::uint8_t>();
    // Built aside and moved into m_cache at the end, so a stamp that cannot be taken leaves the
    // former cache as it was.
    Cache cache { std::move(verified.receipt),
        std::make_shared<const FollowerSpriteBook>(std::move(verified.artwork)), {} };
    // These are the files that loadCurrent reads, so a change to one of them makes the next load
    // decode again.
    for (const auto& path :
        { storeFolder() / "current.json", generation / "receipt.json", generation / "source.nds" }) {
        auto stamp = takeStamp(path);
        if (!stamp)
            refuseStore(ImportError::Case::invalidSoulSilver);
        cache.stamps[path] = *stamp;
    }
    m_cache = std::move(cache);
}

} // namespace quorhost
