#pragma once

#include <cstdint>
#include <exception>
#include <string>

namespace prylservices::ferry {

// A failure of the region ferry, with the text the player is shown for it.
class RegionFerryError : public std::exception {
public:
    enum class Case {
        // The service refused in the player's words, carried in text().
        refused,
        // Another refusal: the reply's status() and the service's code in text() (at most 120 characters).
        server,
        invalidRequest,
        invalidResponse,
        credentialRejected,
        busy,
        // Raised by callers for their own waits.
        timedOut,
        network,
    };

    static RegionFerryError refused(std::string text) { return { Case::refused, 0, std::move(text) }; }
    static RegionFerryError server(int status, std::string code)
    {
        return { Case::server, status, std::move(code) };
    }
    explicit RegionFerryError(Case errorCase)
        : RegionFerryError(errorCase, 0, {})
    {
    }

    Case errorCase() const noexcept { return case_; }
    int status() const noexcept { return status_; }
    const std::string& text() const noexcept { return text_; }
    // What the player is told.
    std::string message() const;
    const char* what() const noexcept override;

    bool operator==(const RegionFerryError& other) const noexcept
    {
        return case_ == other.case_ && status_ == other.status_ && text_ == other.text_;
    }

private:
    RegionFerryError(Case errorCase, int status, std::string text)
        : case_(errorCase)
        , status_(status)
        , text_(std::move(text))
    {
    }

    Case case_;
    int status_;
    std::string text_;
};

} // namespace prylservices::ferry
