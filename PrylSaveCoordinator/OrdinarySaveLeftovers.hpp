#pragma once

#include "PrylTradeStorage/ordinary/OrdinarySaveOwner.hpp"

#include <string>

namespace prylsavecoordinator {

// Moves aside what an interrupted write of the ordinary save journal left when the journal cannot prove
// it whole (a short or empty pending record, head or checkpoint). Nothing in such a leftover was ever
// acknowledged to anyone: a record counts only once it is published, so the journal goes on from the
// records it can prove. A leftover is never deleted; each one moved gets a note saying why, kept beside
// it under the owner's folder name in the aside folder.
class OrdinarySaveLeftovers {
public:
    // `journalRoot` is the journal's root as a file URL; `asideFolder` a plain path on the same file
    // system, outside the journal's root.
    OrdinarySaveLeftovers(std::string journalRoot, std::string asideFolder);

    // Under the journal's locks, moves the owner's pending files aside; true when it moved any.
    bool setAside(const pryltradestorage::OrdinarySaveOwner& owner) const;

    static constexpr const char* note
        = "The ordinary save journal refused to open: this file was left by a write that was interrupted "
          "before it was published, and the journal could not prove it whole. Nothing in it was ever "
          "acknowledged; the journal went on from the records before it.\n";

private:
    std::string m_journalRoot;
    std::string m_asideFolder;
};

} // namespace prylsavecoordinator
