#include <QCoreApplication>

#include "bench/verdict/BenchmarkVerdict.hpp"

// The main of a benchmark whose work resumes on Qt's event loop (sessions, coroutines, sockets).
int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    return benchverdict::run(argc, argv, benchverdict::programLimits());
}
