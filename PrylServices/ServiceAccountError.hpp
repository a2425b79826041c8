/*
 * Carries one error case as an exception, with the text looked up from the case when asked for.
 */
#pragma once

#include <exception>
#include <string>

namespace prylservices {

// Failures of the account's profile and credential records.
class ServiceAccountError : public std::exception {
public:
    enum class Case { invalidProfile, invalidCredential, busy, storageUnavailable };
    static constexpr Case invalidProfile = Case::invalidProfile;
    static constexpr Case invalidCredential = Case::invalidCredential;
    static constexpr Case busy = Case::busy;
    static constexpr Case storageUnavailable = Case::storageUnavailable;

    // Implicit, so a bare case converts to an error.
    ServiceAccountError(Case errorCase)
        : case_(errorCase)
    {
    }

    Case errorCase() const { return case_; }
    // The texts are string literals, so the pointer stays valid after the exception is gone.
    const char* what() const noexcept override { return message(case_); }
    bool operator==(const ServiceAccountError& other) const { return case_ == other.case_; }

    static const char* message(Case errorCase);

private:
    Case case_;
};

} // namespace prylservices
