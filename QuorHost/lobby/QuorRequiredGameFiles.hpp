#pragma once

#include "QuorHost/lobby/FollowerSpriteBook.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <exception>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace quorhost {

// The store of the imported SoulSilver image that supplies the follower artwork: each import is a new
// generation folder under "RequiredGameFiles/SoulSilver" with the image and a receipt of its digests, and a
// pointer file names the current one. Every answer re-derives the artwork from the stored image and checks
// it against the receipt, unless the three files are untouched since the last check. The artwork checked last
// is kept once and shared with whoever asks for it, without the pack of an earlier derivation, which only
// verifies that derivation's receipt: it is megabytes a player's app would otherwise hold two and three
// times. Images left in the Documents folder under fixed names are taken over when no usable generation
// exists. Thread-safe: one call at a time; calls block, so the main thread runs them on a worker.
class QuorRequiredGameFiles {
public:
    static constexpr std::size_t maximumImageBytes = 134'217'728;
    static constexpr std::size_t minimumImageBytes = 512;
    static constexpr std::size_t maximumRecordBytes = 4096;
    static constexpr const char* importer = "soulsilver-usa-rev0-v2";
    static constexpr const char* legacyImporter = "soulsilver-usa-rev0-v1";

    class ImportError : public std::exception {
    public:
        enum class Case { unsupportedSoulSilver, invalidSoulSilver, importFailed };

        explicit ImportError(Case errorCase)
            : m_case(errorCase)
        {
        }
        Case errorCase() const { return m_case; }
        const char* what() const noexcept override;
        bool operator==(const ImportError& other) const { return m_case == other.m_case; }

    private:
        Case m_case;
    };

    struct Receipt {
        std::int64_t schema = 1;
        std::string importer;
        std::string sourceSHA256;
        std::int64_t sourceBytes = 0;
        std::string artworkSHA256;
        std::int64_t artworkBytes = 0;
        std::int64_t speciesCount = 0;
        std::int64_t sheetCount = 0;

        nlohmann::json toJson() const;
        // Every key is required with its type; other keys are ignored.
        static Receipt fromJson(const nlohmann::json& json);
        bool operator==(const Receipt&) const = default;
    };

    struct Pointer {
        std::int64_t schema = 1;
        std::string generation;

        nlohmann::json toJson() const;
        static Pointer fromJson(const nlohmann::json& json);
    };

    struct Verified {
        Receipt receipt;
        FollowerSpriteBook artwork;
    };

    struct FileStamp {
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
        std::int64_t size = 0;
        std::int64_t modifiedSeconds = 0;
        std::int64_t modifiedNanoseconds = 0;
        std::int64_t changedSeconds = 0;
        std::int64_t changedNanoseconds = 0;
        bool operator==(const FileStamp&) const = default;
    };

    // Keeps its files in `supportFolder`: the app's own folder of the data home.
    QuorRequiredGameFiles(
        std::filesystem::path supportFolder, std::filesystem::path documents, FollowerArtworkLoader loader);

    // Whether a verified source exists (taking one over from Documents when needed). Throws ImportError or
    // the failure of reading the store.
    bool soulSilverReady();
    std::optional<Receipt> currentReceipt();
    // Null while there is none; its legacyGenerationThreePackData is empty.
    std::shared_ptr<const FollowerSpriteBook> followerArtwork();
    // Imports the image the player chose as a new current generation. Throws ImportError only.
    void importSoulSilver(const std::filesystem::path& file);

    std::filesystem::path storeFolder() const;

    // Identifies the image and derives its artwork and receipt. Throws ImportError.
    Verified decode(std::span<const std::uint8_t> image) const;

private:
    struct Cache {
        Receipt receipt;
        std::shared_ptr<const FollowerSpriteBook> artwork;
        std::map<std::filesystem::path, FileStamp> stamps;
    };

    // The current generation as checked last; null when there is none. Valid until the next call.
    const Cache* loadOrMigrate();
    const Cache& loadCurrent();
    void importLocked(const std::filesystem::path& file);
    void install(std::span<const std::uint8_t> source, Verified verified);
    void removeDerivedCaches();
    void cacheCurrent(Verified verified, const std::filesystem::path& generation);
    bool cacheStillValid() const;
    std::vector<std::filesystem::path> migrationCandidates() const;

    std::filesystem::path m_support;
    std::filesystem::path m_documents;
    FollowerArtworkLoader m_loader;
    std::optional<Cache> m_cache;
    std::recursive_mutex m_serial;
};

} // namespace quorhost
