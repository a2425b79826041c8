/*
 * Turns a count of refusals in a row into a wait, and tells the 409 refusal from other errors.
 */
#include "PrylSaveCoordinator/SaveRefusalBackoff.hpp"

#include "PrylTrade/ledger/ServiceSaveError.hpp"

#include <algorithm>
#include <cmath>

namespace prylsavecoordinator::SaveRefusalBackoff {

double delay(int consecutiveRefusals)
{
    if (consecutiveRefusals < 2)
        return 0;
    // Two refusals give 30 * 2^0 = 30 and four give 120; five or more give 240, cut to 180.
    return std::min(30.0 * std::exp2(std::min(consecutiveRefusals, 5) - 2), 180.0);
}

bool isRefusal(const std::exception_ptr& error)
{
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const pryltrade::ServiceSaveError& saveError) {
        return saveError == pryltrade::ServiceSaveError::httpStatus(409);
    } catch (...) {
    }
    return false;
}

} // namespace prylsavecoordinator::SaveRefusalBackoff
