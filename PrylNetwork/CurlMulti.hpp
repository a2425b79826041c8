#pragma once

#include <QTimer>

#include <curl/curl.h>

#include <functional>
#include <map>
#include <memory>

class QSocketNotifier;

namespace prylnetwork {

// One libcurl multi handle driven by the Qt event loop of the thread that made it: curl's sockets are
// watched by QSocketNotifiers and its timer is a QTimer, so every curl callback of its transfers runs
// on that thread, between events. Transfers share its connections.
class CurlMulti {
public:
    // Called for each transfer that has ended, outside every curl callback; it may remove the handle.
    using Finished = std::function<void(CURL* easy, CURLcode result)>;

    explicit CurlMulti(Finished finished);
    // Every transfer must have been removed first.
    ~CurlMulti();

    CurlMulti(const CurlMulti&) = delete;
    CurlMulti& operator=(const CurlMulti&) = delete;

    // False when curl refuses the handle.
    bool add(CURL* easy);
    void remove(CURL* easy);

private:
    struct Watch {
        std::unique_ptr<QSocketNotifier> read;
        std::unique_ptr<QSocketNotifier> write;
    };

    static int onSocket(CURL* easy, curl_socket_t socket, int what, void* self, void* socketData);
    static int onTimer(CURLM* multi, long timeoutMilliseconds, void* self);

    void watch(curl_socket_t socket, int what);
    void forget(curl_socket_t socket);
    void act(curl_socket_t socket, int events);

    CURLM* multi_;
    QTimer timer_;
    std::map<curl_socket_t, Watch> watches_;
    Finished finished_;
};

} // namespace prylnetwork
