#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <mutex>

namespace quorhost::testing {

// The warnings and errors Qt logs, from any thread, while one is alive; one at a time. Made `withInfo`, it
// also keeps the information lines, and each line as the app's log shows it, after its category.
class LoggedMessages {
public:
    explicit LoggedMessages(bool withInfo = false);
    ~LoggedMessages();
    LoggedMessages(const LoggedMessages&) = delete;
    LoggedMessages& operator=(const LoggedMessages&) = delete;

    // What was logged since it was made or last taken.
    QStringList take();

private:
    static void record(QtMsgType type, const QMessageLogContext& context, const QString& message);

    static inline std::mutex s_mutex;
    static inline LoggedMessages* s_current = nullptr;
    bool m_withInfo = false;
    QtMessageHandler m_previous = nullptr;
    QStringList m_messages;
};

} // namespace quorhost::testing
