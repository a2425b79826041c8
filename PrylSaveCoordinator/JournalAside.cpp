/*
 * Moves files between two folders through open descriptors, pairing each with a note. Each note is
 * written and synced before its file is renamed, while the two folders are synced once, after the
 * whole batch. A failure partway leaves the earlier files aside and the rest in place, possibly
 * with a note that has no file.
 */
#include "PrylSaveCoordinator/JournalAside.hpp"

#include "PrylTradeStorage/disk/JournalFiles.hpp"

#include <QUuid>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <span>
#include <sys/stat.h>

namespace prylsavecoordinator {
namespace {

namespace asidefiles = pryltradestorage::journalfiles;

asidefiles::Descriptor openAsideFolder(const std::string& folder)
{
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        asidefiles::failIO("make journal aside folder", errno);
    // O_NOFOLLOW refuses a symbolic link as the last path component, which mkdir would have let
    // pass as EEXIST.
    const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0)
        asidefiles::failIO("open journal aside folder", errno);
    return asidefiles::Descriptor(descriptor);
}

void writeAsideNote(int folder, const std::string& name, std::string_view text)
{
    asidefiles::Descriptor file = asidefiles::createPending(folder, name, "create journal aside note");
    asidefiles::writeAll(
        std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), file.get());
    asidefiles::syncFile(file.get(), "sync journal aside note");
    if (file.close() != 0)
        asidefiles::failIO("close journal aside note", errno);
}

} // namespace

void moveJournalFilesAside(int folder, const std::vector<std::string>& names, const std::string& asideFolder,
    const std::string& subfolder, std::string_view note)
{
    const asidefiles::Descriptor aside = openAsideFolder(asideFolder);
    const asidefiles::Descriptor kept = asidefiles::childDirectory(subfolder, aside.get());
    for (const std::string& name : names) {
        // The UUID prefix keeps leftovers of one name apart: .head-pending set aside twice gives
        // two files, each with its own note.
        const std::string keptName = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString() + name;
        writeAsideNote(kept.get(), keptName + ".note", note);
        if (::renameat(folder, name.c_str(), kept.get(), keptName.c_str()) != 0)
            asidefiles::failIO("move journal leftover aside", errno);
    }
    // The receiving folder is synced first, so the new names are flushed before the removal of the
    // old ones.
    asidefiles::syncDirectory(kept.get());
    asidefiles::syncDirectory(folder);
}

} // namespace prylsavecoordinator
