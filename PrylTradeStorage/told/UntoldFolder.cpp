/*
 * Stores records as opaque bytes in files and holds no cache, so each call works from the disk as
 * it stands. Writing, listing and removing take the same lock file inside the folder, which keeps
 * a listing from running amid another call's change. Names are built in one place, which checks
 * the id before any path is formed from it.
 */
#include "PrylTradeStorage/told/UntoldFolder.hpp"

#include "PrylTradeStorage/values/TradeJournalError.hpp"

#include "Platform/DurableFile.hpp"

#include <algorithm>
#include <optional>
#include <string_view>

namespace pryltradestorage {
namespace {

constexpr std::string_view suffix = ".untold";
// keep() writes under this prefix and kept() sweeps by it, so the two must stay the same.
constexpr std::string_view temporaryPrefix = ".untold-";
// Far above what a record's names and scope take.
constexpr std::uint64_t maximumFileBytes = 65536;

std::optional<std::vector<std::uint8_t>> readRecord(const std::filesystem::path& path)
{
    if (platform::pathType(path) != platform::PathType::regularFile)
        return std::nullopt;
    std::optional<platform::ReadOnlyFile> file = platform::ReadOnlyFile::open(path);
    // The size is checked before the read, which bounds the memory taken: 65536 bytes are still
    // read, 65537 are not.
    if (!file || file->size() > maximumFileBytes)
        return std::nullopt;
    return file->read(file->size());
}

} // namespace

UntoldFolder::UntoldFolder(std::filesystem::path folder, std::function<bool(const std::string&)> validID)
    : m_folder(std::move(folder))
    , m_validID(std::move(validID))
{
}

std::string UntoldFolder::fileName(const std::string& id) const
{
    if (!m_validID(id))
        throw TradeJournalError(TradeJournalError::Case::invalidInput);
    return id + std::string(suffix);
}

void UntoldFolder::keep(const std::string& id, std::span<const std::uint8_t> bytes) const
{
    // Comes first so that a refused id leaves no folder or lock file behind.
    const std::string name = fileName(id);
    platform::ensureFolder(m_folder, 0700);
    const platform::ExclusiveFileLock lock(m_folder / ".lock");
    platform::replaceFile(m_folder / name, bytes, temporaryPrefix);
}

std::vector<std::pair<std::string, std::vector<std::uint8_t>>> UntoldFolder::kept() const
{
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> records;
    if (platform::pathType(m_folder) != platform::PathType::folder)
        return records;
    const platform::ExclusiveFileLock lock(m_folder / ".lock");
    // With the lock held no keep() is midway, so temporaries found here are leftovers of
    // interrupted writes.
    platform::removeStaleTemporaries(m_folder, temporaryPrefix);
    std::vector<std::string> ids;
    for (const auto& entry : std::filesystem::directory_iterator(m_folder)) {
        const std::string name = entry.path().filename().string();
        if (!name.ends_with(suffix))
            continue;
        // "ab.untold" gives "ab"; a bare ".untold" gives an empty id, left to m_validID.
        std::string id = name.substr(0, name.size() - suffix.size());
        if (m_validID(id))
            ids.push_back(std::move(id));
    }
    std::ranges::sort(ids);
    for (std::string& id : ids) {
        if (std::optional<std::vector<std::uint8_t>> bytes = readRecord(m_folder / fileName(id)))
            records.emplace_back(std::move(id), std::move(*bytes));
    }
    return records;
}

void UntoldFolder::forget(const std::string& id) const
{
    const std::string name = fileName(id);
    if (platform::pathType(m_folder) != platform::PathType::folder)
        return;
    const platform::ExclusiveFileLock lock(m_folder / ".lock");
    // Without the sync a crash could bring the removed record back, to be told again.
    if (std::filesystem::remove(m_folder / name))
        platform::syncFolder(m_folder);
}

} // namespace pryltradestorage
