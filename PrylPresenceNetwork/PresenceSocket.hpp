#pragma once

#include "PrylPresenceNetwork/PresenceConfiguration.hpp"

#include <cstdint>
#include <functional>
#include <string>

namespace prylpresence {

// What one presence connection does, as the session sees it. `closed`, `failed` and `credentialRejected`
// end the connection; a connection delivers at most one of them and nothing after it.
struct PresenceSocketEvent {
    enum class Kind { text, closed, opened, failed, credentialRejected };
    Kind kind = Kind::failed;
    std::string text; // for `text`
    std::uint16_t code = 0; // for `closed`

    static PresenceSocketEvent received(std::string text) { return { Kind::text, std::move(text), 0 }; }
    static PresenceSocketEvent closedWith(std::uint16_t code) { return { Kind::closed, {}, code }; }
    static PresenceSocketEvent opened() { return { Kind::opened, {}, 0 }; }
    static PresenceSocketEvent failed() { return { Kind::failed, {}, 0 }; }
    static PresenceSocketEvent credentialRejected() { return { Kind::credentialRejected, {}, 0 }; }

    bool ends() const
    {
        return kind == Kind::closed || kind == Kind::failed || kind == Kind::credentialRejected;
    }
    bool operator==(const PresenceSocketEvent&) const = default;
};

// The transport of the presence session. Called on the main thread; events and send completions arrive
// there, in the order the connection produced them.
class PresenceSocket {
public:
    using EventHandler = std::function<void(const PresenceSocketEvent&)>;
    using SendCompletion = std::function<void(bool sent)>;

    virtual ~PresenceSocket() = default;

    // Opens a new connection; a running one is cancelled first.
    virtual void start(const PresenceConfiguration& configuration, EventHandler event) = 0;
    // One text frame. The completion says whether it was handed to the connection without error; it never
    // comes once the connection has ended or was cancelled.
    virtual void send(std::string text, SendCompletion completion) = 0;
    // Closes the connection with 1000 and silences it: nothing of it arrives any more.
    virtual void cancel() = 0;
};

} // namespace prylpresence
