#pragma once

#include "PrylFeatures/nuzlocke/NuzlockeJournalImage.hpp"
#include "PrylTradeStorage/disk/JournalFiles.hpp"
#include "PrylTradeStorage/disk/JournalWriteStage.hpp"

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace prylfeatures {

// A nuzlocke journal's directory, held under its lock file from construction to destruction: only one
// journal at a time uses a directory, in this process or another. The file "nuzlocke-v1.json" holds one
// image inside an envelope with the SHA-256 of the image's bytes, and is replaced whole, crash-safely, on
// the journals' disk layer. NuzlockeError cases are its own failures; the disk layer's TradeJournalError
// (making the directory, reading) and nlohmann's exceptions (a text of the wrong shape) pass through. Used
// on the journal's executor only.
class NuzlockeJournalFile {
public:
    static constexpr std::string_view fileName = "nuzlocke-v1.json";
    static constexpr std::string_view lockName = "nuzlocke.lock";

    // Makes the directory (0700) when missing and takes its lock without waiting: `sequenceConflict` while
    // another journal holds it, `journalCorrupt` when the lock file cannot be opened.
    explicit NuzlockeJournalFile(const std::filesystem::path& directory);
    ~NuzlockeJournalFile();
    NuzlockeJournalFile(const NuzlockeJournalFile&) = delete;
    NuzlockeJournalFile& operator=(const NuzlockeJournalFile&) = delete;

    // The stored image; nothing when no file exists. `journalCorrupt` for a file over the size limit or an
    // image that does not match its digest.
    std::optional<NuzlockeJournalImage> read() const;
    // Replaces the file with `image`: `journalFull` past the size limit with nothing touched,
    // `journalCorrupt` when a step of the write fails. `fault` hears each stage of the write.
    void persist(const NuzlockeJournalImage& image, const pryltradestorage::JournalFault& fault = {}) const;

    // The file's text: the envelope that seals `imageText` with its digest.
    static std::string seal(const std::string& imageText);
    // The image a stored text holds, checked as `read` checks it.
    static NuzlockeJournalImage unseal(std::span<const std::uint8_t> stored);

private:
    pryltradestorage::journalfiles::Descriptor m_folder;
    pryltradestorage::journalfiles::Descriptor m_lock;
};

} // namespace prylfeatures
