#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace prylsavecoordinator {

// Moves the files `names` out of the journal folder `folder` into the folder `subfolder` of the aside
// folder `asideFolder` (a plain path outside the journal's root, on the same file system; both folders are
// made when missing). Nothing is ever deleted: each file is kept under a fresh name with a note beside it
// holding `note`, written before the file is moved so that a moved file is never without its reason.
// Call under the journal's locks.
void moveJournalFilesAside(int folder, const std::vector<std::string>& names, const std::string& asideFolder,
    const std::string& subfolder, std::string_view note);

} // namespace prylsavecoordinator
