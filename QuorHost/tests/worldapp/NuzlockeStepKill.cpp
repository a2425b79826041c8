#include "QuorHost/tests/worldapp/NuzlockeStepKill.hpp"

#include "Platform/DurableFile.hpp"
#include "PrylSaveCoordinator/hub/CampaignRecords.hpp"
#include "QuorHost/tests/worldapp/DescriptorPath.hpp"

#include <array>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>

namespace quorhost::worldtestbuild {

namespace {

// The temporary files the nuzlocke files are written through before they replace their target.
constexpr std::array<std::pair<std::string_view, const char*>, 3> nuzlockeTemporaries {
    { { ".nuzlocke-", "journal" }, { ".rules-recovery-", "recovery" }, { ".rules-session-", "session" } }
};
// The folders of a character the files lie in: its run's, and its new campaign's marker and first-save
// upload, both written through the one temporary prefix.
constexpr std::string_view nuzlockeFolder = "/Tellurim/Nuzlocke";
constexpr std::string_view newCampaignFolder = "/Tellurim/NewCampaigns";
constexpr std::string_view newCampaignTemporary = ".new-campaign-";

std::string s_nuzlockeFolder;
long s_killAt = 0;
std::atomic<long> s_written = 0;
std::atomic<bool> s_placing = false;
platform::FlushCalls s_nuzlockeKept {};

bool underCharacter(const std::filesystem::path& path, std::string_view folder)
{
    return path.string().starts_with(s_nuzlockeFolder) && path.string().find(folder) != std::string::npos;
}

bool underNuzlocke(const std::filesystem::path& path)
{
    return underCharacter(path, nuzlockeFolder) || underCharacter(path, newCampaignFolder);
}

// Whether the new campaign's file at `path` is its first-save upload, not its marker.
bool isFirstSaveUpload(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    const std::string text { std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>() };
    try {
        prylsavecoordinator::FirstSaveUpload::decode(text);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// The kind of file the temporary file at `path` is written for; null for any other file.
const char* nuzlockeKind(const std::filesystem::path& path)
{
    const std::string name = path.filename().string();
    if (underCharacter(path, newCampaignFolder))
        return name.starts_with(newCampaignTemporary) && isFirstSaveUpload(path) ? "upload" : nullptr;
    if (!underCharacter(path, nuzlockeFolder))
        return nullptr;
    for (const auto& [prefix, kind] : nuzlockeTemporaries)
        if (name.starts_with(prefix))
            return kind;
    return nullptr;
}

int nuzlockeFileFlush(int descriptor)
{
    const int result = s_nuzlockeKept.fileSync(descriptor);
    const char* kind = nuzlockeKind(descriptorPath(descriptor));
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
