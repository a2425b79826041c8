#pragma once

#include "PrylFeatures/nuzlocke/NuzlockeRecoveryFile.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace prylfeatures {

// The crash-safe store of one character's pending nuzlocke checkpoint. A record is prepared before its rule
// event is recorded with the rules session, then marked recorded, optionally sealed with the save rebuilt
// from it and the upload that carries that save, and retired when the service accepts the save. Every step
// is written durably before it shows; a step repeated with the same values writes nothing, and one that
// contradicts the stored state is refused. After a failed write the store refuses everything until a new
// store is opened on the folder. NuzlockeRecoveryError cases are its own refusals; the file's and the
// records' own validators' errors pass through. One serial owner at a time.
class NuzlockeRecoveryStore {
public:
    using Record = NuzlockeRecoveryRecord;
    using Candidate = NuzlockeRecoveryCandidate;

    // Opens the folder of the character `profile` under its lock and reads its file, or writes a fresh one.
    // `fault` hears each stage of every write.
    NuzlockeRecoveryStore(const std::filesystem::path& directory, const std::string& profile,
        pryltradestorage::JournalFault fault = {});

    // The pending record, or none.
    std::optional<Record> current() const;
    // Stores a new pending record, or gives the stored one back when the same checkpoint is prepared again.
    Record prepare(const NuzlockeBinding& binding, const std::string& ownerToken,
        const prylcore::NuzlockeNativeEvent& event, const prylcore::NuzlockeNativeCheckpoint& checkpoint,
        std::int64_t saveRevision, std::int64_t rulesSequence,
        const std::optional<NuzlockeEvent>& rulesEvent);
    // The record's rule event (or its absence) is recorded with the rules session.
    void markRulesRecorded(const std::string& checkpointSHA256, std::int64_t sequence);
    // Fixes the save rebuilt from the checkpoint with the upload request that will carry it.
    void seal(const std::string& checkpointSHA256, const prylcore::NuzlockeNativeRecoveredSave& candidate,
        const std::string& operation, const std::vector<std::uint8_t>& request);
    // The service accepted the checkpoint's save: the record is retired.
    void accept(const std::string& checkpointSHA256, std::int64_t revision, std::int64_t rulesSequence,
        const std::string& digest, const std::string& operation);

    // SHA-256 of `bytes` as 64 lowercase hexadecimal characters. Any thread.
    static std::string hash(std::span<const std::uint8_t> bytes);

private:
    static void validate(const Record& record, std::string_view profile);
    // Writes `next` and makes it the image; a failed write faults the store.
    void commit(NuzlockeRecoveryImage next);

    NuzlockeRecoveryFile m_file;
    pryltradestorage::JournalFault m_fault;
    NuzlockeRecoveryImage m_image;
    bool m_faulted = false;
};

} // namespace prylfeatures
