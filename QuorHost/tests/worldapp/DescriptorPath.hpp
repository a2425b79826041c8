#pragma once

// Where the file or folder an open descriptor names lies, as the flush hooks of the tests' build of the app
// see only descriptors.

#include <filesystem>

namespace quorhost::worldtestbuild {

// The path of `descriptor`; empty when the system cannot tell it.
std::filesystem::path descriptorPath(int descriptor);

} // namespace quorhost::worldtestbuild
