#include "QuorHost/lobby/QuorUpdateCheck.hpp"

#include <nlohmann/json.hpp>

#include <cstdlib>

// A manifest either is refused with the update error or the JSON reader's error, or gives a notice within
// the manifest's limits.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray body(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    quorhost::QuorReleaseNotice notice;
    try {
        notice = quorhost::QuorReleaseNotice::parse(body);
    } catch (const quorhost::QuorUpdateError&) {
        return 0;
    } catch (const nlohmann::json::exception&) {
        return 0;
    }
    if (notice.versionCode < 1 || notice.versionCode > 2147483647 || notice.versionName.size() > 120
        || notice.versionName.trimmed().isEmpty() || notice.releaseNotes.size() > 2000)
        std::abort();
    return 0;
}
