#pragma once

#include "Platform/DurableFile.hpp"

#include <cerrno>
#include <sys/types.h>

namespace testsupport {

// Fails every folder creation of the durable file layer as a full disk does, until destroyed.
class FullDisk {
public:
    FullDisk()
        : m_original(platform::exchangeMakeFolderCall(&failFull))
    {
    }
    ~FullDisk() { platform::exchangeMakeFolderCall(m_original); }
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

private:
    static int failFull(const char*, mode_t)
    {
        errno = ENOSPC;
        return -1;
    }

    platform::MakeFolderCall m_original;
};

} // namespace testsupport
