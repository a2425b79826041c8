#pragma once

#include "PrylFeatures/nuzlocke/NuzlockeRecoveryImage.hpp"
#include "PrylTradeStorage/disk/JournalFiles.hpp"
#include "PrylTradeStorage/disk/JournalWriteStage.hpp"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace prylfeatures {

// A character's nuzlocke folder as the recovery store keeps it, held under its lock file from construction
// to destruction: one store at a time, in this process or another. "nuzlocke-recovery-v1.json" holds one
// image inside an envelope with the SHA-256 of the image's bytes, replaced whole and crash-safely on the
// journals' disk layer. NuzlockeRecoveryError cases are its own failures; making the folder, reading the
// file (TradeJournalError) and JSON of the wrong shape (nlohmann's exceptions) pass through.
class NuzlockeRecoveryFile {
public:
    static constexpr std::string_view fileName = "nuzlocke-recovery-v1.json";
    static constexpr std::string_view lockName = "nuzlocke-recovery.lock";
    static constexpr std::string_view temporaryPrefix = ".rules-recovery-";
    static constexpr std::size_t maximumBytes = 2'097'152;

    // Makes the folder (0700) when missing and takes its lock without waiting: `unavailable` when the lock
    // file cannot be opened (with the TradeJournalError it failed with nested), `conflict` while another
    // store holds it.
    explicit NuzlockeRecoveryFile(const std::filesystem::path& directory);
    ~NuzlockeRecoveryFile();
    NuzlockeRecoveryFile(const NuzlockeRecoveryFile&) = delete;
    NuzlockeRecoveryFile& operator=(const NuzlockeRecoveryFile&) = delete;

    // The stored image, or nothing when there is no file: `corrupt` for a file over the size limit or a
    // digest that is not the image's.
    std::optional<NuzlockeRecoveryImage> read() const;
    // Replaces the file with `image`: `invalid` past the size limit with nothing touched, `unavailable` when
    // a step of the write fails (with its TradeJournalError nested). `fault` hears each stage of the write.
    void persist(const NuzlockeRecoveryImage& image, const pryltradestorage::JournalFault& fault = {}) const;

    // The file's text: the envelope that seals `imageText` with its digest.
    static std::string seal(const std::string& imageText);
    // The image a file's text holds, checked as `read` checks it.
    static NuzlockeRecoveryImage unseal(std::span<const std::uint8_t> stored);

private:
    pryltradestorage::journalfiles::Descriptor m_folder;
    pryltradestorage::journalfiles::Descriptor m_lock;
};

} // namespace prylfeatures
