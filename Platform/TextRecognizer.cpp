#include "Platform/TextRecognizer.hpp"

#include <QtCore/QTemporaryFile>

#include <omp.h>

#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

namespace platform {
namespace {

// What Tesseract estimates for the game's letters enlarged four times.
constexpr int sourceResolution = 460;

} // namespace

const char* TextRecognitionError::what() const noexcept
{
    return "Screen text recognition could not load its English model: install tesseract-ocr-eng.";
}

TextRecognizer::TextRecognizer(const std::vector<std::string>& words)
    : m_api(std::make_unique<tesseract::TessBaseAPI>())
{
    // Tesseract's parallel loops spin on every core they take: on a busy desktop one picture then takes
    // seconds instead of a tenth of one. One thread keeps it cheap; nothing else here uses OpenMP.
    omp_set_max_active_levels(0);
    // Tesseract reads extra words only from a file, and only while it starts.
    QTemporaryFile wordFile;
    if (!wordFile.open())
        throw TextRecognitionError(TextRecognitionError::Case::modelUnavailable);
    for (const auto& word : words)
        wordFile.write((word + "\n").c_str());
    wordFile.flush();
    const auto wordPath = wordFile.fileName().toStdString();
    std::vector<std::string> names { "user_words_file" };
    std::vector<std::string> values { wordPath };
    if (m_api->Init(nullptr, "eng", tesseract::OEM_LSTM_ONLY, nullptr, 0, &names, &values, false) != 0)
        throw TextRecognitionError(TextRecognitionError::Case::modelUnavailable);
    // Game screens hold a few lines scattered over the picture, not a page of text.
    m_api->SetPageSegMode(tesseract::PSM_SPARSE_TEXT);
}

TextRecognizer::~TextRecognizer()
{
    m_api->End();
}

std::vector<RecognizedLine> TextRecognizer::recognize(const std::uint8_t* rgbx, int width, int height)
{
    m_api->SetImage(rgbx, width, height, 4, width * 4);
    // Pictures carry no resolution; said once, Tesseract neither estimates one nor reports that it did.
    m_api->SetSourceResolution(sourceResolution);
    std::vector<RecognizedLine> lines;
    if (m_api->Recognize(nullptr) != 0)
        return lines;
    std::unique_ptr<tesseract::ResultIterator> iterator(m_api->GetIterator());
    if (!iterator)
        return lines;
    constexpr auto level = tesseract::RIL_TEXTLINE;
    do {
        const std::unique_ptr<char[]> text(iterator->GetUTF8Text(level));
        int left = 0, top = 0, right = 0, bottom = 0;
        if (!text || !iterator->BoundingBox(level, &left, &top, &right, &bottom))
            continue;
        lines.push_back(RecognizedLine {
            text.get(), iterator->Confidence(level) / 100.0f, left, top, right - left, bottom - top });
    } while (iterator->Next(level));
    m_api->Clear();
    return lines;
}

} // namespace platform
