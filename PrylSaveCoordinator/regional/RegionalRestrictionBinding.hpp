#pragma once

#include "PrylRegionalPolicy/RegionalSaveBinding.hpp"
#include "PrylRuntime/saves/BatterySaveImage.hpp"
#include "PrylSaveCoordinator/SaveReconciliationValues.hpp"

#include <cstdint>
#include <string>

namespace prylsavecoordinator {

// The admitted online save session a regional restriction was prepared for: a regional policy means
// something only for the save it was built from. Main thread only.
struct RegionalRestrictionBinding {
    SaveReconciliationSelection selection;
    pryltrade::ServiceSaveReceipt head;
    std::string origin;
    std::string pathPrefix;
    std::int64_t regionRevision = 0;

    RegionalRestrictionBinding(const ReconciledSaveSession& admitted, std::int64_t regionRevision);

    // Whether the session the hub admits now is still the one the restriction was made for: the same
    // cartridge, head receipt, service endpoint, player and region revision. A session renewed for the same
    // head (a new session id, presence context or credential) still matches.
    bool matches(const ReconciledSaveSession& admitted, std::int64_t regionRevision) const;

    // Whether the battery image is exactly the save the receipt names: its cartridge, and the image digest,
    // save counter and lineage the save profile reads from its bytes (the image's own digest and clock
    // state are not consulted).
    static bool acceptsBattery(
        const prylruntime::BatterySaveImage& image, const pryltrade::ServiceSaveReceipt& head);
    // The save a receipt names, as a regional manifest binds it; the binding's errors pass on.
    static prylregionalpolicy::RegionalSaveBinding saveBinding(const pryltrade::ServiceSaveReceipt& head);

    bool operator==(const RegionalRestrictionBinding&) const = default;
};

} // namespace prylsavecoordinator
