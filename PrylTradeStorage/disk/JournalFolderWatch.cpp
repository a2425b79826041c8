#include "PrylTradeStorage/disk/JournalFolderWatch.hpp"

#include "PrylTradeStorage/disk/JournalFolderNames.hpp"

#include <array>
#include <cerrno>
#include <set>
#include <string_view>
#include <sys/inotify.h>
#include <unistd.h>

namespace pryltradestorage {
namespace {

constexpr std::uint32_t changeMask = IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_MOVED_FROM | IN_MOVED_TO
    | IN_CREATE | IN_DELETE | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
// Past this many events a folder outside a call is simply changed: nothing it holds could be its own.
constexpr std::size_t keptEventLimit = 256;

bool isIntentName(std::string_view name)
{
    return name == ".head-pending" || isPendingRecordName(name);
}

} // namespace

int JournalFolderWatch::watchOf(int folder)
{
    // Tried again on each call: instances are limited per user and may be free again later.
    if (m_notify.get() < 0)
        m_notify = journalfiles::Descriptor(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    if (m_notify.get() < 0)
        return -1;
    // The descriptor's own folder, whatever has become of the name it was opened by.
    const std::string path = "/proc/self/fd/" + std::to_string(folder);
    const int watch = ::inotify_add_watch(m_notify.get(), path.c_str(), changeMask);
    if (watch >= 0)
        m_folders.try_emplace(watch);
    return watch;
}

void JournalFolderWatch::disturbAll()
{
    for (auto& [watch, state] : m_folders) {
        state.settled = false;
        state.disturbed = true;
        state.events.clear();
    }
}

void JournalFolderWatch::drain()
{
    if (m_notify.get() < 0)
        return;
    alignas(inotify_event) std::array<char, 16384> buffer;
    for (;;) {
        const ssize_t size = ::read(m_notify.get(), buffer.data(), buffer.size());
        if (size < 0 && errno == EINTR)
            continue;
        if (size <= 0) {
            // Nothing more to read, or the reports are lost: then nothing watched can be trusted.
            if (size == 0 || errno != EAGAIN)
                disturbAll();
            return;
        }
        for (ssize_t offset = 0; offset < size;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer.data() + offset);
            offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            if (event->mask & IN_Q_OVERFLOW) {
                disturbAll();
                continue;
            }
            const auto found = m_folders.find(event->wd);
            if (found == m_folders.end())
                continue;
            if (event->mask & IN_IGNORED) {
                m_folders.erase(found);
                continue;
            }
            // Every call closes the lock file it wrote nothing to; no read looks at it.
            if (event->len > 0 && std::string_view(event->name) == ".lock")
                continue;
            Folder& state = found->second;
            if (state.events.size() >= keptEventLimit) {
                state.settled = false;
                state.disturbed = true;
                continue;
            }
            state.events.push_back(
                { event->mask, event->len > 0 ? std::string(event->name) : std::string() });
        }
    }
}

bool JournalFolderWatch::begin(int folder)
{
    const int watch = watchOf(folder);
    if (watch < 0)
        return false;
    drain();
    const auto found = m_folders.find(watch);
    if (found == m_folders.end())
        return false;
    Folder& state = found->second;
    const bool unchanged = state.settled && state.events.empty();
    state = Folder();
    return unchanged;
}

void JournalFolderWatch::settle(int folder, std::uint64_t from, std::uint64_t to)
{
    const int watch = watchOf(folder);
    if (watch < 0)
        return;
    drain();
    const auto found = m_folders.find(watch);
    if (found == m_folders.end())
        return;
    Folder& state = found->second;
    // An intent still there afterwards is a leftover a fresh read would have to deal with.
    std::set<std::string> intents;
    for (const Event& event : state.events) {
        if (event.name == "HEAD")
            continue; // read with all its checks on every call
        if (isIntentName(event.name)) {
            if (event.mask & (IN_MOVED_FROM | IN_DELETE))
                intents.erase(event.name);
            else
                intents.insert(event.name);
            continue;
        }
        const std::uint64_t revision = revisionNumber(event.name);
        if (event.mask != IN_MOVED_TO || revision <= from || revision > to)
            state.disturbed = true;
    }
    if (!intents.empty())
        state.disturbed = true;
    state.events.clear();
    state.settled = !state.disturbed;
}

} // namespace pryltradestorage
