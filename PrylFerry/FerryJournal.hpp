#pragma once

#include "PrylFerry/FerryJournalScope.hpp"

#include <filesystem>

namespace prylferry {

// The crash-safe record, on the device, of one character's ferry journey: its folder and its scope.
// Making one touches no file; the folder is made by the first operation.
class FerryJournal {
public:
    FerryJournal(std::filesystem::path root, FerryJournalScope scope);

    const std::filesystem::path& root() const { return m_root; }
    const FerryJournalScope& scope() const { return m_scope; }

private:
    std::filesystem::path m_root;
    FerryJournalScope m_scope;
};

} // namespace prylferry
