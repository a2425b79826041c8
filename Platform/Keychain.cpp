/*
 * Stores secrets through QtKeychain jobs wrapped as coroutines, with an in-memory map as the
 * fallback. Each SystemKeychain operation builds a job, awaits it and sorts its result into
 * success, a thrown KeychainError, or no store being available. The last case sets m_sessionOnly
 * and passes the same request on to the in-memory keychain, where later operations then go
 * directly without trying a job.
 */
#include "Platform/Keychain.hpp"

#include <qt6keychain/keychain.h>

#include <QCoro/QCoroFuture>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFuture>
#include <QPromise>

#include <algorithm>
#include <memory>

namespace platform {

namespace {

using JobPointer = std::unique_ptr<QKeychain::Job, void (*)(QKeychain::Job*)>;

// Deletion is left to the event loop, so a job is not destroyed while it may still be emitting its
// finished signal further up the call stack.
void deleteJobLater(QKeychain::Job* job)
{
    job->deleteLater();
}

// A job that never falls back to a plain file and is released by us, after its result has been read.
template <typename JobType> JobPointer makeJob(const std::string& service, const std::string& account)
{
    auto* job = new JobType(QString::fromStdString(service));
    // Without this the job would schedule its own deletion after finishing, and the JobPointer
    // would then refer to a job it no longer owns alone.
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    job->setKey(QString::fromStdString(account));
    return JobPointer(job, deleteJobLater);
}

// Starts the job and resumes once it has finished.
QCoro::Task<> run(QKeychain::Job& job)
{
    // The connected lambda shares ownership of the promise, so it exists until the signal arrives.
    // The connection is made before the job starts so that the signal cannot be missed. The caller
    // must keep the job alive until this coroutine has finished.
    auto promise = std::make_shared<QPromise<void>>();
    auto future = promise->future();
    promise->start();
    QObject::connect(
        &job, &QKeychain::Job::finished, &job, [promise](QKeychain::Job*) { promise->finish(); });
    job.start();
    co_await future;
}

// Keeps QtKeychain's number as the code and reduces the error to the three cases that have a
// message. Every error not named here, OtherError included, becomes failed.
KeychainError errorOf(QKeychain::Error error)
{
    switch (error) {
    case QKeychain::NoBackendAvailable:
    case QKeychain::NotImplemented:
        return KeychainError(KeychainError::Case::unavailable, error);
    case QKeychain::AccessDenied:
    case QKeychain::AccessDeniedByUser:
        return KeychainError(KeychainError::Case::accessDenied, error);
    default:
        return KeychainError(KeychainError::Case::failed, error);
    }
}

// Whether a secret store answers on the session bus, now or when it is started on demand. QtKeychain
// reports a missing bus or store only as an unknown error.
bool secretStoreReachable()
{
    auto bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return false;
    const QStringList stores { QStringLiteral("org.freedesktop.secrets"), QStringLiteral("org.kde.kwalletd5"),
        QStringLiteral("org.kde.kwalletd6") };
    // A store that is not running yet but can be started by D-Bus counts as reachable, so a
    // desktop that launches its store on first use is not taken for one without any.
    auto activatable = bus.interface()->activatableServiceNames().value();
    return std::any_of(stores.begin(), stores.end(), [&](const QString& name) {
        return bus.interface()->isServiceRegistered(name).value() || activatable.contains(name);
    });
}

// Decides between falling back to memory and throwing. A refusal is never unavailable: a locked or
// denied keychain must surface as an error, not silently turn into session-only storage.
bool isUnavailable(QKeychain::Error error)
{
    if (errorOf(error).errorCase() == KeychainError::Case::unavailable)
        return true;
    // The bus is asked only for the ambiguous OtherError. With a reachable store, that error is a
    // real failure and is thrown.
    return error == QKeychain::OtherError && !secretStoreReachable();
}

} // namespace

KeychainError::KeychainError(Case errorCase, int code)
    : m_case(errorCase)
    , m_code(code)
{
}

const char* KeychainError::message(Case errorCase)
{
    switch (errorCase) {
    case Case::unavailable:
        return "No keychain is available; start the desktop's secret service (such as GNOME Keyring or "
               "KWallet) to keep the connection between sessions.";
    case Case::accessDenied:
        return "The keychain refused access; unlock it and allow Tellurim to use it.";
    case Case::failed:
        return "The keychain failed; check that the desktop's secret service is running and try again.";
    }
    // Reached only by a value outside the enumeration, since every named case returns above.
    return "The keychain failed.";
}

QCoro::Task<std::optional<std::vector<std::uint8_t>>> InMemoryKeychain::read(
    std::string service, std::string account)
{
    auto found = m_items.find({ service, account });
    std::optional<std::vector<std::uint8_t>> copy;
    if (found != m_items.end())
        copy = found->second;
    // A copy: QCoro's co_return moves from what it is given.
    co_return copy;
}

QCoro::Task<> InMemoryKeychain::write(
    std::string service, std::string account, std::vector<std::uint8_t> bytes)
{
    // Indexing creates a missing entry and the assignment replaces the bytes of an existing one,
    // so one statement covers both.
    m_items[{ std::move(service), std::move(account) }] = std::move(bytes);
    co_return;
}

QCoro::Task<> InMemoryKeychain::remove(std::string service, std::string account)
{
    m_items.erase({ service, account });
    co_return;
}

QCoro::Task<std::optional<std::vector<std::uint8_t>>> SystemKeychain::read(
    std::string service, std::string account)
{
    if (!m_sessionOnly) {
        auto job = makeJob<QKeychain::ReadPasswordJob>(service, account);
        co_await run(*job);
        auto error = job->error();
        if (error == QKeychain::NoError) {
            // makeJob returns the base type, so the cast restores the type created above. An item
            // that exists with no bytes gives an empty vector, distinct from the nullopt of a
            // missing item.
            auto data = static_cast<QKeychain::ReadPasswordJob&>(*job).binaryData();
            co_return std::vector<std::uint8_t>(data.begin(), data.end());
        }
        if (error == QKeychain::EntryNotFound)
            co_return std::nullopt;
        if (!isUnavailable(error))
            throw errorOf(error);
        // Nothing resets this flag, so the switch lasts as long as the object, and sessionOnly()
        // reports it from here on.
        m_sessionOnly = true;
    }
    co_return co_await m_session.read(std::move(service), std::move(account));
}

QCoro::Task<> SystemKeychain::write(std::string service, std::string account, std::vector<std::uint8_t> bytes)
{
    if (!m_sessionOnly) {
        auto job = makeJob<QKeychain::WritePasswordJob>(service, account);
        // QByteArray copies the bytes, which leaves `bytes` intact for the in-memory write below
        // if the job finds no store.
        static_cast<QKeychain::WritePasswordJob&>(*job).setBinaryData(
            QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())));
        co_await run(*job);
        auto error = job->error();
        if (error == QKeychain::NoError)
            co_return;
        if (!isUnavailable(error))
            throw errorOf(error);
        m_sessionOnly = true;
    }
    co_await m_session.write(std::move(service), std::move(account), std::move(bytes));
}

QCoro::Task<> SystemKeychain::remove(std::string service, std::string account)
{
    if (!m_sessionOnly) {
        auto job = makeJob<QKeychain::DeletePasswordJob>(service, account);
        co_await run(*job);
        auto error = job->error();
        // A missing entry already is the state the caller asked for, so it counts as success.
        if (error == QKeychain::NoError || error == QKeychain::EntryNotFound)
            co_return;
        if (!isUnavailable(error))
            throw errorOf(error);
        m_sessionOnly = true;
    }
    co_await m_session.remove(std::move(service), std::move(account));
}

} // namespace platform
