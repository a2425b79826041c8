/*
 * Turns a descriptor into a path through Linux's per-process /proc links.
 */
#include "QuorHost/tests/worldapp/DescriptorPath.hpp"

#include <string>
#include <system_error>

namespace quorhost::worldtestbuild {

std::filesystem::path descriptorPath(int descriptor)
{
    // Passed so that a closed descriptor sets this instead of making read_symlink throw.
    std::error_code error;
    const auto path = std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(descriptor), error);
    return error ? std::filesystem::path() : path;
}

} // namespace quorhost::worldtestbuild
