/*
 * Runs one test case of this executable again as a child process and tells whether a signal ended
 * it. The parent writes the orders to a file and names it in the child's environment; the child
 * finds them there through the same variable.
 */
#include "tests/support/KillChild.hpp"

#include "tests/support/RunTask.hpp"

#include <QCoreApplication>
#include <QProcess>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace testsupport::killchild {

namespace {

// The environment variable that names the child's orders.
constexpr const char* ordersVariable = "TELLURIM_KILL_CHILD_ORDERS";

} // namespace

std::optional<nlohmann::json> orders()
{
    const char* file = std::getenv(ordersVariable);
    if (!file)
        return std::nullopt;
    return nlohmann::json::parse(std::ifstream(file));
}

Child::Child(const std::string& test, const nlohmann::json& orders, const std::filesystem::path& file)
    : m_test(test)
    , m_process(std::make_unique<QProcess>())
{
    // The temporary stream closes at the end of this statement, so the orders are complete before
    // the child starts.
    std::ofstream(file) << orders.dump();
    // The variable goes into a copy of the environment, so the parent itself still has no orders.
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert(ordersVariable, QString::fromStdString(file.string()));
    m_process->setProcessEnvironment(environment);
    m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process->start(
        QCoreApplication::applicationFilePath(), { QString::fromStdString("--gtest_filter=" + test) });
}

Child::~Child()
{
    if (running()) {
        m_process->kill();
        m_process->waitForFinished();
    }
}

bool Child::running() const
{
    return m_process->state() != QProcess::NotRunning;
}

bool Child::diedBySignal(std::chrono::seconds deadline)
{
    // The loop runs while waiting: what answers the child lives in this process.
    const bool ended = waitUntil([&] { return !running(); }, deadline);
    if (!ended) {
        m_process->kill();
        ADD_FAILURE() << "the child " << m_test << " outlived its deadline";
    }
    m_process->waitForFinished();
    if (ended && m_process->exitStatus() == QProcess::NormalExit && m_process->exitCode() != 0)
        ADD_FAILURE() << "the child " << m_test
                      << " failed: " << m_process->readAllStandardOutput().toStdString();
    // A child killed above for being late also counts as crashed, so ended must be checked as
    // well. A child that exits with 0 adds no failure but gives false.
    return ended && m_process->exitStatus() == QProcess::CrashExit;
}

bool diedBySignal(const std::string& test, const nlohmann::json& orders, const std::filesystem::path& file,
    std::chrono::seconds deadline)
{
    return Child(test, orders, file).diedBySignal(deadline);
}

} // namespace testsupport::killchild
