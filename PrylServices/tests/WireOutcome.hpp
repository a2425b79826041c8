#pragma once

#include "PrylNetwork/ServiceProfileError.hpp"
#include "PrylServices/WireJson.hpp"

#include <gtest/gtest.h>

#include <ostream>

namespace prylservices::wiretests {

// How a reply decoder took one reply: tables of cases compare these.
enum class Outcome { accepted, invalidResponse, undecodable };

inline std::ostream& operator<<(std::ostream& stream, Outcome outcome)
{
    const char* names[] = { "accepted", "invalidResponse", "undecodable" };
    return stream << names[static_cast<int>(outcome)];
}

// The outcome of `decode`, a call of a reply decoder; a refusal must be the service's invalid response.
template <typename Decode> Outcome outcomeOf(Decode decode)
{
    try {
        decode();
        return Outcome::accepted;
    } catch (const prylnetwork::ServiceProfileError& error) {
        EXPECT_EQ(error.kind(), prylnetwork::ServiceProfileError::Case::invalidResponse);
        return Outcome::invalidResponse;
    } catch (const WireDecodeError&) {
        return Outcome::undecodable;
    }
}

} // namespace prylservices::wiretests
