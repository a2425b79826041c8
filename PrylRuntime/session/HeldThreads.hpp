#pragma once

#include <thread>

// The owner of threads that stopped answering: a game whose frame never ends keeps its emulator thread
// inside the emulator, where nothing can stop it. Such a thread is never detached: it is held here for the
// rest of the process, which then ends without joining it.
namespace prylruntime::heldthreads {

// Any thread: holds `thread`, at idle priority so that it takes no time the rest of the app needs.
void keep(std::thread thread);
// Main thread, as the app's last step, once everything it owns has been destroyed and so flushed: with a
// thread held, flushes the standard streams and ends the process with `status` (a held thread cannot be
// joined, and static destruction must not run under it); otherwise returns `status`.
int endProcess(int status);

} // namespace prylruntime::heldthreads
