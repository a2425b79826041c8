/*
 * Connects libcurl's socket interface to Qt's event loop. Curl says through onSocket and onTimer
 * what it is waiting for, and these set up notifiers and a timer; when one of them fires, act()
 * hands the event back to curl and then reports the transfers that have ended.
 */
#include "PrylNetwork/CurlMulti.hpp"

#include <QSocketNotifier>

#include <vector>

namespace prylnetwork {

namespace {

// A notifier that may be the one emitting right now: it is switched off at once and deleted later.
void retire(std::unique_ptr<QSocketNotifier>& notifier)
{
    if (!notifier)
        return;
    notifier->setEnabled(false);
    // Ownership is given up before deletion is scheduled, so the unique_ptr does not delete the
    // notifier a second time.
    notifier.release()->deleteLater();
}

} // namespace

CurlMulti::CurlMulti(Finished finished)
    : multi_(curl_multi_init())
    , finished_(std::move(finished))
{
    curl_multi_setopt(multi_, CURLMOPT_SOCKETFUNCTION, &CurlMulti::onSocket);
    curl_multi_setopt(multi_, CURLMOPT_SOCKETDATA, this);
    curl_multi_setopt(multi_, CURLMOPT_TIMERFUNCTION, &CurlMulti::onTimer);
    curl_multi_setopt(multi_, CURLMOPT_TIMERDATA, this);
    timer_.setSingleShot(true);
    QObject::connect(&timer_, &QTimer::timeout, [this] { act(CURL_SOCKET_TIMEOUT, 0); });
}

// The callbacks are cleared first because the cleanup closes connections, and curl could otherwise
// call into an object that is being destroyed.
CurlMulti::~CurlMulti()
{
    curl_multi_setopt(multi_, CURLMOPT_SOCKETFUNCTION, nullptr);
    curl_multi_setopt(multi_, CURLMOPT_TIMERFUNCTION, nullptr);
    curl_multi_cleanup(multi_);
}

// Adding a handle makes curl ask for a short timeout, so the transfer starts from the event loop
// and not inside this call.
bool CurlMulti::add(CURL* easy)
{
    return curl_multi_add_handle(multi_, easy) == CURLM_OK;
}

void CurlMulti::remove(CURL* easy)
{
    curl_multi_remove_handle(multi_, easy);
}

int CurlMulti::onSocket(CURL*, curl_socket_t socket, int what, void* self, void*)
{
    auto* multi = static_cast<CurlMulti*>(self);
    if (what == CURL_POLL_REMOVE)
        multi->forget(socket);
    else
        multi->watch(socket, what);
    return 0;
}

int CurlMulti::onTimer(CURLM*, long timeoutMilliseconds, void* self)
{
    auto* multi = static_cast<CurlMulti*>(self);
    // Curl passes -1 to cancel the timer. Longer waits are capped at one day, 86400000
    // milliseconds, which fits an int; firing early is harmless, as curl then sets a new timeout.
    if (timeoutMilliseconds < 0)
        multi->timer_.stop();
    else
        multi->timer_.start(static_cast<int>(std::min<long>(timeoutMilliseconds, 24L * 3600 * 1000)));
    return 0;
}

void CurlMulti::watch(curl_socket_t socket, int what)
{
    Watch& watch = watches_[socket];
    auto direction = [&](std::unique_ptr<QSocketNotifier>& notifier, QSocketNotifier::Type type, bool wanted,
                         int events) {
        // A notifier is made when its direction is first wanted, then only switched on and off.
        if (!notifier && wanted) {
            notifier = std::make_unique<QSocketNotifier>(socket, type);
            QObject::connect(
                notifier.get(), &QSocketNotifier::activated, [this, socket, events] { act(socket, events); });
        }
        if (notifier)
            notifier->setEnabled(wanted);
    };
    direction(watch.read, QSocketNotifier::Read, what & CURL_POLL_IN, CURL_CSELECT_IN);
    direction(watch.write, QSocketNotifier::Write, what & CURL_POLL_OUT, CURL_CSELECT_OUT);
}

// Can run while one of these notifiers is emitting, through act() and curl's socket callback,
// hence retire() instead of plain deletion.
void CurlMulti::forget(curl_socket_t socket)
{
    auto found = watches_.find(socket);
    if (found == watches_.end())
        return;
    retire(found->second.read);
    retire(found->second.write);
    watches_.erase(found);
}

void CurlMulti::act(curl_socket_t socket, int events)
{
    int running = 0;
    curl_multi_socket_action(multi_, socket, events, &running);
    // Results are copied out before any is reported, because finished_ may remove a handle and
    // curl's message does not outlive that.
    std::vector<std::pair<CURL*, CURLcode>> ended;
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(multi_, &queued)) {
        if (message->msg == CURLMSG_DONE)
            ended.emplace_back(message->easy_handle, message->data.result);
    }
    for (const auto& [easy, result] : ended)
        finished_(easy, result);
}

} // namespace prylnetwork
