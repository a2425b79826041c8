#pragma once

#include "PrylServices/ServiceProfile.hpp"

#include <filesystem>
#include <stdexcept>

namespace quorhost {

// A service profile file that cannot be used; what() names the file, what is wrong and what to do.
class ServiceProfileFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads a service profile from a JSON file and validates it. Throws ServiceProfileFileError.
prylservices::ServiceProfile readServiceProfile(const std::filesystem::path& file);

} // namespace quorhost
