/*
 * Carries a signal into the Qt event loop through a pipe: the handler writes a byte to the end
 * listed in `signalWriters`, the notifier sees the other end become readable, and its callback
 * empties the pipe and runs the action. The table belongs to the whole process and has one entry
 * per signal number.
 */
#include "tests/service/SignalAction.hpp"

#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace fakeservice {
namespace {

// By signal, the end of the pipe its arrival is noted on (-1: none).
std::array<int, NSIG> signalWriters = [] {
    std::array<int, NSIG> writers {};
    writers.fill(-1);
    return writers;
}();

void noteSignal(int signal)
{
    // The write may change errno, which the interrupted code may be about to read.
    const int saved = errno;
    const char note = 1;
    // A full pipe already holds a note, which is all the action needs.
    [[maybe_unused]] const auto written = ::write(signalWriters[signal], &note, 1);
    errno = saved;
}

void handleWith(const std::vector<int>& handled, void (*handler)(int))
{
    struct sigaction action { };
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : handled)
        ::sigaction(signal, &action, nullptr);
}

} // namespace

SignalAction::SignalAction(std::initializer_list<int> handled, std::function<void()> action)
    : signals_(handled)
{
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
        throw std::runtime_error(
            std::string("The local service could not prepare to answer signals: ") + std::strerror(errno));
    reader_ = ends[0];
    writer_ = ends[1];
    notifier_ = std::make_unique<QSocketNotifier>(reader_, QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(),
        [reader = reader_, action = std::move(action)] {
            // Signals that came together are answered once.
            char notes[64];
            // The pipe does not block, so the read fails once it is empty and ends the loop.
            while (::read(reader, notes, sizeof notes) > 0) { }
            action();
        });
    // The table is filled before the handler is installed, so the handler finds a pipe from its
    // first call.
    for (const int signal : signals_)
        signalWriters[signal] = writer_;
    handleWith(signals_, noteSignal);
}

SignalAction::~SignalAction()
{
    // The handler is withdrawn before the pipe it writes to is closed.
    handleWith(signals_, SIG_DFL);
    for (const int signal : signals_)
        signalWriters[signal] = -1;
    notifier_.reset();
    ::close(writer_);
    ::close(reader_);
}

} // namespace fakeservice
