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
    // Blocks from this size up are mappings of their own, given back as they are freed. The library's
    // default moves this bound up to the largest block freed so far (up to 32 MiB): after the megabytes of
    // starting up and joining, later large blocks come from the heaps, where they and what surrounds them
    // stay resident, some 10 MiB more while playing. Every block a frame needs is far smaller, or recycled.
    static constexpr int ownMappingBytes = 1 << 20;

    // Limits the threads' heaps unless MALLOC_ARENA_MAX chooses, and fixes the size from which blocks are
    // mapped of their own unless MALLOC_MMAP_THRESHOLD_ chooses: call before any thread starts.
    static void configureHeaps();

    explicit FreedMemoryReturn(QObject* parent = nullptr);

private:
    QTimer m_timer;
};

} // namespace quorhost
