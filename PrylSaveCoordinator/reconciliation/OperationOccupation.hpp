#pragma once

#include "PrylTrade/ledger/ServiceSaveError.hpp"

namespace prylsavecoordinator {

// Holds a coordinator occupied for one operation and frees it on every way out. A second operation is
// refused with the save service's `busy` before it changes anything.
class OperationOccupation {
public:
    explicit OperationOccupation(bool& occupied)
        : m_occupied(occupied)
    {
        if (occupied)
            throw pryltrade::ServiceSaveError(pryltrade::ServiceSaveError::Case::busy);
        occupied = true;
    }
    ~OperationOccupation() { m_occupied = false; }
    OperationOccupation(const OperationOccupation&) = delete;
    OperationOccupation& operator=(const OperationOccupation&) = delete;

private:
    bool& m_occupied;
};

} // namespace prylsavecoordinator
