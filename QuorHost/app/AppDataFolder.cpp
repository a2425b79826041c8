#include "QuorHost/app/AppDataFolder.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <string>
#include <unistd.h>

namespace quorhost {

namespace fs = std::filesystem;
using platform::PathType;
using platform::pathType;

namespace {

constexpr std::array<std::string_view, 3> earlierFolders { "RequiredGameFiles", "GameProfiles",
    "FerryDepartures" };

// Renames `from` to the missing `to` and flushes both folders, so that the item is found in one place only
// whatever follows.
void moveItem(const fs::path& from, const fs::path& to, const platform::StageHook& hook)
{
    platform::renameDurably(from, to, hook);
    platform::syncFolder(from.parent_path());
}

// Moves the earlier folder `from` to `to`, item by item when `to` exists; adds what stays to `kept`.
void moveFolder(
    const fs::path& from, const fs::path& to, const platform::StageHook& hook, std::vector<fs::path>& kept)
{
    if (pathType(from) == PathType::missing)
        return;
    if (pathType(to) == PathType::missing) {
        moveItem(from, to, hook);
        return;
    }
    if (pathType(from) != PathType::folder || pathType(to) != PathType::folder) {
        kept.push_back(from);
        return;
    }
    std::vector<fs::path> items;
    for (const auto& entry : fs::directory_iterator(from))
        items.push_back(entry.path());
    std::sort(items.begin(), items.end());
    const auto keptBefore = kept.size();
    for (const auto& item : items) {
        if (pathType(to / item.filename()) == PathType::missing)
            moveItem(item, to / item.filename(), hook);
        else
            kept.push_back(item);
    }
    if (kept.size() == keptBefore) {
        fs::remove(from);
        platform::syncFolder(from.parent_path());
    }
}

} // namespace

AppDataFolderError::AppDataFolderError(const fs::path& folder, std::string_view reason)
    : std::runtime_error("Tellurim cannot use its data folder " + folder.string() + ": " + std::string(reason)
        + ". Make that folder one you can write, or set XDG_DATA_HOME to a folder you can write, and start "
          "Tellurim again.")
{
}

fs::path appDataFolder(const fs::path& dataHome)
{
    return dataHome / "Tellurim";
}

std::vector<fs::path> prepareAppDataFolder(const fs::path& dataHome, const platform::StageHook& hook)
{
    const fs::path folder = appDataFolder(dataHome);
    try {
        platform::ensureFolder(folder);
        if (::access(folder.c_str(), W_OK | X_OK) != 0)
            throw AppDataFolderError(folder, std::strerror(errno));
        std::vector<fs::path> kept;
        for (const auto name : earlierFolders)
            moveFolder(dataHome / name, folder / name, hook, kept);
        return kept;
    } catch (const platform::DurableFileError& error) {
        throw AppDataFolderError(folder, error.what());
    } catch (const fs::filesystem_error& error) {
        throw AppDataFolderError(folder, error.code().message() + " (" + error.path1().string() + ")");
    }
}

} // namespace quorhost
