#pragma once

#include "Platform/Keychain.hpp"

#include <QCoro/QCoroTask>
#include <QFuture>

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace prylservices {

// A keychain call that failed; `status` is the keychain's own error code, and the text what the keychain
// said of it, when it said something.
class ServiceCredentialStorageError : public std::exception {
public:
    enum class Case { keychain };

    explicit ServiceCredentialStorageError(int status)
        : status_(status)
    {
    }
    explicit ServiceCredentialStorageError(const platform::KeychainError& failure)
        : status_(failure.code())
        , said_(failure.what())
    {
    }

    Case errorCase() const { return Case::keychain; }
    int status() const { return status_; }
    const char* what() const noexcept override
    {
        return said_.empty()
            ? "The credential could not be read or written in the keychain; check that it is unlocked."
            : said_.c_str();
    }
    bool operator==(const ServiceCredentialStorageError& other) const { return status_ == other.status_; }

private:
    int status_;
    std::string said_;
};

// One credential record kept between launches, as opaque bytes. Main thread only.
class ServiceCredentialStorage {
public:
    virtual ~ServiceCredentialStorage() = default;

    // The stored bytes, or nothing when no record exists. Throws ServiceCredentialStorageError.
    virtual QCoro::Task<std::optional<std::vector<std::uint8_t>>> load() = 0;
    // Replaces any earlier record. Throws ServiceCredentialStorageError.
    virtual QCoro::Task<> store(std::vector<std::uint8_t> data) = 0;
    // Deletes the record; a missing one is not an error. Throws ServiceCredentialStorageError.
    virtual QCoro::Task<> remove() = 0;
    // The keychain keeps records only until the app quits (no secret store answered).
    virtual bool sessionOnly() const = 0;
};

// One keychain item, named by service and account, reached one operation at a time: an operation starts
// only when the one before it on this storage has ended.
class KeychainServiceCredentialStorage final : public ServiceCredentialStorage {
public:
    KeychainServiceCredentialStorage(
        std::string service, std::string account, std::shared_ptr<platform::Keychain> keychain);

    QCoro::Task<std::optional<std::vector<std::uint8_t>>> load() override;
    QCoro::Task<> store(std::vector<std::uint8_t> data) override;
    QCoro::Task<> remove() override;
    bool sessionOnly() const override { return keychain_->sessionOnly(); }

    const std::string& service() const { return service_; }
    const std::string& account() const { return account_; }

private:
    class Turn;

    std::string service_;
    std::string account_;
    std::shared_ptr<platform::Keychain> keychain_;
    QFuture<void> lastOperation_;
};

} // namespace prylservices
