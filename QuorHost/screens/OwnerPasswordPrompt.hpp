#pragma once

#include "Platform/OwnerAuthentication.hpp"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace quorhost {

// The screen's side of the owner check's conversation: PAM's worker thread asks through `conversation()`
// and waits; the screen shows `message` with a secure field and answers with `submit` or `cancel`. The
// answer is handed on once and kept nowhere. Main thread, except the conversation itself.
class OwnerPasswordPrompt : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The private controls own the owner's prompt.")
    Q_PROPERTY(bool active READ active NOTIFY changed)
    Q_PROPERTY(QString message READ message NOTIFY changed)
    // The answer may be shown while typed (PAM asks for a name, not a secret).
    Q_PROPERTY(bool echo READ echo NOTIFY changed)

public:
    explicit OwnerPasswordPrompt(QObject* parent = nullptr);
    // Ends a question still waiting as cancelled; later questions are cancelled at once.
    ~OwnerPasswordPrompt() override;

    bool active() const { return m_active; }
    QString message() const { return m_message; }
    bool echo() const { return m_echo; }

    // For the owner check: blocks its worker thread until the screen answers.
    platform::OwnerPrompt conversation() const;

    Q_INVOKABLE void submit(const QString& answer);
    // Also ends the question when the attempt it belongs to ends.
    Q_INVOKABLE void cancel();

signals:
    void changed();

private:
    struct Exchange;

    void present(std::uint64_t question, const QString& message, bool echo);
    void answer(std::optional<std::string> answer);

    std::shared_ptr<Exchange> m_exchange;
    bool m_active = false;
    QString m_message;
    bool m_echo = false;
};

} // namespace quorhost
