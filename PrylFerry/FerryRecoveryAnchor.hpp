#pragma once

#include "PrylFerry/FerryJournalScope.hpp"
#include "PrylFerry/FerryRequest.hpp"
#include "PrylFerry/FerryResponse.hpp"

#include <ostream>
#include <string>

namespace prylferry {

// A journey adopted from the service: its context reply and a status reply, checked to belong to the
// journal's account and character and to agree. While a journey is anchored, the anchor stands in for the
// journal's own begin request.
class FerryRecoveryAnchor {
public:
    // Throws scopeChanged unless the context answers a context request of the scope's account and
    // character, carries its transfer, and the status agrees with it.
    FerryRecoveryAnchor(FerryResponse context, FerryResponse status, const FerryJournalScope& scope);

    const FerryResponse& context() const { return m_context; }
    const FerryResponse& status() const { return m_status; }
    const std::string& transfer() const;
    const std::string& beginOperation() const;
    const FerryValue& intent() const;

    // A status reply of this journey that follows from its intent; throws scopeChanged.
    void validateStatus(const FerryResponse& status) const;
    // Only a cancel of the begin operation, or a stage or arrive of the transfer, while the journey is not
    // over; throws conflict or scopeChanged.
    void validateMutation(const FerryRequest& request) const;

    bool operator==(const FerryRecoveryAnchor&) const = default;

private:
    FerryResponse m_context;
    FerryResponse m_status;
};

std::ostream& operator<<(std::ostream& stream, const FerryRecoveryAnchor& anchor);

} // namespace prylferry
