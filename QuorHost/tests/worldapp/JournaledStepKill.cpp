#include "QuorHost/tests/worldapp/JournaledStepKill.hpp"

#include "Platform/DurableFile.hpp"
#include "PrylTradeStorage/disk/JournalDisk.hpp"
#include "PrylTradeStorage/disk/JournalFolderNames.hpp"
#include "PrylTradeStorage/disk/JournalFrame.hpp"
#include "PrylTradeStorage/trade/JournalRecord.hpp"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace quorhost::worldtestbuild {

namespace {

// How far the journal got with the named step: its record written, then the head that publishes it.
enum class Reached { nothing, record, head };

std::string s_folder;
std::string s_step;
std::atomic<Reached> s_reached = Reached::nothing;
platform::FlushCalls s_kept {};

std::filesystem::path pathOf(int descriptor)
{
    std::error_code error;
    const auto path = std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(descriptor), error);
    return error ? std::filesystem::path() : path;
}

// Whether `path` is in a character's trade journal.
bool underTrades(const std::filesystem::path& path)
{
    return path.string().starts_with(s_folder)
        && path.string().find("/Tellurim/Trades/") != std::string::npos;
}

bool isHeadPending(const std::string& name)
{
    try {
        return pryltradestorage::JournalFolderNames::sort({ name }).hasHeadPending;
    } catch (const std::exception&) {
        return false;
    }
}

// The step the record file at `path` holds, as the journal stores its event; empty for a file that holds
// none. The journal writes the file through a descriptor it cannot be read from.
std::string journaledStep(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::vector<std::uint8_t> bytes(pryltradestorage::JournalDisk::maximumRecordBytes);
    file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<std::size_t>(file.gcount()));
    try {
        const auto frame = pryltradestorage::JournalFrame::decode(
            bytes, pryltradestorage::JournalRecord::magic, pryltradestorage::JournalDisk::maximumRecordBytes);
        const auto& event = frame.payload.at("event");
        std::string step = event.begin().key();
        const auto& members = event.begin().value();
        if (members.contains("_0") && members["_0"].is_object() && members["_0"].contains("action"))
            step += " " + members["_0"]["action"].get<std::string>();
        return step;
    } catch (const std::exception&) {
        return {};
    }
}

int fileFlush(int descriptor)
{
    const int result = s_kept.fileSync(descriptor);
    const auto path = pathOf(descriptor);
    if (!underTrades(path))
        return result;
    const auto name = path.filename().string();
    if (pryltradestorage::isPendingRecordName(name)) {
        const auto step = journaledStep(path);
        std::fprintf(stderr, "Journaling: %s\n", step.c_str());
        if (step == s_step && s_reached == Reached::nothing)
            s_reached = Reached::record;
    } else if (s_reached == Reached::record && isHeadPending(name)) {
        s_reached = Reached::head;
    }
    return result;
}

// The head is in place once its folder is flushed after its rename.
int folderFlush(int descriptor)
{
    const int result = s_kept.folderSync(descriptor);
    if (s_reached == Reached::head && underTrades(pathOf(descriptor)))
        std::raise(SIGKILL);
    return result;
}

} // namespace

void armJournaledStepKill(const std::filesystem::path& charactersFolder)
{
    const char* step = std::getenv(killAtJournaledStepVariable);
    if (!step || !*step)
        return;
    s_folder = (charactersFolder / "").string();
    s_step = step;
    s_kept = platform::exchangeFlushCalls({ &fileFlush, &folderFlush });
}

} // namespace quorhost::worldtestbuild
