#include "Platform/TextRecognizer.hpp"
#include "PrylReading/ReadingImagePreparation.hpp"
#include "PrylReading/ReadingOCRPolicy.hpp"
#include "PrylReading/VisionReadingEngine.hpp"
#include "PrylReading/tests/DrawnScreen.hpp"
#include "tests/support/RunTask.hpp"

#include "bench/verdict/BenchmarkVerdict.hpp"
#include "bench/verdict/PairedTimes.hpp"

#include <benchmark/benchmark.h>

// One recognition of a handheld picture by read-aloud's engine (change test, cursor search, enlarging,
// recognition, line policy), against its floor: Tesseract alone on the picture as the engine prepares it,
// the two in alternation.
// Read-aloud offers a picture at most every 0.15 seconds, so one recognition must stay well below that.
namespace {

using namespace prylreading;

// The engine's recognitions and Tesseract's alone in alternation, one each a pair: the engine's median
// seconds, and the median of the pairs' ratios.
void EngineAgainstTesseract(benchmark::State& state)
{
    constexpr int pairs = 15;
    VisionReadingEngine engine;
    const auto image = drawn::menuScreen();
    const auto prepared = ReadingImagePreparation::upscaled(
        image, ReadingOCRPolicy::findCursor(ReadingImagePreparation::luminance(image)));
    platform::TextRecognizer recognizer(
        std::vector<std::string>(ReadingOCRPolicy::vocabulary.begin(), ReadingOCRPolicy::vocabulary.end()));
    // The first picture loads the engine's model.
    testsupport::runTask(engine.analyze(image, std::nullopt));
    const auto recognition = [&] {
        return benchverdict::secondsOf(
            [&] { benchmark::DoNotOptimize(testsupport::runTask(engine.analyze(image, std::nullopt))); });
    };
    const auto alone = [&] {
        return benchverdict::secondsOf([&] {
            benchmark::DoNotOptimize(
                recognizer.recognize(prepared->rgbx().data(), prepared->width(), prepared->height()));
        });
    };
    for (auto _ : state) {
        const auto times = benchverdict::timeInPairs(pairs, recognition, alone);
        benchverdict::countPairs(state, "ratio", times);
        state.counters["recognition_s"] = times.medianMeasured();
    }
}
BENCHMARK(EngineAgainstTesseract)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

std::vector<benchverdict::Limit> benchverdict::programLimits()
{
    return { counterLimit(
        "seconds of one recognition", "EngineAgainstTesseract", "recognition_s", Bound::atMost, 0.15) };
}
