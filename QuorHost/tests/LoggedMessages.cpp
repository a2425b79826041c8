/*
 * Puts its own Qt message handler in place while an object lives and restores the previous one
 * afterwards. The handler is static, so it finds the object through s_current, under the mutex
 * that also guards the list.
 */
#include "LoggedMessages.hpp"

#include <utility>

namespace quorhost::testing {

LoggedMessages::LoggedMessages(bool withInfo)
    : m_withInfo(withInfo)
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

void LoggedMessages::record(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    std::lock_guard lock(s_mutex);
    // A message already on its way from another thread during destruction finds s_current null and
    // is dropped.
    if (!s_current || type == QtDebugMsg || (type == QtInfoMsg && !s_current->m_withInfo))
        return;
    s_current->m_messages.append(s_current->m_withInfo
            ? QString::fromUtf8(context.category ? context.category : "default") + QStringLiteral(": ")
                + message
            : message);
}

} // namespace quorhost::testing
