#pragma once

#include <chrono>
#include <string>
#include <utility>
#include <vector>

// One answer of the service fake on its way to the wire. Every road makes one, and the service sends it only
// once the change it answers is saved, so that a change the store could not keep is never answered as made.
namespace fakeservice {

struct FakeReply {
    using Headers = std::vector<std::pair<std::string, std::string>>;

    int status = 200;
    Headers headers;
    std::string body;
    // The change is made, but the connection is dropped instead of replying.
    bool dropped = false;
    // How long the reply is held before it goes out.
    std::chrono::milliseconds delay { 0 };
    // The change is made and saved, but the reply never goes out: its connection stays open, unanswered,
    // until the client or the service ends, as if either died before the answer was sent.
    bool held = false;

    // A JSON `body` with `status`.
    static FakeReply json(int status, std::string body)
    {
        return { status, { { "Content-Type", "application/json" } }, std::move(body) };
    }
};

} // namespace fakeservice
