#pragma once

#include "PrylRuntime/saves/SaveError.hpp"
#include "PrylRuntime/saves/SaveWriteStage.hpp"

#include "Platform/DurableFile.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

namespace prylruntime {

// What one store calls its file operations in its errors.
struct SaveFileLabels {
    std::string_view openLock;
    std::string_view inspectLock;
    std::string_view lock;
    std::string_view openFile;
    std::string_view inspectFile;
    std::string_view readFile;
    std::string_view inspectPath;
    std::string_view createTemporary;
    std::string_view writeTemporary;
    std::string_view syncTemporary;
    std::string_view closeTemporary;
    std::string_view replace;
    std::string_view openFolder;
    std::string_view syncFolder;
    std::string_view temporaryPrefix;
};

// The per-ROM save folders under one root, shared by the battery and the game save stores: every
// operation on a ROM holds the exclusive lock on that folder's ".lock", across stores and processes.
// Operations of one instance run one at a time. File errors become SaveError values with the store's
// labels. Before a write, the temporary files that killed writers of this store left are removed.
class SaveFolder {
public:
    SaveFolder(std::filesystem::path root, const SaveFileLabels& labels, SaveFault fault);

    // Runs `body` with the ROM's folder while holding its lock. `romSHA1` must be a valid identity.
    template <typename Body>
    auto withLock(std::string_view romSHA1, Body body) -> decltype(body(std::filesystem::path()))
    {
        std::lock_guard serial(m_serial);
        const std::filesystem::path folder = prepare(romSHA1);
        auto lock = translated([&] { return platform::ExclusiveFileLock(folder / ".lock"); });
        sync(m_root);
        return body(folder);
    }

    // The file's bytes; empty when its size is outside [minimum, maximum] or it ends early; nothing
    // when no file exists at the path.
    std::optional<std::vector<std::uint8_t>> readIfPresent(
        const std::filesystem::path& path, std::size_t minimum, std::size_t maximum) const;

    // The first of "current" and "previous" that decodes, with whether it was the backup; nothing
    // when neither file exists; SaveError::noRecoverableSave when they exist but neither decodes.
    template <typename Decoded>
    std::optional<std::pair<Decoded, bool>> recover(const std::filesystem::path& current,
        const std::filesystem::path& previous, std::size_t minimum, std::size_t maximum,
        const std::function<Decoded(std::span<const std::uint8_t>)>& decode) const
    {
        bool anyFile = false;
        for (const auto& [path, backup] : { std::pair { current, false }, std::pair { previous, true } }) {
            auto bytes = readIfPresent(path, minimum, maximum);
            if (!bytes)
                continue;
            anyFile = true;
            try {
                return std::pair<Decoded, bool> { decode(*bytes), backup };
            } catch (const SaveError&) {
                // An unusable file leads to the backup, to nothing or to noRecoverableSave.
            }
        }
        if (anyFile)
            throw SaveError(SaveError::Case::noRecoverableSave);
        return std::nullopt;
    }

    // Replaces "current" alone. Both writes run inside `withLock`.
    void write(const std::filesystem::path& current, std::span<const std::uint8_t> bytes) const;
    // Installs `oldBytes` as "previous", then `newBytes` as "current".
    void writeWithBackup(const std::filesystem::path& current, const std::filesystem::path& previous,
        std::span<const std::uint8_t> newBytes, std::span<const std::uint8_t> oldBytes) const;
    void sync(const std::filesystem::path& folder) const;

private:
    std::filesystem::path prepare(std::string_view romSHA1) const;
    platform::StageHook stageHook(const std::filesystem::path& current) const;
    [[noreturn]] void rethrow(const platform::DurableFileError& error) const;

    template <typename Action> auto translated(Action action) const -> decltype(action())
    {
        try {
            return action();
        } catch (const platform::DurableFileError& error) {
            rethrow(error);
        }
    }

    std::filesystem::path m_root;
    SaveFileLabels m_labels;
    SaveFault m_fault;
    std::mutex m_serial;
};

} // namespace prylruntime
