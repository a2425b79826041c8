/*
 * Draws bytes one at a time from Qt's global generator, then encodes them as text.
 */
#include "tests/service/FakeRandom.hpp"

#include "Platform/Digest.hpp"

#include <QRandomGenerator>

#include <cstdint>
#include <vector>

namespace fakeservice {

std::string randomHex(int bytes)
{
    std::vector<std::uint8_t> random(static_cast<std::size_t>(bytes));
    // The bound is exclusive, so values run from 0 to 255.
    for (auto& byte : random)
        byte = static_cast<std::uint8_t>(QRandomGenerator::global()->bounded(256));
    return platform::hexLowercase(random);
}

} // namespace fakeservice
