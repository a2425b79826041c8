#pragma once

#include "Platform/OwnerAuthentication.hpp"

#include <filesystem>
#include <fstream>
#include <string>

namespace platformtests {

// A PAM service of the test's own in `folder` that asks the conversation for a password and accepts only
// `password`: pam_exec hands the answer to a script on its standard input; a script that refuses skips
// nothing, so pam_deny turns the refusal into a plain authentication failure.
inline platform::PamOwnerSettings passwordCheckingService(
    const std::filesystem::path& folder, const std::string& password)
{
    const std::filesystem::path script = folder / "check-password";
    std::ofstream(script) << "#!/bin/sh\nIFS= read -r answer\n[ \"$answer\" = \"" << password << "\" ]\n";
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    std::ofstream(folder / "tellurim-password-test")
        << "auth [success=1 default=ignore] pam_exec.so quiet expose_authtok " << script.string() << "\n"
        << "auth requisite pam_deny.so\n"
        << "auth required pam_permit.so\n";
    return { "tellurim-password-test", "", folder.string() };
}

} // namespace platformtests
