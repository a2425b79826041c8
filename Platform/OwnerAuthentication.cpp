/*
 * Runs a blocking PAM transaction on a pool thread and turns its result into true or an
 * OwnerAuthenticationError. authenticate() queues runPam(), PAM calls back into converse() with
 * its messages, and converse() puts the questions to the OwnerPrompt. The invalidated flag is
 * shared with the worker, which reads it around each prompt and again after PAM returns.
 * invalidate() therefore does not interrupt a prompt that is already blocking, but the check still
 * ends as cancelled.
 */
#include "OwnerAuthentication.hpp"

#include <QCoro/QCoroFuture>
#include <QFuture>
#include <QPromise>
#include <QThreadPool>

#include <security/pam_appl.h>

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace platform {

OwnerAuthenticationError::OwnerAuthenticationError(Case errorCase, int code)
    : m_case(errorCase)
    , m_code(code)
{
}

const char* OwnerAuthenticationError::message(Case errorCase)
{
    switch (errorCase) {
    case Case::cancelled:
        return "The owner check was cancelled.";
    case Case::failed:
        return "The owner check failed. Enter your login password and try again.";
    case Case::unavailable:
        return "The owner check could not run. Install the app's PAM service file (/etc/pam.d/tellurim, "
               "which "
               "tools/setup installs) and try again.";
    }
    return "The owner check failed.";
}

namespace {

// Reaches converse() through PAM's untyped data pointer. The prompt is borrowed and must outlive
// the transaction; cancelled tells runPam() that the person ended it, whatever code PAM then
// returns.
struct PamConversation {
    const OwnerPrompt* prompt;
    std::shared_ptr<std::atomic<bool>> invalidated;
    bool cancelled = false;
};

// PAM owns the replies it is given and frees them with free(), so they are allocated with malloc.
int converse(int count, const pam_message** messages, pam_response** responses, void* data)
{
    auto& conversation = *static_cast<PamConversation*>(data);
    auto* replies = static_cast<pam_response*>(std::calloc(static_cast<size_t>(count), sizeof(pam_response)));
    if (!replies)
        return PAM_BUF_ERR;
    for (int index = 0; index < count; ++index) {
        const pam_message& message = *messages[index];
        // Informational and error messages take no answer. Their slot stays zeroed from calloc,
        // which keeps each reply at the index of its message.
        if (message.msg_style != PAM_PROMPT_ECHO_OFF && message.msg_style != PAM_PROMPT_ECHO_ON)
            continue;
        std::optional<std::string> answer;
        if (!*conversation.invalidated && *conversation.prompt)
            answer = (*conversation.prompt)(
                message.msg ? message.msg : "", message.msg_style == PAM_PROMPT_ECHO_ON);
        // The flag is read a second time because the prompt may have blocked for long, and an
        // answer given after invalidate() must not reach PAM.
        if (!answer || *conversation.invalidated) {
            conversation.cancelled = true;
            // PAM takes over the replies only on success, so they are released here. When message
            // 2 is cancelled, slots 0 and 1 are freed; a skipped slot is null, which free()
            // accepts.
            for (int filled = 0; filled < index; ++filled)
                std::free(replies[filled].resp);
            std::free(replies);
            return PAM_CONV_ERR;
        }
        replies[index].resp = strdup(answer->c_str());
        // The secret lives on only in PAM's copy.
        std::fill(answer->begin(), answer->end(), '\0');
    }
    *responses = replies;
    return PAM_SUCCESS;
}

// Separates a refusal from an ended conversation. A code not listed, such as PAM_AUTHINFO_UNAVAIL,
// becomes unavailable.
OwnerAuthenticationError::Case caseOf(int result)
{
    switch (result) {
    case PAM_AUTH_ERR:
    case PAM_MAXTRIES:
    case PAM_USER_UNKNOWN:
    case PAM_CRED_INSUFFICIENT:
        return OwnerAuthenticationError::Case::failed;
    case PAM_CONV_ERR:
    case PAM_ABORT:
        return OwnerAuthenticationError::Case::cancelled;
    default:
        return OwnerAuthenticationError::Case::unavailable;
    }
}

// Runs the whole PAM transaction; blocking. Throws unless the owner was recognised.
void runPam(const PamOwnerSettings& settings, PamConversation& conversation)
{
    const pam_conv callbacks { &converse, &conversation };
    pam_handle_t* handle = nullptr;
    int result = pam_start_confdir(settings.service.c_str(), settings.user.c_str(), &callbacks,
        settings.configDirectory.empty() ? nullptr : settings.configDirectory.c_str(), &handle);
    if (result != PAM_SUCCESS)
        throw OwnerAuthenticationError(OwnerAuthenticationError::Case::unavailable, result);
    // The flag makes PAM refuse an account that has an empty password.
    result = pam_authenticate(handle, PAM_DISALLOW_NULL_AUTHTOK);
    // Ends the transaction before any of the throws below, so the handle is released on each path.
    pam_end(handle, result);
    // Tested before the result, so even PAM_SUCCESS is reported as cancelled once the check was
    // invalidated.
    if (conversation.cancelled || *conversation.invalidated)
        throw OwnerAuthenticationError(OwnerAuthenticationError::Case::cancelled, result);
    if (result != PAM_SUCCESS)
        throw OwnerAuthenticationError(caseOf(result), result);
}

} // namespace

PamOwnerAuthentication::PamOwnerAuthentication(PamOwnerSettings settings, OwnerPrompt prompt)
    : m_settings(std::move(settings))
    , m_prompt(std::move(prompt))
{
}

QCoro::Task<bool> PamOwnerAuthentication::authenticate()
{
    struct Outcome {
        std::exception_ptr error;
    };
    // Held jointly with the worker, which may still write the error and finish the promise after
    // the awaiting coroutine is gone.
    auto outcome = std::make_shared<Outcome>();
    auto promise = std::make_shared<QPromise<void>>();
    QFuture<void> future = promise->future();
    promise->start();
    PamOwnerSettings settings = m_settings;
    if (settings.user.empty())
        settings.user = currentUserName();
    // The worker keeps its own copies, so dropping this authenticator mid-check is safe.
    QThreadPool::globalInstance()->start(
        [settings = std::move(settings), prompt = m_prompt, invalidated = m_invalidated, outcome, promise] {
            PamConversation conversation { &prompt, invalidated };
            try {
                runPam(settings, conversation);
            } catch (...) {
                // An exception must not leave the pool's job. It is stored before finish(), so the
                // resumed coroutine finds it and rethrows it on its own side.
                outcome->error = std::current_exception();
            }
            promise->finish();
        });
    co_await future;
    if (outcome->error)
        std::rethrow_exception(outcome->error);
    co_return true;
}

void PamOwnerAuthentication::invalidate()
{
    *m_invalidated = true;
}

std::string currentUserName()
{
    // Looks up the effective user id; the name is empty when the user database has no entry for
    // it.
    if (const passwd* entry = getpwuid(geteuid()))
        return entry->pw_name;
    return {};
}

} // namespace platform
