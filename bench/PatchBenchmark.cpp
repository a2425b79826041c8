#include "PrylRuntime/library/PatchFormats.hpp"
#include "PrylRuntime/tests/PatchBuilders.hpp"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>

// Applying a UPS and a BPS patch that rewrite a 16 MiB image, against the cost of only checksumming the
// input and the output image with zlib's CRC-32: the appliers should cost at most three times that.
namespace {

using Bytes = std::vector<std::uint8_t>;

struct Images {
    Bytes source;
    Bytes target;
    Bytes ups;
    Bytes bps;

    Images()
        : source(16 * 1024 * 1024)
    {
        std::mt19937 generator(1);
        for (auto& byte : source)
            byte = static_cast<std::uint8_t>(generator());
        // Every other run of four bytes changes: many hunks and actions, the whole image rewritten.
        target = source;
        for (std::size_t i = 0; i < target.size(); ++i) {
            if (i % 8 < 4)
                target[i] ^= 0x5A;
        }
        ups = patchbuilders::upsPatch(source, target);
        bps = patchbuilders::bpsPatch(source, target);
    }
};

const Images& images()
{
    static const Images shared;
    return shared;
}

void applyUPS(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(prylruntime::PatchFormats::applyUPS(images().source, images().ups));
}

void applyBPS(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(prylruntime::PatchFormats::applyBPS(images().source, images().bps));
}

void checksumInputAndOutput(benchmark::State& state)
{
    for (auto _ : state) {
        benchmark::DoNotOptimize(crc32_z(0, images().source.data(), images().source.size()));
        benchmark::DoNotOptimize(crc32_z(0, images().target.data(), images().target.size()));
    }
}

BENCHMARK(applyUPS)->Unit(benchmark::kMillisecond);
BENCHMARK(applyBPS)->Unit(benchmark::kMillisecond);
BENCHMARK(checksumInputAndOutput)->Unit(benchmark::kMillisecond);

// Keeps each benchmark's time per iteration while printing as usual.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            times[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    images();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double baseline = reporter.times["checksumInputAndOutput"];
    bool withinLimit = true;
    for (const char* name : { "applyUPS", "applyBPS" }) {
        if (!reporter.times.contains(name) || baseline <= 0)
            continue;
        const double ratio = reporter.times[name] / baseline;
        std::printf("%s / CRC-32 of input and output: %.2f (limit 3)\n", name, ratio);
        withinLimit = withinLimit && ratio <= 3.0;
    }
    benchmark::Shutdown();
    return withinLimit ? 0 : 1;
}
