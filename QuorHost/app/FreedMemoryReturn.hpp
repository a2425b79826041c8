#pragma once

#include <QObject>
#include <QTimer>

namespace quorhost {

// Gives the memory the app's threads freed back to the system every so often. The C library keeps what a
// thread frees in that thread's own heap for its next allocations: the large passing reads of starting up
// and joining (game files read and verified, images decoded) would otherwise stay resident for as long as
// the app runs. Each return runs on a worker of Qt's global pool.
class FreedMemoryReturn : public QObject {
public:
    static constexpr int intervalMilliseconds = 20'000;
    // The heaps the app's threads share. One for each thread (the library's default on a machine of many
    // cores) keeps each thread's freed memory apart, where a few shared heaps reuse it: some 30 MiB less
    // resident while playing, at no measurable cost in processor time.
    static constexpr int threadHeaps = 8;

    // Limits the threads' heaps unless MALLOC_ARENA_MAX chooses: call before any thread starts.
    static void shareThreadHeaps();

    explicit FreedMemoryReturn(QObject* parent = nullptr);

private:
    QTimer m_timer;
};

} // namespace quorhost
