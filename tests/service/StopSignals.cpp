#include "tests/service/StopSignals.hpp"

#include <QCoreApplication>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace fakeservice {
namespace {

constexpr int stopSignals[] = { SIGTERM, SIGINT };

// The end of the pipe a signal is noted on; a signal handler may do no more than write to it.
int writer = -1;

void noteStop(int)
{
    const int saved = errno;
    const char stop = 1;
    // A full pipe already holds a stop.
    [[maybe_unused]] const auto written = ::write(writer, &stop, 1);
    errno = saved;
}

void handleWith(void (*handler)(int))
{
    struct sigaction action { };
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : stopSignals)
        ::sigaction(signal, &action, nullptr);
}

} // namespace

StopSignals::StopSignals()
{
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
        throw std::runtime_error(std::string("The local service could not prepare to be stopped cleanly: ")
            + std::strerror(errno));
    reader_ = ends[0];
    writer = ends[1];
    notifier_ = std::make_unique<QSocketNotifier>(reader_, QSocketNotifier::Read);
    QObject::connect(
        notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [] { QCoreApplication::quit(); });
    handleWith(noteStop);
}

StopSignals::~StopSignals()
{
    handleWith(SIG_DFL);
    notifier_.reset();
    ::close(writer);
    ::close(reader_);
    writer = -1;
}

} // namespace fakeservice
