/*
 * Checks that errors compare by their case together with its payload, that payloads can be read
 * back, and that a case needing a payload cannot be built without one.
 */
#include "PrylNetwork/ServiceProfileError.hpp"

#include <gtest/gtest.h>

using prylnetwork::ServiceProfileError;
using prylnetwork::ServiceProfileMove;

TEST(ServiceProfileError, ComparesByCaseAndPayload)
{
    using Case = ServiceProfileError::Case;
    ServiceProfileMove move { "0123456789abcdef0123456789abcdef", "red", "johto-redux" };
    // Differs from the first move in one field, so equality has to look inside the payload.
    ServiceProfileMove renamed { "0123456789abcdef0123456789abcdef", "blue", "johto-redux" };

    EXPECT_EQ(ServiceProfileError(Case::invalidResponse), ServiceProfileError(Case::invalidResponse));
    EXPECT_NE(ServiceProfileError(Case::invalidResponse), ServiceProfileError(Case::invalidRequest));
    EXPECT_EQ(ServiceProfileError::moved(move), ServiceProfileError::moved(move));
    EXPECT_NE(ServiceProfileError::moved(move), ServiceProfileError::moved(renamed));
    EXPECT_NE(ServiceProfileError::httpStatus(403), ServiceProfileError::httpStatus(404));
    // The same number under two cases must still differ.
    EXPECT_NE(ServiceProfileError::httpStatus(500), ServiceProfileError::network(500));
    EXPECT_EQ(ServiceProfileError::server("profile_moved").code(), "profile_moved");
    EXPECT_EQ(ServiceProfileError::moved(move).move(), move);
    EXPECT_EQ(ServiceProfileError::network(-1009).status(), -1009);
}

TEST(ServiceProfileError, PayloadCasesNeedTheirPayload)
{
    // Built from the bare case there is no payload to hold, so construction throws instead of
    // leaving a half-filled error.
    EXPECT_THROW(ServiceProfileError { ServiceProfileError::Case::moved }, std::invalid_argument);
    EXPECT_THROW(ServiceProfileError { ServiceProfileError::Case::server }, std::invalid_argument);
}
