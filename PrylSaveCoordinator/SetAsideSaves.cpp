/*
 * Stores saves as files in one folder and records in hidden marker files beside them which ones
 * the player has yet to hear of, so that state outlives the process. keep and keepTold both go
 * through store, which reuses a file with the same bytes, and then write or remove the marker.
 * setAside keeps the file first and closes the journal entry last. untold reads the markers back,
 * and told removes them one by one.
 */
#include "PrylSaveCoordinator/SetAsideSaves.hpp"

#include "Platform/DurableFile.hpp"

#include <QDateTime>

#include <algorithm>
#include <string>
#include <string_view>

namespace prylsavecoordinator {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view saveSuffix = ".sav";
constexpr std::string_view markerSuffix = ".untold";
// The leading dot keeps an unfinished temporary out of keptSaves, and store removes leftovers by
// this prefix.
constexpr std::string_view temporaryPrefix = ".set-aside-";

// The hidden file beside `save` that says the player is still to be told of it.
fs::path markerOf(const fs::path& save)
{
    // A save `a.sav` gets the marker `.a.sav.untold`, whose leading dot makes keptSaves pass over
    // it.
    return save.parent_path() / ("." + save.filename().string() + std::string(markerSuffix));
}

bool holds(const fs::path& file, std::span<const std::uint8_t> image)
{
    if (platform::pathType(file) != platform::PathType::regularFile)
        return false;
    std::optional<platform::ReadOnlyFile> opened = platform::ReadOnlyFile::open(file);
    // The size is compared first, so a file of another length is ruled out without comparing its
    // bytes.
    return opened && opened->size() == image.size() && opened->holds(image);
}

// The saves set aside in `folder`, by name.
std::vector<fs::path> keptSaves(const fs::path& folder)
{
    std::vector<fs::path> saves;
    // A folder not made yet means that nothing was set aside; without this check the directory
    // iterator would throw.
    if (platform::pathType(folder) != platform::PathType::folder)
        return saves;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (!name.starts_with('.') && name.ends_with(saveSuffix))
            saves.push_back(entry.path());
    }
    // Directory iteration has no set order; sorting makes the list, and the first match found in
    // store, repeatable.
    std::ranges::sort(saves);
    return saves;
}

// A free name for a save set aside at `now`, which says what it is and when it was set aside.
fs::path freshName(const fs::path& folder, std::chrono::system_clock::time_point now)
{
    const qint64 seconds = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
    const std::string stamp = QDateTime::fromSecsSinceEpoch(seconds)
                                  .toString(QStringLiteral("yyyy-MM-dd HH.mm.ss"))
                                  .toStdString();
    // The stamp is local time to the second, so two saves can share it, also when the clock is set
    // back. The second then ends in ` (2).sav`, the third in ` (3).sav`, and the loop stops at the
    // first name not yet on disk.
    for (int copy = 1;; ++copy) {
        const std::string name = "Save kept on this computer " + stamp
            + (copy == 1 ? std::string() : " (" + std::to_string(copy) + ")") + std::string(saveSuffix);
        if (platform::pathType(folder / name) == platform::PathType::missing)
            return folder / name;
    }
}

void writeText(const fs::path& file, std::string_view text)
{
    platform::replaceFile(
        file, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), temporaryPrefix);
}

// What a marker holds for `reason`. An empty marker, as earlier versions wrote, is of an overtaken save.
std::string_view reasonText(SetAsideReason reason)
{
    switch (reason) {
    case SetAsideReason::overtaken:
        return "";
    case SetAsideReason::anotherTrainer:
        return "another trainer";
    case SetAsideReason::older:
        return "older";
    }
    return "";
}

// An unreadable marker, an empty one and one with unknown text all count as overtaken, so the save
// is still reported to the player.
SetAsideReason markedReason(const fs::path& marker)
{
    std::optional<platform::ReadOnlyFile> opened = platform::ReadOnlyFile::open(marker);
    const std::optional<std::vector<std::uint8_t>> held
        = opened ? opened->read(static_cast<std::size_t>(opened->size())) : std::nullopt;
    const std::string text = held ? std::string(held->begin(), held->end()) : std::string();
    for (const SetAsideReason reason : { SetAsideReason::anotherTrainer, SetAsideReason::older })
        if (text == reasonText(reason))
            return reason;
    return SetAsideReason::overtaken;
}

} // namespace

SetAsideSaves::SetAsideSaves(fs::path folder, fs::path journalAside)
    : m_folder(std::move(folder))
    , m_journalAside(std::move(journalAside))
{
}

SetAsideSaves SetAsideSaves::ofCharacter(const fs::path& supportDirectory)
{
    return SetAsideSaves(
        supportDirectory / "Tellurim" / "SetAsideSaves", supportDirectory / "Tellurim" / "OnlineSavesAside");
}

fs::path SetAsideSaves::keep(std::span<const std::uint8_t> image, std::chrono::system_clock::time_point now,
    SetAsideReason reason) const
{
    const fs::path save = store(image, now);
    // The marker follows the save, so none is written for a file that is not there yet. After a
    // stop between the two, a repeated keep finds the file and adds the marker.
    writeText(markerOf(save), reasonText(reason));
    return save;
}

fs::path SetAsideSaves::keepTold(
    std::span<const std::uint8_t> image, std::chrono::system_clock::time_point now) const
{
    const fs::path save = store(image, now);
    told(save);
    return save;
}

fs::path SetAsideSaves::store(
    std::span<const std::uint8_t> image, std::chrono::system_clock::time_point now) const
{
    platform::ensureFolder(m_folder, 0700);
    // A write in progress uses the same prefix, so this cleanup relies on the rule of one call at
    // a time.
    platform::removeStaleTemporaries(m_folder, temporaryPrefix);
    // An earlier run that stopped before it closed the entry kept the file already.
    const std::vector<fs::path> saves = keptSaves(m_folder);
    const auto same = std::ranges::find_if(saves, [&](const fs::path& save) { return holds(save, image); });
    // A reused file keeps its first name; `now` counts only when the bytes are new.
    const fs::path save = same != saves.end() ? *same : freshName(m_folder, now);
    if (same == saves.end())
        platform::replaceFile(save, image, temporaryPrefix);
    return save;
}

fs::path SetAsideSaves::setAside(OrdinarySaveJournal& journal, const OrdinarySaveSnapshot& kept,
    std::chrono::system_clock::time_point now) const
{
    // The save must be on disk before its entry is closed below. If the run stops in between, the
    // entry is still open, and the next call finds the same image and carries on.
    const fs::path save = keep(kept.intent.image(), now, SetAsideReason::overtaken);

    // The closed entry keeps every record, the save among them, under the owner's folder name.
    const fs::path closed = m_journalAside / kept.owner.directoryName();
    platform::ensureFolder(closed, 0700);
    // The token's digest names both the note and the closed entry, so a repeated call writes the
    // same note again instead of adding another.
    const std::string name = kept.token.digest;
    writeText(closed / (name + ".note"),
        "This ordinary save journal was closed: its newest upload, which the service proved it never "
        "applied, "
        "no longer fitted the service's save, which another device had moved on. Its save is kept as "
            + save.string() + ".\n");
    journal.closeAborted(kept.owner, kept.token, closed.string(), name);
    return save;
}

std::vector<SetAsideSave> SetAsideSaves::untold() const
{
    std::vector<SetAsideSave> untold;
    // The marker's path is worked out before `save` is moved into the result, as it is built from
    // that path.
    for (fs::path& save : keptSaves(m_folder))
        if (const fs::path marker = markerOf(save);
            platform::pathType(marker) == platform::PathType::regularFile)
            untold.push_back({ std::move(save), markedReason(marker) });
    return untold;
}

void SetAsideSaves::told(const fs::path& save) const
{
    // Removing a missing marker returns false, so a repeated call also skips the sync. The sync
    // makes the removal durable; without it a power loss could bring the marker back.
    if (fs::remove(markerOf(save)))
        platform::syncFolder(save.parent_path());
}

} // namespace prylsavecoordinator
