#pragma once

#include "Platform/SerialWorker.hpp"
#include "PrylReading/ReadingInterfaces.hpp"

#include <memory>

namespace prylreading {

// Read-aloud's text recognition: for each game picture that changed since the caller's sample, finds the
// menu cursor, enlarges the picture with the cursor painted out, recognises its text with the platform's
// recogniser and tells fixed text from the selected option. The work runs on a thread of its own, one
// picture at a time; awaiting callers resume on their own thread.
class VisionReadingEngine final : public ReadingOCREngine {
public:
    VisionReadingEngine();
    ~VisionReadingEngine() override;

    // Throws platform::TextRecognitionError when the recogniser cannot start.
    QCoro::Task<OCRImageResult> analyze(
        ReadingImage image, std::optional<std::vector<std::uint8_t>> previousSample) override;

private:
    struct Recognition;

    std::shared_ptr<Recognition> m_recognition;
    // Last, so that it finishes its jobs while what they use still exists.
    platform::SerialWorker m_worker;
};

} // namespace prylreading
