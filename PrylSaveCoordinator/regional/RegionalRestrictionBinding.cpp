/*
 * Ties a regional restriction to the save session it was prepared for. The constructor keeps the
 * parts that must stay the same, and matches compares a later session with them. The two static
 * functions need no stored binding: from a receipt, one judges a battery image and the other
 * builds a manifest binding.
 */
#include "PrylSaveCoordinator/regional/RegionalRestrictionBinding.hpp"

#include "PrylRuntime/saves/GameSaveProfile.hpp"
#include "PrylRuntime/saves/SaveError.hpp"

namespace prylsavecoordinator {

RegionalRestrictionBinding::RegionalRestrictionBinding(
    const ReconciledSaveSession& admitted, std::int64_t regionRevision)
    : selection(admitted.selection)
    , head(admitted.head)
    , origin(admitted.account.origin)
    , pathPrefix(admitted.account.pathPrefix)
    , regionRevision(regionRevision)
{
}

bool RegionalRestrictionBinding::matches(
    const ReconciledSaveSession& admitted, std::int64_t regionRevision) const
{
    // The player has no field of its own here; the stored head's scope supplies it.
    return admitted.selection == selection && admitted.head == head && admitted.account.origin == origin
        && admitted.account.pathPrefix == pathPrefix && head.scope.playerID == admitted.account.playerID
        && regionRevision == this->regionRevision;
}

bool RegionalRestrictionBinding::acceptsBattery(
    const prylruntime::BatterySaveImage& image, const pryltrade::ServiceSaveReceipt& head)
{
    if (image.romSHA1() != head.scope.romSHA1)
        return false;
    prylruntime::SavedGameIdentity identity;
    try {
        identity = prylruntime::GameSaveProfile::savedIdentity(image.romSHA1(), image.bytes());
    } catch (const prylruntime::SaveError&) {
        // An image the profile can't read counts as a mismatch; other exception types pass on.
        return false;
    }
    // The identity's generation is compared with the receipt's save counter, not with a cartridge
    // generation: a receipt with counter 12 refuses an image that reads 11, even in the same
    // lineage.
    return identity.imageDigest == head.digest && identity.generation == head.counter
        && identity.lineage == head.scope.lineage;
}

prylregionalpolicy::RegionalSaveBinding RegionalRestrictionBinding::saveBinding(
    const pryltrade::ServiceSaveReceipt& head)
{
    return { head.scope.accountID, head.scope.playerID, head.scope.romSHA1, head.scope.campaignID,
        head.scope.lineage, head.revision, head.digest, head.counter };
}

} // namespace prylsavecoordinator
