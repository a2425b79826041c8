#include "PrylRuntime/library/PatchFormats.hpp"
#include "PrylRuntime/tests/PatchBuilders.hpp"

#include "bench/verdict/BenchmarkVerdict.hpp"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <random>
#include <string>

// Applying a UPS and a BPS patch that rewrite a 16 MiB image, against the cost of only checksumming the
// input and the output image with zlib's CRC-32: the appliers should cost at most twice that, the medians
// of three interleaved rounds.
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

std::vector<benchverdict::Limit> limits()
{
    std::vector<benchverdict::Limit> limits;
    for (const std::string name : { "applyUPS", "applyBPS" }) {
        limits.push_back({ name + " / CRC-32 of input and output",
            [name](const benchverdict::Figures& figures) {
                return benchverdict::ratio(figures.seconds(name), figures.seconds("checksumInputAndOutput"));
            },
            benchverdict::Bound::atMost, 2.0 });
    }
    return limits;
}

} // namespace

int main(int argc, char** argv)
{
    images();
    return benchverdict::run(argc, argv, limits(), { .rounds = 3 });
}
