#include "QuorHost/tests/worldapp/JournaledStepKill.hpp"

#include "Platform/DurableFile.hpp"
#include "PrylFerry/FerryJournalRecords.hpp"
#include "PrylFerry/FerryRequest.hpp"
#include "PrylRuntime/saves/BatterySaveImage.hpp"
#include "PrylTradeStorage/disk/JournalDisk.hpp"
#include "PrylTradeStorage/disk/JournalFolderNames.hpp"
#include "PrylTradeStorage/disk/JournalFrame.hpp"
#include "PrylTradeStorage/ordinary/OrdinarySaveLedger.hpp"
#include "PrylTradeStorage/trade/JournalRecord.hpp"
#include "QuorHost/tests/worldapp/DescriptorPath.hpp"
#include "QuorHost/tests/worldapp/TradeOutcomeKill.hpp"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace quorhost::worldtestbuild {

namespace {

// The journals a step can be named in; a character's social delivery records count as one, and so do its
// battery saves, the records of the presses of ACCEPT TRADE, and those of an exchange's ACCEPT.
enum class Journal { none, trade, ordinary, ferry, social, battery, acceptPress, exchangeAcceptPress };
// How far the journal got with the named step: its record written, then the head that publishes it (a ferry
// journal's whole file is both), and the signal raised.
enum class Reached { nothing, record, head, acted };

std::string s_tradeFolder;
std::string s_ferryFolder;
std::string s_step;
// SIGKILL, or SIGSTOP for a stall.
int s_signal = SIGKILL;
std::atomic<Reached> s_reached = Reached::nothing;
platform::FlushCalls s_kept {};

// The journal `path` is in: a character's trade journal, or a ferry journal.
Journal journalOf(const std::filesystem::path& path)
{
    const auto& text = path.string();
    if (text.starts_with(s_tradeFolder) && text.find("/Tellurim/Trades/") != std::string::npos)
        return Journal::trade;
    if (text.starts_with(s_tradeFolder) && text.find("/Tellurim/OnlineSaves/") != std::string::npos)
        return Journal::ordinary;
    if (text.starts_with(s_tradeFolder) && text.find("/Tellurim/SocialDeliveries") != std::string::npos)
        return Journal::social;
    if (text.starts_with(s_tradeFolder) && text.find("/Tellurim/Saves/") != std::string::npos)
        return Journal::battery;
    // A press's folder itself too: its flush puts the press in place.
    if (text.starts_with(s_tradeFolder) && text.find("/Tellurim/UntoldTradeRequests") != std::string::npos)
        return Journal::acceptPress;
    if (text.starts_with(s_tradeFolder) && text.find("/Tellurim/UntoldExchangeAccepts") != std::string::npos)
        return Journal::exchangeAcceptPress;
    return text.starts_with(s_ferryFolder) ? Journal::ferry : Journal::none;
}

bool isHeadPending(const std::string& name)
{
    try {
        return pryltradestorage::JournalFolderNames::sort({ name }).hasHeadPending;
    } catch (const std::exception&) {
        return false;
    }
}

// The first `maximum` bytes of the file at `path`.
std::vector<std::uint8_t> fileBytes(const std::filesystem::path& path, std::size_t maximum)
{
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    std::ifstream file(path, std::ios::binary);
    std::vector<std::uint8_t> bytes(error ? 0 : std::min<std::size_t>(size, maximum));
    file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<std::size_t>(file.gcount()));
    return bytes;
}

// The step the trade record file at `path` holds, as the journal stores its event; empty for a file that
// holds none. The journal writes the file through a descriptor it cannot be read from.
std::string tradeStep(const std::filesystem::path& path)
{
    const auto bytes = fileBytes(path, pryltradestorage::JournalDisk::maximumRecordBytes);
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

// The step the ordinary save record file at `path` holds: "upload " and its event; empty for a file that
// holds none.
std::string uploadStep(const std::filesystem::path& path)
{
    try {
        const auto decoded = pryltradestorage::OrdinarySaveRecord::decode(
            fileBytes(path, pryltradestorage::OrdinarySaveLimits::maximumRecordBytes));
        return "upload " + pryltradestorage::toJson(decoded.record.event).begin().key();
    } catch (const std::exception&) {
        return {};
    }
}

// The step the ferry journal file at `path` holds (see the header); empty for a file that holds none.
std::string ferryStep(const std::filesystem::path& path)
{
    try {
        const auto snapshot = prylferry::FerryJournalSnapshot::fromEnvelope(
            fileBytes(path, prylferry::FerryJournalSnapshot::maximumFileBytes));
        if (snapshot.retirement)
            return "ferry retired";
        if (snapshot.entries.empty())
            return snapshot.adoption ? "ferry adopted" : "ferry quote";
        const auto& last = snapshot.entries.back();
        return "ferry "
            + std::string(prylferry::rawValue(prylferry::FerryRequest::recovered(last.request).action()))
            + (last.response || last.resolutionRequest ? " answered" : "");
    } catch (const std::exception&) {
        return {};
    }
}

constexpr const char* socialSealed = "social sealed";
constexpr const char* batterySaved = "battery saved";
constexpr const char* acceptPressed = "accept pressed";
constexpr const char* exchangeAcceptPressed = "exchange accept pressed";

// The bytes of each battery folder's "current.battery" as last seen, once a write there began.
std::map<std::filesystem::path, std::vector<std::uint8_t>> s_batteries;

std::vector<std::uint8_t> currentBattery(const std::filesystem::path& folder)
{
    return fileBytes(folder / "current.battery", prylruntime::BatteryEnvelope::maximumFileSize);
}

// Whether the flushed battery folder's "current.battery" was just replaced by a save made on the one before,
// kept as "previous.battery": a save of the game, not its first.
bool batteryReplaced(const std::filesystem::path& folder)
{
    const auto seen = s_batteries.find(folder);
    if (seen == s_batteries.end())
        return false;
    std::vector<std::uint8_t> current = currentBattery(folder);
    const bool replaced = current != seen->second && std::filesystem::exists(folder / "previous.battery");
    seen->second = std::move(current);
    return replaced;
}

void tell(const std::string& step)
{
    std::fprintf(stderr, "Journaling: %s\n", step.c_str());
}

int fileFlush(int descriptor)
{
    const int result = s_kept.fileSync(descriptor);
    const auto path = descriptorPath(descriptor);
    const auto name = path.filename().string();
    const Journal journal = journalOf(path);
    switch (journal) {
    case Journal::trade:
    case Journal::ordinary:
        if (pryltradestorage::isPendingRecordName(name)) {
            const auto step = journal == Journal::trade ? tradeStep(path) : uploadStep(path);
            tell(step);
            if (step == s_step && s_reached == Reached::nothing)
                s_reached = Reached::record;
        } else if (s_reached == Reached::record && isHeadPending(name)) {
            s_reached = Reached::head;
        }
        break;
    case Journal::ferry:
        // The whole journal, written to a pending file that is renamed into place.
        if (name.starts_with(".pending-")) {
            const auto step = ferryStep(path);
            tell(step);
            if (step == s_step && s_reached == Reached::nothing)
                s_reached = Reached::head;
        }
        break;
    case Journal::social:
        // The delivery record, written whole to a temporary file that is renamed into place.
        tell(socialSealed);
        if (s_step == socialSealed && s_reached == Reached::nothing)
            s_reached = Reached::head;
        break;
    case Journal::battery:
        // A battery file is written to a temporary file that is renamed into place: what it replaces is
        // seen before.
        if (name.ends_with(".tmp"))
            s_batteries.try_emplace(path.parent_path(), currentBattery(path.parent_path()));
        break;
    case Journal::acceptPress:
        // The record of the press, written whole to a temporary file that is renamed into place; the first
        // is the press itself.
        tell(acceptPressed);
        if (s_step == acceptPressed && s_reached == Reached::nothing)
            s_reached = Reached::head;
        break;
    case Journal::exchangeAcceptPress:
        // Likewise the record of the press of an exchange's ACCEPT, kept before its request is sent.
        tell(exchangeAcceptPressed);
        if (s_step == exchangeAcceptPressed && s_reached == Reached::nothing)
            s_reached = Reached::head;
        break;
    case Journal::none:
        break;
    }
    return result;
}

// The head is in place once its folder is flushed after its rename.
int folderFlush(int descriptor)
{
    const int result = s_kept.folderSync(descriptor);
    const auto path = descriptorPath(descriptor);
    if (journalOf(path / "current.battery") == Journal::battery && batteryReplaced(path)) {
        tell(batterySaved);
        if (s_step == batterySaved && s_reached == Reached::nothing)
            s_reached = Reached::head;
    }
    if (s_reached == Reached::head && journalOf(path) != Journal::none) {
        // A stalled app that is let go on does not stop again.
        s_reached = Reached::acted;
        std::raise(s_signal);
    }
    return result;
}

} // namespace

void armJournaledStepKill(const std::filesystem::path& applicationSupport)
{
    const char* step = std::getenv(killAtJournaledStepVariable);
    if (!step || !*step) {
        step = std::getenv(stallAtJournaledStepVariable);
        s_signal = SIGSTOP;
    }
    if (!step || !*step)
        return;
    s_tradeFolder = (applicationSupport / "Tellurim" / "GameProfiles" / "").string();
    s_ferryFolder = (applicationSupport / "Tellurim" / "FerryDepartures" / "").string();
    s_step = step;
    s_kept = platform::exchangeFlushCalls({ &fileFlush, &folderFlush });
    if (s_step == tradeOutcomeStep)
        armTradeOutcomeKill(s_signal);
}

} // namespace quorhost::worldtestbuild
