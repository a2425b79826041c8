#pragma once

#include "PrylNetwork/SpeechCancellation.hpp"

#include <QUrl>

#include <functional>

namespace prylnetwork {

// The completion of a probe: whether the server was reached, and the seconds it took.
using SpeechProbeCompletion = std::function<void(bool reached, double seconds)>;

class SpeechConnectionProbing {
public:
    virtual ~SpeechConnectionProbing() = default;
    virtual SpeechCancellation start(const QUrl& url, double timeout, SpeechProbeCompletion completion) = 0;
};

// A plain TCP reachability check (no TLS) of the URL's host and port (443 for "https", 80 otherwise).
// The completion runs once on the main thread: true when the connection is made, false on failure or
// after the time-out. A URL without a host or with an unusable port is not probed: the completion gets
// true and 0 before start() returns. Cancelling the token, or dropping it, ends the probe without a
// completion. Main thread only.
class TCPConnectionProbe final : public SpeechConnectionProbing {
public:
    SpeechCancellation start(const QUrl& url, double timeout, SpeechProbeCompletion completion) override;
};

} // namespace prylnetwork
