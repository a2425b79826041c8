#pragma once

#include "PrylTradeStorage/disk/JournalFiles.hpp"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace pryltradestorage {

// Tells a journal, without listing a scope folder or inspecting each of its files, that nothing has
// happened in it since its last call on the folder ended: the kernel reports every file created, written,
// given other attributes, renamed or removed in a watched folder, and the folder's own removal. Changes
// during a call that are not the journal's own steps keep the folder changed until the next full read.
// A folder it cannot watch (no instance or watch left, no /proc) is always changed, so the caller reads
// it as it would without a watch. Not thread-safe; a journal uses it from its serialised calls.
class JournalFolderWatch {
public:
    // Opens nothing until first asked.
    JournalFolderWatch() = default;

    // Starts a call on the scope folder `folder` (its descriptor), watching it from now on: whether nothing
    // happened in it since the last call on it ended settled. Until `settle` it counts as changed.
    bool begin(int folder);
    // The call's replay of `folder` is up to date with its files: settled unless something other than the
    // call's own steps happened since `begin` (its own: records and head intents written and renamed away,
    // revision files above `from` and up to `to` renamed into place, heads replaced). May run more than
    // once in a call, after each of its writes.
    void settle(int folder, std::uint64_t from, std::uint64_t to);

private:
    struct Event {
        std::uint32_t mask = 0;
        std::string name;
    };
    struct Folder {
        bool settled = false;
        // Something that was not the call's own step happened since `begin`.
        bool disturbed = false;
        std::vector<Event> events;
    };

    // The watch of `folder` (added when missing); -1 when it cannot be watched.
    int watchOf(int folder);
    // Moves every reported event to its folder.
    void drain();
    void disturbAll();

    journalfiles::Descriptor m_notify;
    // By watch descriptor.
    std::map<int, Folder> m_folders;
};

} // namespace pryltradestorage
