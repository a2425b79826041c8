#include "PrylRuntime/library/PatchFormats.hpp"
#include "PrylRuntime/tests/PatchBuilders.hpp"

#include "bench/verdict/BenchmarkVerdict.hpp"
#include "bench/verdict/PairedTimes.hpp"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <random>
#include <string>

// Applying a UPS and a BPS patch that rewrite a 16 MiB image, against the cost of only checksumming the
// input and the output image with zlib's CRC-32, each applied in alternation with the checksums: the
// appliers should cost at most twice that.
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

double checksumInputAndOutput()
{
    return benchverdict::secondsOf([] {
        benchmark::DoNotOptimize(crc32_z(0, images().source.data(), images().source.size()));
        benchmark::DoNotOptimize(crc32_z(0, images().target.data(), images().target.size()));
    });
}

// Each applier in alternation with the checksums: the median of the pairs' ratios of their times.
template <auto apply, auto Images::*patch> void againstChecksums(benchmark::State& state)
{
    constexpr int pairs = 15;
    const auto applied = [] {
        return benchverdict::secondsOf(
            [] { benchmark::DoNotOptimize(apply(images().source, images().*patch)); });
    };
    for (auto _ : state)
        benchverdict::countPairs(
            state, "ratio", benchverdict::timeInPairs(pairs, applied, checksumInputAndOutput));
}

void applyUPS(benchmark::State& state)
{
    againstChecksums<&prylruntime::PatchFormats::applyUPS, &Images::ups>(state);
}

void applyBPS(benchmark::State& state)
{
    againstChecksums<&prylruntime::PatchFormats::applyBPS, &Images::bps>(state);
}

BENCHMARK(applyUPS)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(applyBPS)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    images();
    std::vector<benchverdict::Limit> limits;
    for (const std::string name : { "applyUPS", "applyBPS" })
        limits.push_back(
            benchverdict::counterLimit(name + " / CRC-32 of input and output, median of the pairs", name,
                "ratio", benchverdict::Bound::atMost, 2.0));
    return benchverdict::run(argc, argv, limits);
}
