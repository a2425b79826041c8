#include "PrylSaveCoordinator/OrdinarySaveLeftovers.hpp"

#include "PrylTradeStorage/disk/JournalFiles.hpp"
#include "PrylTradeStorage/disk/JournalFolderNames.hpp"
#include "PrylTradeStorage/ordinary/OrdinarySaveDisk.hpp"

#include <QUuid>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <span>
#include <string_view>
#include <sys/stat.h>
#include <vector>

namespace prylsavecoordinator {
namespace {

namespace files = pryltradestorage::journalfiles;

// The names an interrupted write leaves before it publishes anything.
bool isLeftover(std::string_view name)
{
    return pryltradestorage::isPendingRecordName(name) || name == ".head-pending"
        || name == ".checkpoint-pending";
}

files::Descriptor openAside(const std::string& folder)
{
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        files::failIO("make ordinary-save aside folder", errno);
    const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0)
        files::failIO("open ordinary-save aside folder", errno);
    return files::Descriptor(descriptor);
}

void writeNote(int folder, const std::string& name)
{
    const std::string_view text = OrdinarySaveLeftovers::note;
    files::Descriptor file = files::createPending(folder, name, "create ordinary-save aside note");
    files::writeAll(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), file.get());
    files::syncFile(file.get(), "sync ordinary-save aside note");
    if (file.close() != 0)
        files::failIO("close ordinary-save aside note", errno);
}

} // namespace

OrdinarySaveLeftovers::OrdinarySaveLeftovers(std::string journalRoot, std::string asideFolder)
    : m_journalRoot(std::move(journalRoot))
    , m_asideFolder(std::move(asideFolder))
{
}

bool OrdinarySaveLeftovers::setAside(const pryltradestorage::OrdinarySaveOwner& owner) const
{
    const pryltradestorage::OrdinarySaveDisk disk(m_journalRoot);
    return disk.withLock(owner, [&](int ownerFolder) {
        std::vector<std::string> leftovers;
        for (const std::string& name : files::names(ownerFolder))
            if (isLeftover(name))
                leftovers.push_back(name);
        if (leftovers.empty())
            return false;
        const files::Descriptor aside = openAside(m_asideFolder);
        const files::Descriptor ownerAside = files::childDirectory(owner.directoryName(), aside.get());
        for (const std::string& name : leftovers) {
            // The note is written first, so a moved file is never without its reason.
            const std::string kept = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString() + name;
            writeNote(ownerAside.get(), kept + ".note");
            if (::renameat(ownerFolder, name.c_str(), ownerAside.get(), kept.c_str()) != 0)
                files::failIO("move ordinary-save leftover aside", errno);
        }
        files::syncDirectory(ownerAside.get());
        files::syncDirectory(ownerFolder);
        return true;
    });
}

} // namespace prylsavecoordinator
