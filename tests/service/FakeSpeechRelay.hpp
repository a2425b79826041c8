#pragma once

#include "tests/service/FakeDevices.hpp"
#include "tests/service/FakeReply.hpp"

#include <QHttpServerRequest>

#include <chrono>
#include <optional>
#include <string>

// The service's speech relay: "/v1/audio/speech" answers a device credential with a real spoken MP3 clip
// (flite's voice, encoded by lame when the fake is built) whatever the text, and "/voice/status" tells
// whether the relay serves speech. A missing or unknown credential is answered 401 marked "rejected".
namespace fakeservice {

class FakeSpeechRelay {
public:
    explicit FakeSpeechRelay(const FakeDevices& credentials)
        : credentials_(credentials)
    {
    }

    // The reply when `route` (the path after the prefix) is the relay's.
    std::optional<FakeReply> handle(const std::string& route, const QHttpServerRequest& request) const;

    // An unavailable relay answers speech 503 and its status with "available" false.
    void setAvailable(bool available) { available_ = available; }
    // Every reply of the relay is held this long, as by a relay under load.
    void setDelay(std::chrono::milliseconds delay) { delay_ = delay; }

    // The clip every speech request is answered with.
    static const std::string& clip();

private:
    FakeReply speech(const QHttpServerRequest& request) const;
    FakeReply status(const QHttpServerRequest& request) const;

    const FakeDevices& credentials_;
    bool available_ = true;
    std::chrono::milliseconds delay_ { 0 };
};

} // namespace fakeservice
