/*
 * Wraps one WebSocketJob at a time: start replaces the job, send passes frames to it, and cancel
 * lets it go while its own thread finishes the close.
 */
#include "PrylPresenceNetwork/URLSessionPresenceSocket.hpp"

#include "PrylPresenceNetwork/TLSPresenceCodec.hpp"
#include "PrylPresenceNetwork/WebSocketJob.hpp"

namespace prylpresence {

URLSessionPresenceSocket::URLSessionPresenceSocket(std::chrono::milliseconds handshakeDeadline)
    : handshakeDeadline_(handshakeDeadline)
{
}

URLSessionPresenceSocket::~URLSessionPresenceSocket()
{
    cancel();
}

void URLSessionPresenceSocket::start(const PresenceConfiguration& configuration, EventHandler event)
{
    cancel();
    job_ = std::make_shared<WebSocketJob>(configuration, std::move(event), handshakeDeadline_);
    job_->start();
}

void URLSessionPresenceSocket::send(std::string text, SendCompletion completion)
{
    // Answering here, before send returns, means the completion runs inside the caller's own call.
    if (text.size() > TLSPresenceCodec::maximumOutgoingBytes || !job_) {
        completion(false);
        return;
    }
    job_->send(std::move(text), std::move(completion));
}

void URLSessionPresenceSocket::cancel()
{
    if (job_)
        job_->cancel();
    job_.reset();
}

} // namespace prylpresence
