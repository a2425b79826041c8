#pragma once

#include "tests/support/TemporaryFolder.hpp"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

namespace quorhost::testing {

// A fresh folder in the shared-memory tmpfs (/dev/shm), on another file system than the tests' temporary
// folders; removed with everything in it on destruction.
class OtherFileSystemFolder {
public:
    OtherFileSystemFolder()
    {
        std::string pattern = "/dev/shm/tellurim-test-XXXXXX";
        if (::mkdtemp(pattern.data()))
            m_path = pattern;
    }
    ~OtherFileSystemFolder()
    {
        std::error_code ignored;
        if (m_path)
            std::filesystem::remove_all(*m_path, ignored);
    }
    OtherFileSystemFolder(const OtherFileSystemFolder&) = delete;
    OtherFileSystemFolder& operator=(const OtherFileSystemFolder&) = delete;

    // The folder, when it could be made and lies on another file system than `near`.
    std::optional<std::filesystem::path> apartFrom(const std::filesystem::path& near) const
    {
        struct stat here {
        }, there {};
        if (!m_path || ::stat(near.c_str(), &here) != 0 || ::stat(m_path->c_str(), &there) != 0
            || here.st_dev == there.st_dev)
            return std::nullopt;
        return m_path;
    }

private:
    std::optional<std::filesystem::path> m_path;
};

} // namespace quorhost::testing
