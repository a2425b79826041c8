#pragma once

#include <cstddef>
#include <exception>
#include <string>

namespace prylspeech {

// Why a remote fetch gave no clip. Compares by case and payload.
class SpeechFailure : public std::exception {
public:
    enum class Case {
        transport, // any other failure of the transport, with its message
        inputTooLong, // more than 1,000 characters, or empty; with the character count
        noConnection,
        stalled,
        tooSlow,
        notAudio,
        relayUnavailable,
        relayBusy,
        cancelled,
    };

    // A case without payload; throws std::invalid_argument for `transport` and `inputTooLong`.
    explicit SpeechFailure(Case failureCase);
    static SpeechFailure transport(std::string message);
    static SpeechFailure inputTooLong(std::size_t characterCount);

    Case failureCase() const { return m_case; }
    const std::string& message() const { return m_message; }
    std::size_t characterCount() const { return m_characterCount; }

    const char* what() const noexcept override { return m_text.c_str(); }
    bool operator==(const SpeechFailure& other) const
    {
        return m_case == other.m_case && m_message == other.m_message
            && m_characterCount == other.m_characterCount;
    }

private:
    SpeechFailure(Case failureCase, std::string message, std::size_t characterCount);

    Case m_case;
    std::string m_message;
    std::size_t m_characterCount = 0;
    std::string m_text;
};

} // namespace prylspeech
