/*
 * Carries out file operations inside a ROM's folder through the platform's durable file functions
 * and turns their failures into SaveError values with the store's labels. withLock() prepares the
 * folder, takes its lock and then runs the caller's body, which does its reads and writes in
 * there. During a write, the stage hook reports the platform's progress to the fault callback as
 * the store's own stages.
 */
#include "PrylRuntime/saves/SaveFolder.hpp"

#include "PrylRuntime/saves/SaveError.hpp"

namespace prylruntime {

SaveFolder::SaveFolder(std::filesystem::path root, const SaveFileLabels& labels, SaveFault fault)
    : m_root(std::move(root))
    , m_labels(labels)
    , m_fault(std::move(fault))
{
}

// Runs before the lock is taken, since the lock file lives in the folder made here.
std::filesystem::path SaveFolder::prepare(std::string_view romSHA1) const
{
    if (!m_root.is_absolute())
        throw SaveError(SaveError::Case::unsafePath);
    const std::filesystem::path folder = m_root / romSHA1;
    translated([&] {
        // The root is the parent of the ROM's folder, so it has to exist first.
        platform::ensureFolder(m_root);
        platform::ensureFolder(folder);
    });
    return folder;
}

std::optional<std::vector<std::uint8_t>> SaveFolder::readIfPresent(
    const std::filesystem::path& path, std::size_t minimum, std::size_t maximum) const
{
    return translated([&]() -> std::optional<std::vector<std::uint8_t>> {
        auto file = platform::ReadOnlyFile::open(path);
        if (!file)
            return std::nullopt;
        // The size is checked before reading, so an oversized file is never loaded. The empty
        // result differs from nullopt on purpose: recover() counts the file as existing and lets
        // the decoder refuse it, which can end in noRecoverableSave instead of "no save".
        if (file->size() < minimum || file->size() > maximum)
            return std::vector<std::uint8_t> {};
        return file->read(static_cast<std::size_t>(file->size())).value_or(std::vector<std::uint8_t> {});
    });
}

void SaveFolder::write(const std::filesystem::path& current, std::span<const std::uint8_t> bytes) const
{
    // The caller's lock keeps other writers of this folder out; without it, this could delete a
    // temporary file that is still being written.
    platform::removeStaleTemporaries(current.parent_path(), m_labels.temporaryPrefix);
    translated([&] { platform::replaceFile(current, bytes, m_labels.temporaryPrefix, stageHook(current)); });
}

void SaveFolder::writeWithBackup(const std::filesystem::path& current, const std::filesystem::path& previous,
    std::span<const std::uint8_t> newBytes, std::span<const std::uint8_t> oldBytes) const
{
    platform::removeStaleTemporaries(current.parent_path(), m_labels.temporaryPrefix);
    translated([&] {
        platform::replaceKeepingBackup(
            current, previous, newBytes, oldBytes, m_labels.temporaryPrefix, stageHook(current));
    });
}

// withLock() calls this on the root, so that the entry of a newly created ROM folder is flushed
// before the body runs.
void SaveFolder::sync(const std::filesystem::path& folder) const
{
    translated([&] { platform::syncFolder(folder); });
}

platform::StageHook SaveFolder::stageHook(const std::filesystem::path& current) const
{
    // The path is captured by value, so the hook does not depend on the caller's argument; it does
    // need this SaveFolder to stay alive.
    return [this, current](platform::DurableStage stage, const std::filesystem::path& target) {
        if (!m_fault)
            return;
        // Passed on whatever its target is. The stages below count only for "current", so that
        // writing the backup's own file is not reported as a primary stage.
        if (stage == platform::DurableStage::backupInstalled) {
            m_fault(SaveWriteStage::backupInstalled);
            return;
        }
        if (target != current)
            return;
        switch (stage) {
        case platform::DurableStage::temporarySynced:
            return m_fault(SaveWriteStage::primaryTemporarySynced);
        case platform::DurableStage::temporaryClosed:
            return m_fault(SaveWriteStage::beforePrimaryRename);
        case platform::DurableStage::replaced:
            return m_fault(SaveWriteStage::primaryRenamed);
        case platform::DurableStage::folderSynced:
            return m_fault(SaveWriteStage::primaryDirectorySynced);
        // Handled above; listed to keep the switch complete.
        case platform::DurableStage::backupInstalled:
            return;
        }
    };
}

void SaveFolder::rethrow(const platform::DurableFileError& error) const
{
    using Case = platform::DurableFileError::Case;
    std::string_view label;
    switch (error.errorCase()) {
    case Case::unsafePath:
        throw SaveError(SaveError::Case::unsafePath);
    case Case::openLock:
        label = m_labels.openLock;
        break;
    case Case::inspectLock:
        label = m_labels.inspectLock;
        break;
    case Case::lock:
        label = m_labels.lock;
        break;
    case Case::openFile:
        label = m_labels.openFile;
        break;
    case Case::inspectFile:
        label = m_labels.inspectFile;
        break;
    case Case::readFile:
        label = m_labels.readFile;
        break;
    case Case::inspectPath:
        label = m_labels.inspectPath;
        break;
    case Case::createTemporary:
        label = m_labels.createTemporary;
        break;
    case Case::writeTemporary:
        label = m_labels.writeTemporary;
        break;
    case Case::syncTemporary:
        label = m_labels.syncTemporary;
        break;
    case Case::closeTemporary:
        label = m_labels.closeTemporary;
        break;
    case Case::replace:
        label = m_labels.replace;
        break;
    case Case::openFolder:
    case Case::createFolder: // a folder that cannot be created cannot be opened
        label = m_labels.openFolder;
        break;
    case Case::syncFolder:
        label = m_labels.syncFolder;
        break;
    }
    // Every labelled case ends here. A path that returned instead would break [[noreturn]], on
    // which translated() relies: it has no return after its catch.
    throw SaveError::io(label, error.errorNumber());
}

} // namespace prylruntime
