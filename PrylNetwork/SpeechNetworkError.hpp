#pragma once

#include <exception>

namespace prylnetwork {

// Refusals of the endpoint rules and the certificate reader.
class SpeechNetworkError : public std::exception {
public:
    enum class Case {
        invalidConfiguration, // an endpoint, relay or configuration was refused
        malformedCertificate, // the certificate's DER could not be read
    };

    explicit SpeechNetworkError(Case kind)
        : kind_(kind)
    {
    }

    Case kind() const { return kind_; }
    const char* what() const noexcept override;
    bool operator==(const SpeechNetworkError& other) const { return kind_ == other.kind_; }

    static const char* text(Case kind);

private:
    Case kind_;
};

} // namespace prylnetwork
