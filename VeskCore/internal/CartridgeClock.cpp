/*
 * Decides by ROM digest whether a cartridge gets an added clock, from one built-in digest and a
 * mutex-guarded list that only grows.
 */
#include "VeskCore/internal/CartridgeClock.hpp"

#include <algorithm>
#include <mutex>
#include <vector>

namespace veskcore {

namespace {

constexpr RomDigest reduxRomSha1 = romDigest("891496dd316484c2bc99d63abe64b35a13ba34ce");

std::mutex addedLock;
std::vector<RomDigest> added;

} // namespace

bool addsCartridgeClock(const RomDigest& romSHA1)
{
    if (romSHA1 == reduxRomSha1) {
        return true;
    }
    std::scoped_lock lock(addedLock);
    return std::find(added.begin(), added.end(), romSHA1) != added.end();
}

void addCartridgeClock(const RomDigest& romSHA1)
{
    std::scoped_lock lock(addedLock);
    // A digest added twice is stored twice, which changes no answer.
    added.push_back(romSHA1);
}

} // namespace veskcore
