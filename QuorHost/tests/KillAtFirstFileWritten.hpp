#pragma once

// The hook that ends a kill test's child process by SIGKILL at the first file written under a folder.

#include "Platform/DurableFile.hpp"

#include <atomic>
#include <csignal>
#include <filesystem>
#include <string>
#include <system_error>

namespace quorhost::testing {

// Where the first file written under a folder ends the process: at the flush of the file, written and not
// yet renamed, or at the flush of the folder once it is renamed into place.
enum class KillStage { fileWritten, fileInPlace };

// While one lives, the first file written anywhere under `folder` ends the process by SIGKILL at `stage`;
// every other flush is skipped, as a SIGKILL loses nothing the kernel holds. Flushes may come from any
// thread.
class KillAtFirstFileWrittenUnder {
public:
    explicit KillAtFirstFileWrittenUnder(
        std::filesystem::path folder, KillStage stage = KillStage::fileWritten)
    {
        s_folder = std::move(folder);
        s_stage = stage;
        s_written = false;
        m_kept = platform::exchangeFlushCalls({ &fileFlush, &folderFlush });
    }
    ~KillAtFirstFileWrittenUnder() { platform::exchangeFlushCalls(m_kept); }
    KillAtFirstFileWrittenUnder(const KillAtFirstFileWrittenUnder&) = delete;
    KillAtFirstFileWrittenUnder& operator=(const KillAtFirstFileWrittenUnder&) = delete;

private:
    static std::string pathOf(int descriptor)
    {
        std::error_code error;
        const auto path = std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(descriptor), error);
        return error ? std::string() : path.string();
    }
    static int fileFlush(int descriptor)
    {
        if (pathOf(descriptor).starts_with(s_folder.string() + "/")) {
            if (s_stage == KillStage::fileWritten)
                std::raise(SIGKILL);
            s_written = true;
        }
        return 0;
    }
    static int folderFlush(int descriptor)
    {
        const std::string path = pathOf(descriptor);
        if (s_written && (path == s_folder.string() || path.starts_with(s_folder.string() + "/")))
            std::raise(SIGKILL);
        return 0;
    }

    static inline std::filesystem::path s_folder;
    static inline KillStage s_stage = KillStage::fileWritten;
    static inline std::atomic<bool> s_written = false;
    platform::FlushCalls m_kept {};
};

} // namespace quorhost::testing
