#pragma once

#include <string>
#include <vector>

namespace pryltradestorage {

// The scope folders of older journal layouts found in the journal root, sorted ascending.
struct TradeJournalLegacyBoundary {
    std::vector<std::string> scopeDirectoryKeys;

    bool requiresRecovery() const { return !scopeDirectoryKeys.empty(); }
    bool operator==(const TradeJournalLegacyBoundary&) const = default;
};

} // namespace pryltradestorage
