#include "PrylFerry/FerryJournal.hpp"

namespace prylferry {

FerryJournal::FerryJournal(std::filesystem::path root, FerryJournalScope scope)
    : m_root(std::move(root))
    , m_scope(std::move(scope))
{
}

} // namespace prylferry
