#pragma once

#include <string>

namespace fakeservice {

// `bytes` random bytes as lowercase hexadecimal: the identifiers and tokens the fake hands out.
std::string randomHex(int bytes);

} // namespace fakeservice
