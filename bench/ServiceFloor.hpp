#pragma once

// The floor of work against the service fake: what a span of the app's work appended to its journals and
// sent over HTTPS, counted (not assumed), and the same appends and round trips done again alone, through
// the journals' disk layers into folders of their own and through the same HTTPS client to the same fake.

#include "PrylNetwork/SpeechHTTPClient.hpp"
#include "PrylTradeStorage/disk/JournalDisk.hpp"
#include "PrylTradeStorage/disk/JournalHead.hpp"
#include "PrylTradeStorage/ordinary/OrdinarySaveDisk.hpp"
#include "PrylTradeStorage/ordinary/OrdinarySaveRecord.hpp"
#include "PrylTradeStorage/trade/JournalRecord.hpp"
#include "bench/verdict/PairedTimes.hpp"

#include <QCoreApplication>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <numeric>
#include <optional>
#include <vector>

namespace benchfloor {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using Bytes = std::vector<std::uint8_t>;

inline double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

using benchverdict::median;

inline Bytes fileBytes(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(file), {});
}

inline double total(const std::vector<double>& seconds)
{
    return std::accumulate(seconds.begin(), seconds.end(), 0.0);
}

// When the file was last written, on the steady clock (to the file system's time stamp granularity).
inline Clock::time_point modified(const fs::path& path)
{
    struct stat status { };
    if (::stat(path.c_str(), &status) != 0)
        return Clock::now();
    const auto written = std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::seconds(status.st_mtim.tv_sec) + std::chrono::nanoseconds(status.st_mtim.tv_nsec)));
    return Clock::now()
        - std::chrono::duration_cast<Clock::duration>(std::chrono::system_clock::now() - written);
}

// The service clients' HTTPS client, keeping every request it starts so that it can be counted and sent
// again alone.
class RecordingHTTPClient final : public prylnetwork::SpeechHTTPClient {
public:
    struct Sent {
        prylnetwork::HTTPRequest request;
        prylnetwork::SpeechTLSPolicy tls;
        Clock::time_point started;
        std::optional<Clock::time_point> completed;
    };

    explicit RecordingHTTPClient(std::shared_ptr<prylnetwork::SpeechHTTPClient> inner)
        : m_inner(std::move(inner))
    {
    }
    prylnetwork::SpeechCancellation start(prylnetwork::HTTPRequest request, prylnetwork::SpeechTLSPolicy tls,
        prylnetwork::HTTPEventHandler event) override
    {
        const std::size_t index = sent.size();
        sent.push_back({ request, tls, Clock::now(), std::nullopt });
        return m_inner->start(std::move(request), std::move(tls),
            [this, index, event = std::move(event)](const prylnetwork::HTTPEvent& happened) {
                if (std::holds_alternative<prylnetwork::HTTPEvent::Completed>(happened.value))
                    sent[index].completed = Clock::now();
                event(happened);
            });
    }

    // Sends the requests [from, to) again through the inner client, one after another; the seconds it took,
    // none when a request failed.
    std::optional<double> sendAgain(std::size_t from, std::size_t to);
    // The same, with the seconds of each request.
    std::optional<std::vector<double>> sendEachAgain(std::size_t from, std::size_t to);

    // Kept for the client's life: a completion may come after the benchmark ended.
    std::vector<Sent> sent;

private:
    std::shared_ptr<prylnetwork::SpeechHTTPClient> m_inner;
};

// Sends `requests` through `http` one after another, each until it completes; the seconds each took, none
// when a request failed.
inline std::optional<std::vector<double>> sendOneByOne(prylnetwork::SpeechHTTPClient& http,
    const std::vector<std::pair<prylnetwork::HTTPRequest, prylnetwork::SpeechTLSPolicy>>& requests)
{
    std::vector<double> seconds;
    for (const auto& [request, tls] : requests) {
        const Clock::time_point started = Clock::now();
        bool completed = false;
        bool failed = false;
        http.start(request, tls, [&](const prylnetwork::HTTPEvent& event) {
            if (const auto* end = std::get_if<prylnetwork::HTTPEvent::Completed>(&event.value)) {
                completed = true;
                failed = end->failure.has_value();
            }
        });
        while (!completed)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        if (failed)
            return std::nullopt;
        seconds.push_back(secondsSince(started));
    }
    return seconds;
}

inline std::optional<std::vector<double>> RecordingHTTPClient::sendEachAgain(std::size_t from, std::size_t to)
{
    std::vector<std::pair<prylnetwork::HTTPRequest, prylnetwork::SpeechTLSPolicy>> requests;
    for (std::size_t index = from; index < to; ++index)
        requests.emplace_back(sent[index].request, sent[index].tls);
    return sendOneByOne(*m_inner, requests);
}

inline std::optional<double> RecordingHTTPClient::sendAgain(std::size_t from, std::size_t to)
{
    const auto each = sendEachAgain(from, to);
    return each ? std::optional(total(*each)) : std::nullopt;
}

// The heads of every journal under a device's "Tellurim" folder: the ordinary save journal's
// ("OnlineSaves") and the trade journals' ("Trades"), by head file, with the revision each names.
class JournalHeads {
public:
    JournalHeads() = default;
    explicit JournalHeads(const fs::path& tellurim)
    {
        for (const Kind kind : { Kind::ordinary, Kind::trade }) {
            const fs::path root = tellurim / (kind == Kind::ordinary ? "OnlineSaves" : "Trades");
            if (!fs::exists(root))
                continue;
            for (const auto& entry : fs::recursive_directory_iterator(root))
                if (entry.path().filename() == "HEAD")
                    m_heads[entry.path()] = { kind, revision(kind, entry.path()) };
        }
    }

    std::uint64_t records() const
    {
        std::uint64_t count = 0;
        for (const auto& [path, head] : m_heads)
            count += head.revision;
        return count;
    }

    // The record files appended since `before`, in the order of their journals and revisions, with when each
    // was written.
    struct Appended {
        bool ordinary;
        Bytes record;
        Clock::time_point written;
    };
    std::vector<Appended> appendedSince(const JournalHeads& before) const
    {
        std::vector<Appended> files;
        for (const auto& [path, head] : m_heads) {
            const auto earlier = before.m_heads.find(path);
            for (std::uint64_t next = earlier == before.m_heads.end() ? 1 : earlier->second.revision + 1;
                 next <= head.revision; ++next) {
                const bool ordinary = head.kind == Kind::ordinary;
                const fs::path file = path.parent_path()
                    / (ordinary ? pryltradestorage::OrdinarySaveDisk::revisionName(next)
                                : pryltradestorage::JournalDisk::revisionName(next));
                if (fs::exists(file))
                    files.push_back({ ordinary, fileBytes(file), modified(file) });
            }
        }
        return files;
    }

private:
    enum class Kind { ordinary, trade };
    struct Head {
        Kind kind;
        std::uint64_t revision;
    };

    static std::uint64_t revision(Kind kind, const fs::path& head)
    {
        return kind == Kind::ordinary ? pryltradestorage::JournalHead::decode(fileBytes(head),
                   pryltradestorage::OrdinarySaveDisk::headMagic,
                   pryltradestorage::OrdinarySaveDisk::maximumRecords)
                                            .revision
                                      : pryltradestorage::JournalHead::decode(fileBytes(head)).revision;
    }

    std::map<fs::path, Head> m_heads;
};

// Publishes appended records again, one append each, through their journals' disk layers into folders
// under `root` of the floor's own; each journal's revisions go on from call to call.
class AppendFloor {
public:
    explicit AppendFloor(fs::path root)
        : m_ordinary("file://" + (root / "OnlineSaves").string())
        , m_trades("file://" + (root / "Trades").string())
    {
    }

    double appendAlone(const std::vector<JournalHeads::Appended>& records)
    {
        return total(appendEach(records));
    }

    // The same, with the seconds of each append.
    std::vector<double> appendEach(const std::vector<JournalHeads::Appended>& records)
    {
        std::vector<double> seconds;
        for (const auto& appended : records) {
            const Clock::time_point started = Clock::now();
            if (appended.ordinary) {
                const auto owner = pryltradestorage::OrdinarySaveRecord::decode(appended.record).record.scope;
                m_ordinary.withLock(owner, [&](int folder) {
                    m_ordinary.append(appended.record, ++m_revisions[owner.storageKey()], folder);
                });
            } else {
                const auto scope = pryltradestorage::JournalRecord::decode(appended.record).record.scope;
                m_trades.withLock(scope, [&](int folder) {
                    m_trades.append(appended.record, ++m_revisions[scope.storageKey()], folder);
                });
            }
            seconds.push_back(secondsSince(started));
        }
        return seconds;
    }

private:
    pryltradestorage::OrdinarySaveDisk m_ordinary;
    pryltradestorage::JournalDisk m_trades;
    std::map<std::string, std::uint64_t> m_revisions;
};

} // namespace benchfloor
