#pragma once

#include <QCoro/QCoroTask>

#include <cstdint>
#include <exception>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// The desktop keychain: secret items named by a service and an account, each holding opaque bytes.
// Main thread only; every operation is a coroutine that resumes there.
namespace platform {

// A keychain call that failed, with the backend's error code (QtKeychain's error numbers).
class KeychainError : public std::exception {
public:
    enum class Case { unavailable, accessDenied, failed };

    KeychainError(Case errorCase, int code);

    Case errorCase() const { return m_case; }
    int code() const { return m_code; }
    const char* what() const noexcept override { return message(m_case); }
    bool operator==(const KeychainError& other) const
    {
        return m_case == other.m_case && m_code == other.m_code;
    }

    static const char* message(Case errorCase);

private:
    Case m_case;
    int m_code;
};

class Keychain {
public:
    virtual ~Keychain() = default;

    // The stored bytes, or nothing when the item does not exist. Throws KeychainError.
    virtual QCoro::Task<std::optional<std::vector<std::uint8_t>>> read(
        std::string service, std::string account)
        = 0;
    // Creates the item or replaces its bytes. Throws KeychainError.
    virtual QCoro::Task<> write(std::string service, std::string account, std::vector<std::uint8_t> bytes)
        = 0;
    // Deletes the item; a missing item is not an error. Throws KeychainError.
    virtual QCoro::Task<> remove(std::string service, std::string account) = 0;
    // True once the keychain found no secret store and keeps its items only until the app quits.
    virtual bool sessionOnly() const = 0;
};

// Items in memory, gone when the object is. The session-only fallback, and the keychain of tests.
class InMemoryKeychain final : public Keychain {
public:
    QCoro::Task<std::optional<std::vector<std::uint8_t>>> read(
        std::string service, std::string account) override;
    QCoro::Task<> write(std::string service, std::string account, std::vector<std::uint8_t> bytes) override;
    QCoro::Task<> remove(std::string service, std::string account) override;
    bool sessionOnly() const override { return true; }

private:
    std::map<std::pair<std::string, std::string>, std::vector<std::uint8_t>> m_items;
};

// The user's Secret Service (or KWallet) through QtKeychain, never its plain-file fallback. When no secret
// store answers, items live in memory for this session and sessionOnly() tells the caller to say so.
class SystemKeychain final : public Keychain {
public:
    QCoro::Task<std::optional<std::vector<std::uint8_t>>> read(
        std::string service, std::string account) override;
    QCoro::Task<> write(std::string service, std::string account, std::vector<std::uint8_t> bytes) override;
    QCoro::Task<> remove(std::string service, std::string account) override;
    bool sessionOnly() const override { return m_sessionOnly; }

private:
    InMemoryKeychain m_session;
    bool m_sessionOnly = false;
};

} // namespace platform
