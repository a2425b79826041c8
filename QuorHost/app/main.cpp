#include "QuorHost/app/AppMain.hpp"

#include "PrylRuntime/session/HeldThreads.hpp"

int main(int argc, char** argv)
{
    // A game that stopped responding leaves its emulator thread held, which only the process's end stops.
    return prylruntime::heldthreads::endProcess(quorhost::runApp(argc, argv, {}));
}
