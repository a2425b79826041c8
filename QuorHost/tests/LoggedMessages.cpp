#include "LoggedMessages.hpp"

#include <utility>

namespace quorhost::testing {

LoggedMessages::LoggedMessages()
{
    std::lock_guard lock(s_mutex);
    s_current = this;
    m_previous = qInstallMessageHandler(&LoggedMessages::record);
}

LoggedMessages::~LoggedMessages()
{
    std::lock_guard lock(s_mutex);
    qInstallMessageHandler(m_previous);
    s_current = nullptr;
}

QStringList LoggedMessages::take()
{
    std::lock_guard lock(s_mutex);
    return std::exchange(m_messages, {});
}

void LoggedMessages::record(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtDebugMsg || type == QtInfoMsg)
        return;
    std::lock_guard lock(s_mutex);
    if (s_current)
        s_current->m_messages.append(message);
}

} // namespace quorhost::testing
