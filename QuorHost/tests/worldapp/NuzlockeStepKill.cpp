#include "QuorHost/tests/worldapp/NuzlockeStepKill.hpp"

#include "Platform/DurableFile.hpp"
#include "QuorHost/tests/worldapp/DescriptorPath.hpp"

#include <array>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>

namespace quorhost::worldtestbuild {

namespace {

// The temporary files the nuzlocke files are written through before they replace their target.
constexpr std::array<std::pair<std::string_view, const char*>, 3> nuzlockeTemporaries {
    { { ".nuzlocke-", "journal" }, { ".rules-recovery-", "recovery" }, { ".rules-session-", "session" } }
};

std::string s_nuzlockeFolder;
long s_killAt = 0;
std::atomic<long> s_written = 0;
std::atomic<bool> s_placing = false;
platform::FlushCalls s_nuzlockeKept {};

bool underNuzlocke(const std::filesystem::path& path)
{
    return path.string().starts_with(s_nuzlockeFolder)
        && path.string().find("/Tellurim/Nuzlocke") != std::string::npos;
}

// The kind of nuzlocke file the temporary file `name` is written for; null for any other file.
const char* nuzlockeKind(const std::string& name)
{
    for (const auto& [prefix, kind] : nuzlockeTemporaries)
        if (name.starts_with(prefix))
            return kind;
    return nullptr;
}

int nuzlockeFileFlush(int descriptor)
{
    const int result = s_nuzlockeKept.fileSync(descriptor);
    const auto path = descriptorPath(descriptor);
    const char* kind = underNuzlocke(path) ? nuzlockeKind(path.filename().string()) : nullptr;
    if (!kind)
        return result;
    const long step = ++s_written;
    std::fprintf(stderr, "%s%ld %s\n", nuzlockeStepTold, step, kind);
    if (step == s_killAt)
        s_placing = true;
    return result;
}

// The file replaces its target once the folder is flushed after the rename.
int nuzlockeFolderFlush(int descriptor)
{
    const int result = s_nuzlockeKept.folderSync(descriptor);
    if (s_placing && underNuzlocke(descriptorPath(descriptor)))
        std::raise(SIGKILL);
    return result;
}

} // namespace

void armNuzlockeStepKill(const std::filesystem::path& charactersFolder)
{
    const char* step = std::getenv(killAtNuzlockeStepVariable);
    if (!step || !*step)
        return;
    s_nuzlockeFolder = (charactersFolder / "").string();
    s_killAt = std::strtol(step, nullptr, 10);
    // The trade journal's kill hook, when armed, stays in the chain.
    s_nuzlockeKept = platform::exchangeFlushCalls({ &nuzlockeFileFlush, &nuzlockeFolderFlush });
}

} // namespace quorhost::worldtestbuild
