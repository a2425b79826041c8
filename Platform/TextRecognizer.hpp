#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <vector>

namespace tesseract {
class TessBaseAPI;
}

namespace platform {

// Why text recognition cannot run.
class TextRecognitionError : public std::exception {
public:
    enum class Case { modelUnavailable };

    explicit TextRecognitionError(Case errorCase)
        : m_case(errorCase)
    {
    }
    Case errorCase() const { return m_case; }
    const char* what() const noexcept override;
    bool operator==(const TextRecognitionError& other) const { return m_case == other.m_case; }

private:
    Case m_case;
};

// One line of text found on a picture; the box is in the picture's pixels, origin at the top left.
struct RecognizedLine {
    std::string text;
    float confidence = 0; // 0...1
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

// English text recognition with Tesseract's neural engine. Blocking; one thread at a time.
class TextRecognizer {
public:
    // `words` are expected on the pictures besides the language's own. Throws TextRecognitionError when
    // the English model cannot be loaded.
    explicit TextRecognizer(const std::vector<std::string>& words);
    ~TextRecognizer();
    TextRecognizer(const TextRecognizer&) = delete;
    TextRecognizer& operator=(const TextRecognizer&) = delete;

    // The lines on a picture of 4 bytes a pixel (red, green, blue, one ignored byte), rows from the top,
    // in the order found.
    std::vector<RecognizedLine> recognize(const std::uint8_t* rgbx, int width, int height);

private:
    std::unique_ptr<tesseract::TessBaseAPI> m_api;
};

} // namespace platform
