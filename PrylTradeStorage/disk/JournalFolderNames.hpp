#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pryltradestorage {

// The names a scope folder may hold, sorted into their groups; anything else is corruptJournal.
struct JournalFolderNames {
    std::vector<std::string> revisions; // sorted ascending, which is numeric order
    std::vector<std::string> pendingRecords;
    bool hasHead = false;
    bool hasHeadPending = false;

    static JournalFolderNames sort(const std::vector<std::string>& names);
};

// "revision-" + "%020llu" + ".journal" of a non-zero number, nothing else.
bool isRevisionName(std::string_view name);
// The number of a revision name; 0 for every other name.
std::uint64_t revisionNumber(std::string_view name);
// ".pending-" + a UUID in its canonical upper-case text.
bool isPendingRecordName(std::string_view name);

} // namespace pryltradestorage
