#include "QuorHost/app/ServiceProfileFile.hpp"

#include "tests/fuzz/FuzzFolder.hpp"

#include <cstdlib>
#include <string>

// The file given to --service-profile: read as a profile that passes its checks and reads back from its
// own JSON, or refused with the file's own error, which names the file; nothing is written either way.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const FuzzFolder folder("tellurim-service-profile");
    const auto file = folder.path() / "profile.json";
    folder.write("profile.json", { data, size });
    const auto before = folder.contents();
    try {
        const auto profile = quorhost::readServiceProfile(file);
        profile.validate();
        if (prylservices::ServiceProfile::fromJson(profile.toJson()) != profile)
            std::abort();
    } catch (const quorhost::ServiceProfileFileError& error) {
        if (std::string(error.what()).find(file.string()) == std::string::npos)
            std::abort();
    }
    if (folder.contents() != before)
        std::abort();
    return 0;
}
