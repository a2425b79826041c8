#include "PrylRuntime/saves/AddedGameProfiles.hpp"

#include <deque>
#include <mutex>

namespace prylruntime {
namespace {

std::mutex addedLock;
// A deque keeps every entry where it is, so a found profile stays valid as others are added.
std::deque<AddedGameProfile> added;

} // namespace

void addGameProfile(AddedGameProfile profile)
{
    std::scoped_lock lock(addedLock);
    added.push_back(std::move(profile));
}

const AddedGameProfile* findAddedGameProfile(std::string_view romSHA1)
{
    std::scoped_lock lock(addedLock);
    for (const AddedGameProfile& profile : added) {
        if (profile.save.romSHA1() == romSHA1)
            return &profile;
    }
    return nullptr;
}

} // namespace prylruntime
