#pragma once

#include "Platform/SerialWorker.hpp"
#include "PrylReading/ReadingInterfaces.hpp"

#include <QTimer>

#include <chrono>
#include <memory>

namespace prylreading {

// Read-aloud's text recognition: for each game picture that changed since the caller's sample, finds the
// menu cursor, enlarges the picture with the cursor painted out, recognises its text with the platform's
// recogniser and tells fixed text from the selected option. The work runs on a thread of its own, one
// picture at a time; awaiting callers resume on their own thread. The recogniser's model (some 20 MiB) is
// loaded by the first picture that needs it and let go once no picture has needed it for `idleRelease`:
// most of play shows no text that memory reading does not already read.
class VisionReadingEngine final : public ReadingOCREngine {
public:
    static constexpr std::chrono::seconds defaultIdleRelease { 30 };

    // On a thread with an event loop, which looks for an idle model now and then.
    explicit VisionReadingEngine(std::chrono::milliseconds idleRelease = defaultIdleRelease);
    ~VisionReadingEngine() override;

    // Throws platform::TextRecognitionError when the recogniser cannot start.
    QCoro::Task<OCRImageResult> analyze(
        ReadingImage image, std::optional<std::vector<std::uint8_t>> previousSample) override;
    // Whether the recogniser's model is loaded now.
    QCoro::Task<bool> holdsModel();

private:
    struct Recognition;

    std::shared_ptr<Recognition> m_recognition;
    QTimer m_idleCheck;
    // Last, so that it finishes its jobs while what they use still exists.
    platform::SerialWorker m_worker;
};

} // namespace prylreading
