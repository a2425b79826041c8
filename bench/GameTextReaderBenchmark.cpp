#include "PrylFeatures/text/GameTextReader.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>

// The construction of a game text reader for a FireRed-like cartridge image: the header, the species and
// type names its fit check reads, a text every 2 KiB and random bytes between, 16 MiB and 32 MiB. The
// construction indexes every text of the image at once, so it must not run on the thread that draws.
namespace {

using prylfeatures::GameTextReader;
using Bytes = std::vector<std::uint8_t>;
constexpr std::uint32_t romBase = 0x08000000;

void put(Bytes& image, std::uint32_t address, std::string_view text)
{
    auto bytes = GameTextReader::encode(text).value();
    bytes.push_back(0xFF);
    std::ranges::copy(bytes, image.begin() + (address - romBase));
}

prylcore::CartridgeImage cartridgeLikeImage(std::size_t size)
{
    Bytes image(size);
    std::mt19937 random(7);
    std::ranges::generate(image, [&] { return std::uint8_t(random()); });
    const char* texts[] { "Welcome to the world of POKéMON!", "The door is locked.",
        "Would you like to save the game?", "SOMEONES PC", "ROUTE 1", "Your POKéMON are fully healed." };
    for (std::size_t offset = 0x1000, index = 0; offset + 64 < size; offset += 0x800, ++index)
        put(image, romBase + std::uint32_t(offset), texts[index % std::size(texts)]);
    std::ranges::copy(std::string_view("BPRE"), image.begin() + 0xAC);
    image[0xBC] = 0;
    const auto& menus = GameTextReader::menuLayouts().at("BPRE");
    const char* species[] { "BULBASAUR", "IVYSAUR", "VENUSAUR" };
    for (std::uint32_t number = 1; number <= 3; ++number)
        put(image, menus.speciesNames + 11 * number, species[number - 1]);
    put(image, menus.typeNames, "NORMAL");
    return prylcore::CartridgeImage(std::move(image));
}

void readerConstruction(benchmark::State& state)
{
    const auto image = cartridgeLikeImage(std::size_t(state.range(0)) << 20);
    for (auto _ : state) {
        auto reader = GameTextReader::make(image);
        if (!reader) {
            state.SkipWithError("the image was refused");
            return;
        }
        benchmark::DoNotOptimize(reader);
    }
}
BENCHMARK(readerConstruction)->Arg(16)->Arg(32)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
