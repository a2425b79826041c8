#pragma once

#include <QCoro/QCoroTask>

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>

// The device owner's check: the person at the desk proves they are the logged-in user through PAM.
namespace platform {

// An owner check that did not succeed, with PAM's result code.
class OwnerAuthenticationError : public std::exception {
public:
    // cancelled: the person or the app ended the prompt; failed: the answers were wrong; unavailable: PAM
    // could not run the check (no service file, a module missing).
    enum class Case { cancelled, failed, unavailable };

    OwnerAuthenticationError(Case errorCase, int code);

    Case errorCase() const { return m_case; }
    int code() const { return m_code; }
    const char* what() const noexcept override { return message(m_case); }

    static const char* message(Case errorCase);

private:
    Case m_case;
    int m_code;
};

// One owner check; used for one attempt and then dropped.
class OwnerAuthenticating {
public:
    virtual ~OwnerAuthenticating() = default;
    // True when the owner was recognised. Throws OwnerAuthenticationError.
    virtual QCoro::Task<bool> authenticate() = 0;
    // Ends a prompt still running; its result no longer matters to the caller.
    virtual void invalidate() = 0;
};

// Answers one of PAM's prompts: the text entered, or nothing when the person cancelled. Called on a worker
// thread, and may block there until the person answers.
using OwnerPrompt = std::function<std::optional<std::string>(const std::string& message, bool echo)>;

struct PamOwnerSettings {
    std::string service = "tellurim";
    std::string user; // empty: the user running the app
    std::string configDirectory; // empty: the system's PAM configuration
};

// PAM's authentication stack for the configured service, run on Qt's thread pool.
class PamOwnerAuthentication final : public OwnerAuthenticating {
public:
    PamOwnerAuthentication(PamOwnerSettings settings, OwnerPrompt prompt);

    QCoro::Task<bool> authenticate() override;
    void invalidate() override;

private:
    PamOwnerSettings m_settings;
    OwnerPrompt m_prompt;
    std::shared_ptr<std::atomic<bool>> m_invalidated = std::make_shared<std::atomic<bool>>(false);
};

// The login name of the user running the app.
std::string currentUserName();

} // namespace platform
