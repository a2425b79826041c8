/*
 * Runs keychain calls strictly one after another by chaining futures. Each operation creates a
 * Turn, which swaps its own future into lastOperation_ and waits for the one it replaced. The
 * tasks use the storage's members after that wait, so the storage must outlive them.
 */
#include "PrylServices/ServiceCredentialStorage.hpp"

#include <QCoro/QCoroFuture>
#include <QPromise>

namespace prylservices {

// This storage's place in line: waits for the operation before it and lets the next one go when it ends,
// however it ends.
class KeychainServiceCredentialStorage::Turn {
public:
    explicit Turn(QFuture<void>& last)
        : promise_(std::make_shared<QPromise<void>>())
    {
        promise_->start();
        // If A is last and B arrives, B waits for A's future and leaves its own for C.
        previous_ = std::exchange(last, promise_->future());
    }
    // Runs on a thrown error too, so a failed call does not block those behind it.
    ~Turn() { promise_->finish(); }
    Turn(const Turn&) = delete;
    Turn& operator=(const Turn&) = delete;

    QFuture<void> previous() const { return previous_; }

private:
    std::shared_ptr<QPromise<void>> promise_;
    QFuture<void> previous_;
};

KeychainServiceCredentialStorage::KeychainServiceCredentialStorage(
    std::string service, std::string account, std::shared_ptr<platform::Keychain> keychain)
    : service_(std::move(service))
    , account_(std::move(account))
    , keychain_(std::move(keychain))
    , lastOperation_(QtFuture::makeReadyFuture())
{
}

QCoro::Task<std::optional<std::vector<std::uint8_t>>> KeychainServiceCredentialStorage::load()
{
    Turn turn(lastOperation_);
    co_await turn.previous();
    try {
        co_return co_await keychain_->read(service_, account_);
    } catch (const platform::KeychainError& error) {
        throw ServiceCredentialStorageError(error);
    }
}

// The bytes are taken by value, so they stay in the coroutine while it waits for its turn.
QCoro::Task<> KeychainServiceCredentialStorage::store(std::vector<std::uint8_t> data)
{
    Turn turn(lastOperation_);
    co_await turn.previous();
    try {
        co_await keychain_->write(service_, account_, std::move(data));
    } catch (const platform::KeychainError& error) {
        throw ServiceCredentialStorageError(error);
    }
}

QCoro::Task<> KeychainServiceCredentialStorage::remove()
{
    Turn turn(lastOperation_);
    co_await turn.previous();
    try {
        co_await keychain_->remove(service_, account_);
    } catch (const platform::KeychainError& error) {
        throw ServiceCredentialStorageError(error);
    }
}

} // namespace prylservices
