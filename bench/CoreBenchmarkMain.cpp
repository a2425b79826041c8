#include <QCoreApplication>

#include <benchmark/benchmark.h>

// The main of a benchmark whose work resumes on Qt's event loop (sessions, coroutines, sockets).
int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
