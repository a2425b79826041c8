#pragma once

#include "PrylSaveCoordinator/ServiceOrdinarySaveForms.hpp"

#include <chrono>
#include <filesystem>
#include <span>
#include <vector>

namespace prylsavecoordinator {

// Why a save of this device was set aside rather than sent.
enum class SetAsideReason {
    // Another device's save reached the service first.
    overtaken,
    // The battery held a save of another trainer than the service's.
    anotherTrainer,
    // The battery held a save of the service's trainer no newer than the service's.
    older,
};

// A file set aside that the player is still to be told of, and why it was set aside.
struct SetAsideSave {
    std::filesystem::path file;
    SetAsideReason reason = SetAsideReason::overtaken;

    bool operator==(const SetAsideSave&) const = default;
};

// The saves of this device that the service's save does not hold and that cannot be sent on it (another
// device's save overtook them, or the battery holds another trainer's save or an older one): each is set
// aside as a file of its own in the character's folder, for the player to find and keep, and a kept upload's
// journal entry is closed, so that the game plays on from the service's save. A file the player is still to
// be told of has a hidden marker beside it that names why it was set aside. Only the hub of the running game
// uses the folder, one call at a time. Every call blocks on the file system and throws what it failed with.
class SetAsideSaves {
public:
    // `folder`: where the files go. `journalAside`: where closed journal folders go, outside the journal's
    // root on its file system.
    SetAsideSaves(std::filesystem::path folder, std::filesystem::path journalAside);
    // The saves set aside in the folder of the character whose data lives in `supportDirectory`.
    static SetAsideSaves ofCharacter(const std::filesystem::path& supportDirectory);

    // Keeps `image`, a save of this device that the service's save does not hold, as a file named by the
    // local time `now` (unless an identical file is kept already), and marks it untold for `reason`. The
    // file's path.
    std::filesystem::path keep(std::span<const std::uint8_t> image, std::chrono::system_clock::time_point now,
        SetAsideReason reason) const;
    // Keeps `image` as `keep` does, for a save whose caller tells the player of it itself: no marker stays
    // beside it, not even one an earlier `keep` of the same save left. The file's path.
    std::filesystem::path keepTold(
        std::span<const std::uint8_t> image, std::chrono::system_clock::time_point now) const;
    // Keeps the save image of `kept`, the newest upload of `journal` and one the service proved aborted, as a
    // file named by the local time `now` (unless an identical file is kept already), marks it untold, and
    // then closes the upload's journal entry, with a note beside it naming the file. The file's path.
    // Repeated after a crash at any point, it keeps one file and closes the entry once.
    std::filesystem::path setAside(OrdinarySaveJournal& journal, const OrdinarySaveSnapshot& kept,
        std::chrono::system_clock::time_point now) const;
    // The files set aside that the player is still to be told of, by name.
    std::vector<SetAsideSave> untold() const;
    // The player was told of `save`; nothing when it was told before.
    void told(const std::filesystem::path& save) const;

private:
    // Keeps `image` as a file named by `now`, or finds the file that holds it already; marks nothing.
    std::filesystem::path store(
        std::span<const std::uint8_t> image, std::chrono::system_clock::time_point now) const;

    std::filesystem::path m_folder;
    std::filesystem::path m_journalAside;
};

} // namespace prylsavecoordinator
