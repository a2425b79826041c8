#pragma once

namespace prylsavecoordinator {

// Holds a coordinator occupied for one operation and frees it on every way out. A second operation is
// refused with the coordinator's own `busy` error before it changes anything.
class OperationOccupation {
public:
    template <typename BusyError>
    OperationOccupation(bool& occupied, const BusyError& busy)
        : m_occupied(occupied)
    {
        if (occupied)
            throw busy;
        occupied = true;
    }
    ~OperationOccupation() { m_occupied = false; }
    OperationOccupation(const OperationOccupation&) = delete;
    OperationOccupation& operator=(const OperationOccupation&) = delete;

private:
    bool& m_occupied;
};

} // namespace prylsavecoordinator
