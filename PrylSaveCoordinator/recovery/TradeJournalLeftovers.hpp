#pragma once

#include <string>
#include <vector>

namespace prylsavecoordinator {

// Mends the trade journal after a crash or a full disk left a scope refusing with recoveryRequired: a
// short ".pending-" record, or a ".head-pending" that cannot be proven beside a head the records have
// already passed. Neither was ever acknowledged: an append answers only after its record is renamed into
// place and the head that names it is published, so the journal goes on from its published records and
// a head rebuilt from them. Leftovers are set aside, never deleted, each with a note, under the scope
// folder's name in the aside folder. Each scope is dealt with on its own, so one that cannot be mended
// leaves the others mended.
class TradeJournalLeftovers {
public:
    // `journalRoot` is the journal's root as a file URL; `asideFolder` a plain path on the same file
    // system, outside the journal's root.
    TradeJournalLeftovers(std::string journalRoot, std::string asideFolder);

    struct Mended {
        // The scope folders that had leftovers set aside and now read.
        std::vector<std::string> mended;
        // The scope folders that still refuse, with what they refuse with.
        std::vector<std::string> refusing;
    };

    // Under the journal's locks, reads every scope folder and sets aside the leftovers of one that refuses
    // with recoveryRequired until it reads; first ".head-pending", then the pending records.
    Mended setAside() const;

    static constexpr const char* note
        = "The trade journal refused to open: this file was left by a write that was interrupted before it "
          "was acknowledged, and the journal could not prove it whole. The journal went on from the records "
          "published before it.\n";

private:
    std::string m_journalRoot;
    std::string m_asideFolder;
};

} // namespace prylsavecoordinator
