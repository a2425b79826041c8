/*
 * Unlocks through a coroutine that asks the authorization, then authenticates the owner, then asks
 * again. Every attempt carries its own id in `m_attempt`; `lock` clears it, so an attempt resumed
 * after a lock stops without touching the state. Success is remembered apart from `m_unlocked`,
 * which follows whether the scene is active.
 */
#include "QuorAdminUnlock.hpp"

#include <QPointer>

namespace quorhost {

namespace {

// A server check that fails to answer refuses, as a false answer does: the attempt must still end.
QCoro::Task<bool> ask(const QuorAdminUnlock::Authorization& authorized)
{
    try {
        // Awaited inside the `try`, so a failure on resumption is caught too.
        co_return co_await authorized();
    } catch (...) {
        co_return false;
    }
}

} // namespace

QuorAdminUnlock::QuorAdminUnlock(AuthenticatorFactory makeContext, QObject* parent)
    : QObject(parent)
    , m_makeContext(std::move(makeContext))
{
}

void QuorAdminUnlock::setErrorMessage(const QString& message)
{
    if (m_errorMessage == message)
        return;
    m_errorMessage = message;
    emit stateChanged();
}

QCoro::Task<> QuorAdminUnlock::unlock(Authorization authorized)
{
    if (!m_active || m_authenticating || m_unlocked)
        co_return;
    const QUuid attempt = QUuid::createUuid();
    m_attempt = attempt;
    m_authenticating = true;
    m_errorMessage.clear();
    emit stateChanged();

    const QPointer<QuorAdminUnlock> self(this);
    // To be checked after each await before using members: the object may be gone or the attempt
    // replaced.
    const auto current = [&self, attempt] { return self && self->m_attempt == attempt; };

    const bool allowed = co_await ask(authorized);
    if (!current())
        co_return;
    if (!allowed) {
        lock();
        co_return;
    }

    // The local pointer keeps the authenticator alive while `lock` invalidates and releases the
    // member.
    const std::shared_ptr<platform::OwnerAuthenticating> context = m_makeContext();
    m_context = context;
    bool recognised = false;
    // Stays empty without an exception; false after a cancellation, which shows no message.
    std::optional<bool> showFailure;
    try {
        recognised = co_await context->authenticate();
    } catch (const platform::OwnerAuthenticationError& error) {
        showFailure = error.errorCase() != platform::OwnerAuthenticationError::Case::cancelled;
    } catch (...) {
        showFailure = true;
    }
    if (!current())
        co_return;
    if (showFailure || !recognised) {
        // Must precede the message, because `lock` clears it.
        lock();
        if (showFailure.value_or(false))
            setErrorMessage(QString::fromUtf8(failureText));
        co_return;
    }

    // A revocation during the owner check is honoured.
    const bool stillAllowed = co_await ask(authorized);
    if (!current())
        co_return;
    if (!stillAllowed) {
        lock();
        co_return;
    }
    context->invalidate();
    m_context.reset();
    m_authenticated = true;
    m_authenticating = false;
    // The scene may have become inactive during authentication; `sceneChanged` then unlocks on its
    // return.
    m_unlocked = m_active;
    emit stateChanged();
}

void QuorAdminUnlock::lock()
{
    m_attempt.reset();
    m_authenticated = false;
    m_unlocked = false;
    m_authenticating = false;
    if (m_context) {
        m_context->invalidate();
        m_context.reset();
    }
    m_errorMessage.clear();
    emit stateChanged();
}

void QuorAdminUnlock::sceneChanged(bool active, bool background)
{
    m_active = active;
    // Inactivity alone does not end an attempt in progress; going to the background does.
    if (background || (!active && !m_authenticating)) {
        lock();
        return;
    }
    const bool shown = active && m_authenticated;
    if (shown == m_unlocked)
        return;
    m_unlocked = shown;
    emit stateChanged();
}

} // namespace quorhost
