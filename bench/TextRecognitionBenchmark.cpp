#include "Platform/TextRecognizer.hpp"
#include "PrylReading/ReadingImagePreparation.hpp"
#include "PrylReading/ReadingOCRPolicy.hpp"
#include "PrylReading/VisionReadingEngine.hpp"
#include "PrylReading/tests/DrawnScreen.hpp"
#include "tests/support/RunTask.hpp"

#include "bench/verdict/BenchmarkVerdict.hpp"

#include <benchmark/benchmark.h>

// One recognition of a handheld picture by read-aloud's engine (change test, cursor search, enlarging,
// recognition, line policy), against its floor: Tesseract alone on the picture as the engine prepares it.
// Read-aloud offers a picture at most every 0.15 seconds, so one recognition must stay well below that.
namespace {

using namespace prylreading;

void engineRecognition(benchmark::State& state)
{
    VisionReadingEngine engine;
    const auto image = drawn::menuScreen();
    // The first picture loads the model.
    testsupport::runTask(engine.analyze(image, std::nullopt));
    for (auto _ : state)
        benchmark::DoNotOptimize(testsupport::runTask(engine.analyze(image, std::nullopt)));
}
BENCHMARK(engineRecognition)->Unit(benchmark::kMillisecond)->UseRealTime();

void tesseractAlone(benchmark::State& state)
{
    const auto image = drawn::menuScreen();
    const auto prepared = ReadingImagePreparation::upscaled(
        image, ReadingOCRPolicy::findCursor(ReadingImagePreparation::luminance(image)));
    platform::TextRecognizer recognizer(
        std::vector<std::string>(ReadingOCRPolicy::vocabulary.begin(), ReadingOCRPolicy::vocabulary.end()));
    for (auto _ : state)
        benchmark::DoNotOptimize(
            recognizer.recognize(prepared->rgbx().data(), prepared->width(), prepared->height()));
}
BENCHMARK(tesseractAlone)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

std::vector<benchverdict::Limit> benchverdict::programLimits()
{
    return { { "seconds of one recognition",
        [](const Figures& figures) { return figures.seconds("engineRecognition"); }, Bound::atMost, 0.15 } };
}
