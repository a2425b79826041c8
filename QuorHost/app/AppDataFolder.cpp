/*
 * Prepares the app's data folder at startup and moves three earlier folders into it.
 * prepareAppDataFolder resolves symbolic links, creates the folder and checks that it is writable
 * before moving anything. Moves are renames within one file system; an item that can't be moved
 * stays in place and is returned with its reason, for keptEarlierItemNotice to put into words.
 * File errors come out as AppDataFolderError naming the folder concerned.
 */
#include "QuorHost/app/AppDataFolder.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace quorhost {

namespace fs = std::filesystem;
using platform::PathType;
using platform::pathType;

namespace {

constexpr std::string_view appFolderName = "Tellurim";
constexpr std::array<std::string_view, 3> earlierFolders { "RequiredGameFiles", "GameProfiles",
    "FerryDepartures" };

// `path` with every symbolic link in it resolved, once; what does not exist yet is appended as named, to
// be created along real folders. `shown` is the folder errors name.
fs::path resolvedFolder(const fs::path& path, const fs::path& shown)
{
    fs::path existing = fs::absolute(path);
    std::vector<fs::path> missing;
    // Climbs to the nearest existing ancestor. For /a/b/c where only /a exists, missing becomes c,
    // b, and the reversed loop below appends b and then c to the resolved /a. A dangling link is
    // not missing, so the climb stops there and realpath reports it.
    while (pathType(existing) == PathType::missing) {
        missing.push_back(existing.filename());
        existing = existing.parent_path();
    }
    char buffer[PATH_MAX];
    if (!::realpath(existing.c_str(), buffer)) {
        // Saved at once, because the pathType call that follows may overwrite errno.
        const int error = errno;
        if (pathType(existing) == PathType::symbolicLink)
            throw AppDataFolderError(shown,
                existing.string() + " is a symbolic link to " + fs::read_symlink(existing).string()
                    + ", which cannot be followed (" + std::strerror(error) + ")",
                "Mount the disk the link points into, or point it at a folder that exists, then start "
                "Tellurim.");
        throw AppDataFolderError(shown, existing.string() + ": " + std::strerror(error));
    }
    fs::path resolved = buffer;
    if (pathType(resolved) != PathType::folder)
        throw AppDataFolderError(shown, resolved.string() + ": " + std::strerror(ENOTDIR));
    for (auto name = missing.rbegin(); name != missing.rend(); ++name)
        resolved /= *name;
    return resolved;
}

// Renames `from` to the missing `to` and flushes both folders, so that the item is found in one place only
// whatever follows. False when the two are on different file systems: the item stays.
bool moveItem(const fs::path& from, const fs::path& to, const platform::StageHook& hook)
{
    try {
        platform::renameDurably(from, to, hook);
    } catch (const platform::DurableFileError& error) {
        // Only a rename across file systems is an expected outcome. Other errors travel up to
        // prepareAppDataFolder, which turns them into AppDataFolderError.
        if (error.errorCase() == platform::DurableFileError::Case::replace && error.errorNumber() == EXDEV)
            return false;
        throw;
    }
    platform::syncFolder(from.parent_path());
    return true;
}

// Moves the earlier folder `from` to `to`, item by item when `to` exists; adds what stays to `kept`.
void moveFolder(const fs::path& from, const fs::path& to, const platform::StageHook& hook,
    std::vector<KeptEarlierItem>& kept)
{
    using Reason = KeptEarlierItem::Reason;
    if (pathType(from) == PathType::missing)
        return;
    // With no folder of that name at the target, one rename moves everything. Otherwise the
    // contents are merged item by item, which also lets a later start pick up whatever an
    // interrupted one left.
    if (pathType(to) == PathType::missing) {
        if (!moveItem(from, to, hook))
            kept.push_back({ from, Reason::otherFileSystem });
        return;
    }
    if (pathType(from) != PathType::folder || pathType(to) != PathType::folder) {
        kept.push_back({ from, Reason::nameTaken });
        return;
    }
    // The names are collected before anything moves, because changing a folder while iterating
    // over it leaves unspecified which entries are seen. Sorting makes the order of moves and
    // notices repeatable.
    std::vector<fs::path> items;
    for (const auto& entry : fs::directory_iterator(from))
        items.push_back(entry.path());
    std::sort(items.begin(), items.end());
    const auto keptBefore = kept.size();
    for (const auto& item : items) {
        // An existing item is never overwritten. If the source holds a and b and the target
        // already has b, then a moves, b is kept, and the source folder remains.
        if (pathType(to / item.filename()) != PathType::missing)
            kept.push_back({ item, Reason::nameTaken });
        else if (!moveItem(item, to / item.filename(), hook))
            kept.push_back({ item, Reason::otherFileSystem });
    }
    // kept is shared by all the earlier folders, so its size is compared with the count at the
    // start; an entry from a previous folder must not prevent this one's removal.
    if (kept.size() == keptBefore) {
        fs::remove(from);
        platform::syncFolder(from.parent_path());
    }
}

} // namespace

AppDataFolderError::AppDataFolderError(
    const fs::path& folder, std::string_view reason, std::string_view whatToDo)
    : std::runtime_error("Tellurim cannot use its data folder " + folder.string() + ": " + std::string(reason)
        + ". " + std::string(whatToDo))
{
}

fs::path appDataFolder(const fs::path& dataHome)
{
    return dataHome / appFolderName;
}

std::string keptEarlierItemNotice(const KeptEarlierItem& item, const fs::path& folder)
{
    switch (item.reason) {
    case KeptEarlierItem::Reason::nameTaken:
        return item.path.string()
            + " was left where it is: Tellurim's data folder already holds an item of that name, which "
              "Tellurim uses. Move what you need from it, then delete it.";
    // Breaks out to the text below, the only one that needs the data folder's path.
    case KeptEarlierItem::Reason::otherFileSystem:
        break;
    }
    return item.path.string() + " was left where it is: Tellurim's data folder " + folder.string()
        + " is on another file system, and Tellurim moves its earlier folders only within one. "
          "With Tellurim closed, copy it into that folder, then delete it.";
}

PreparedAppDataFolder prepareAppDataFolder(const fs::path& dataHome, const platform::StageHook& hook)
{
    fs::path shown = appDataFolder(dataHome);
    try {
        const fs::path earlierHome = resolvedFolder(dataHome, shown);
        fs::path home = earlierHome;
        // When the data folder is itself a link, home moves to the target's parent while the
        // earlier folders are still looked for in earlierHome. With a link to /mnt/big/Tellurim,
        // home becomes /mnt/big.
        if (pathType(appDataFolder(earlierHome)) == PathType::symbolicLink) {
            const fs::path target = resolvedFolder(appDataFolder(earlierHome), shown);
            // The name must match because the path is rebuilt from the parent and appFolderName: a
            // link to /mnt/big/data would otherwise lead to /mnt/big/Tellurim, a different folder.
            if (target.filename() != appFolderName)
                throw AppDataFolderError(shown,
                    "it is a symbolic link to " + target.string()
                        + ", and Tellurim follows such a link only to a folder named \"Tellurim\"",
                    "Rename that folder \"Tellurim\", point the link at it, and start Tellurim again.");
            home = target.parent_path();
        }
        const fs::path folder = appDataFolder(home);
        // From here on, errors name the resolved folder instead of the path as first given.
        shown = folder;
        platform::ensureFolder(folder);
        // Checked before the first move, so that an unwritable folder stops the start with the
        // earlier folders untouched.
        if (::access(folder.c_str(), W_OK | X_OK) != 0)
            throw AppDataFolderError(folder, std::strerror(errno));
        PreparedAppDataFolder prepared { home, {} };
        for (const auto name : earlierFolders)
            moveFolder(earlierHome / name, folder / name, hook, prepared.kept);
        return prepared;
    } catch (const platform::DurableFileError& error) {
        throw AppDataFolderError(shown, error.what());
    } catch (const fs::filesystem_error& error) {
        throw AppDataFolderError(shown, error.code().message() + " (" + error.path1().string() + ")");
    }
}

} // namespace quorhost
