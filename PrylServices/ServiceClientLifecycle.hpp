#pragma once

#include <cstdint>
#include <functional>
#include <utility>

namespace prylservices {

// Whether a service client takes requests, and the connection revision each request is bound to. Turning
// the client off, resetting its connection or shutting it down advances the revision and ends the request in
// flight. Main thread only.
class ServiceClientLifecycle {
public:
    // `endCurrent` ends the request in flight, if any, with cancelled.
    explicit ServiceClientLifecycle(std::function<void()> endCurrent)
        : endCurrent_(std::move(endCurrent))
    {
    }

    void setActive(bool active)
    {
        active_ = active;
        if (!active)
            advance();
    }

    void advance()
    {
        ++revision_;
        endCurrent_();
    }

    // Final: the client stays off.
    void shutdown()
    {
        active_ = false;
        closed_ = true;
        advance();
    }

    bool open() const { return active_ && !closed_; }
    std::uint64_t revision() const { return revision_; }
    // Whether a request made at `revision` still belongs to an open client.
    bool current(std::uint64_t revision) const { return open() && revision_ == revision; }

private:
    std::function<void()> endCurrent_;
    bool active_ = false;
    bool closed_ = false;
    std::uint64_t revision_ = 0;
};

} // namespace prylservices
