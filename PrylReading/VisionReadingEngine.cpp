/*
 * Recognises text on a worker while the calling coroutine is suspended. A picture is reduced to
 * luminance and compared with the previous sample, and only a changed one is enlarged, recognised
 * and turned into a reading. The recogniser's state has no lock, so whatever touches the
 * recogniser has to run on the worker, the timer's idle check included. Jobs hold that state
 * through a shared pointer.
 */
#include "PrylReading/VisionReadingEngine.hpp"

#include "Platform/TextRecognizer.hpp"
#include "PrylReading/ReadingImagePreparation.hpp"
#include "PrylReading/ReadingOCRPolicy.hpp"

#include <algorithm>

namespace prylreading {
namespace {

// Below this share of changed samples the picture counts as unchanged.
constexpr double changedEnough = 0.002;

} // namespace

// The recogniser, loaded by the first picture that needs it and dropped once idle; used on the worker only.
struct VisionReadingEngine::Recognition {
    using Clock = std::chrono::steady_clock;

    std::chrono::milliseconds idleRelease;
    std::unique_ptr<platform::TextRecognizer> recognizer;
    Clock::time_point lastUse;

    platform::TextRecognizer& loaded()
    {
        // Stamped on every use, not just on loading, so steady use keeps the recogniser from being
        // dropped.
        lastUse = Clock::now();
        if (!recognizer)
            recognizer = std::make_unique<platform::TextRecognizer>(std::vector<std::string>(
                ReadingOCRPolicy::vocabulary.begin(), ReadingOCRPolicy::vocabulary.end()));
        return *recognizer;
    }

    // Dropping it loses only loading time: the next call to `loaded` builds it anew.
    void releaseIfIdle()
    {
        if (recognizer && Clock::now() - lastUse >= idleRelease)
            recognizer.reset();
    }

    std::vector<RecognizedTextCandidate> candidates(const ReadingImage& image)
    {
        const double width = image.width();
        const double height = image.height();
        std::vector<RecognizedTextCandidate> result;
        // Boxes are scaled to the range 0 to 1 and flipped to measure from the bottom. In an image
        // 200 high, a line at top 20 with height 30 gets 1 - 50/200 = 0.75.
        for (auto& line : loaded().recognize(image.rgbx().data(), image.width(), image.height()))
            result.push_back(RecognizedTextCandidate { std::move(line.text), line.confidence,
                Rect { line.left / width, 1 - (line.top + line.height) / height, line.width / width,
                    line.height / height } });
        return result;
    }

    OCRImageResult analyze(
        const ReadingImage& image, const std::optional<std::vector<std::uint8_t>>& previous)
    {
        auto luminance = ReadingImagePreparation::luminance(image);
        // Without a previous sample the picture is always recognised. Each outcome carries the new
        // sample, which the caller can pass in next time.
        if (previous && ReadingOCRPolicy::changedFraction(*previous, luminance.pixels()) < changedEnough)
            return OCRUnchanged { luminance.pixels() };
        const auto cursor = ReadingOCRPolicy::findCursor(luminance);
        const auto large = ReadingImagePreparation::upscaled(image, cursor);
        // When there is no enlarged picture the result is an empty reading, not an error.
        if (!large)
            return OCRRecognized { ScreenReading({}, {}, std::nullopt, std::nullopt), luminance.pixels() };
        // The boxes come back normalised, so the lines are in the native picture's pixels, as the cursor is.
        const auto lines = ReadingOCRPolicy::lines(candidates(*large), image.width(), image.height());
        return OCRRecognized { ReadingOCRPolicy::reading(lines, cursor), luminance.pixels() };
    }
};

// An idle time of 90 seconds is checked every 30. The floor of one millisecond matters for tiny
// values, as a zero interval would fire on each pass of the event loop.
VisionReadingEngine::VisionReadingEngine(std::chrono::milliseconds idleRelease)
    : m_recognition(std::make_shared<Recognition>(Recognition { idleRelease, nullptr, {} }))
{
    // A model is dropped at most a third of the idle time late.
    m_idleCheck.setInterval(std::max(std::chrono::milliseconds(1), idleRelease / 3));
    // The posted job captures the shared state and not the engine, so it does not depend on the
    // engine still existing when it runs.
    QObject::connect(&m_idleCheck, &QTimer::timeout,
        [this] { m_worker.post([recognition = m_recognition] { recognition->releaseIfIdle(); }); });
    m_idleCheck.start();
}

VisionReadingEngine::~VisionReadingEngine() = default;

QCoro::Task<OCRImageResult> VisionReadingEngine::analyze(
    ReadingImage image, std::optional<std::vector<std::uint8_t>> previousSample)
{
    // Picture and sample are moved into the job, so the worker reads data that no caller can
    // change meanwhile.
    co_return co_await m_worker.run(
        [recognition = m_recognition, image = std::move(image), previous = std::move(previousSample)] {
            return recognition->analyze(image, previous);
        });
}

QCoro::Task<bool> VisionReadingEngine::holdsModel()
{
    // Asked on the worker because the pointer is set and cleared there.
    co_return co_await m_worker.run(
        [recognition = m_recognition] { return recognition->recognizer != nullptr; });
}

} // namespace prylreading
