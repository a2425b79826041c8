#include "PrylCore/FrameSnapshot.hpp"
#include "PrylFeatures/text/GameReadingSession.hpp"
#include "PrylFeatures/text/GameTextReader.hpp"

#include "bench/verdict/BenchmarkVerdict.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>

// The construction of a game text reader for a FireRed-like cartridge image: the header, the species and
// type names its fit check reads, a text every 2 KiB and random bytes between, 16 MiB and 32 MiB. The
// construction indexes every text of the image at once, so it must not run on the thread that draws.
// Then the reading of one frame by the cartridge's reading session, against its floor, the capture of the
// frame's memory; each counts as its share of a frame at 60 frames a second.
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

void putWord(Bytes& region, std::uint32_t offset, std::uint32_t value)
{
    for (std::uint32_t byte = 0; byte < 4; ++byte)
        region[offset + byte] = std::uint8_t(value >> (8 * byte));
}

// EWRAM and IWRAM of FireRed printing the second page of a message, with the party menu open on a
// Pokémon, a map section entered and a party of six.
std::pair<Bytes, Bytes> readingMemory()
{
    Bytes ewram(0x40000);
    Bytes iwram(0x8000);
    const auto& layout = GameTextReader::layouts().at("BPRE");
    const auto& menus = GameTextReader::menuLayouts().at("BPRE");
    auto message = GameTextReader::encode("OAK: Hello there! Welcome to the world of POKéMON!").value();
    message.push_back(0xFB);
    const auto second = GameTextReader::encode("My name is OAK! People call me the POKéMON PROF!").value();
    message.insert(message.end(), second.begin(), second.end());
    message.push_back(0xFF);
    std::ranges::copy(message, ewram.begin() + (layout.stringVar4 & 0xFFFFFF));
    putWord(ewram, *layout.textPrinters & 0xFFFFFF, layout.stringVar4 + std::uint32_t(message.size()) - 4);
    ewram[(*layout.textPrinters & 0xFFFFFF) + 27] = 1;
    std::fill_n(ewram.begin() + (*layout.windows & 0xFFFFFF), 32 * 12, 0xFF);
    ewram[*layout.windows & 0xFFFFFF] = 0;
    ewram[(*layout.mapHeader & 0xFFFFFF) + 20] = 88 + 13;
    putWord(iwram, menus.gMain + 4 - 0x03000000, menus.cbParty | 1);
    putWord(iwram, menus.saveBlock2Pointer - 0x03000000, 0x02024000);
    const auto name = GameTextReader::encode("RED").value();
    std::ranges::copy(name, ewram.begin() + 0x24000);
    for (std::uint32_t slot = 0; slot < 6; ++slot) {
        const auto record = (menus.playerParty & 0xFFFFFF) + 100 * slot;
        const auto nickname = GameTextReader::encode("PIKACHU").value();
        std::ranges::copy(nickname, ewram.begin() + record + 8);
        ewram[record + 8 + nickname.size()] = 0xFF;
        ewram[record + 84] = 12;
    }
    ewram[(menus.partyMenu & 0xFFFFFF) + 9] = 2;
    return { std::move(ewram), std::move(iwram) };
}

constexpr double frameSeconds = 1.0 / 60.0;

void shareOfAFrame(benchmark::State& state)
{
    state.counters["frame share"] = benchmark::Counter(
        frameSeconds, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void frameMemoryCapture(benchmark::State& state)
{
    const auto [ewram, iwram] = readingMemory();
    for (auto _ : state) {
        prylcore::MemorySnapshot memory(ewram, iwram, nullptr, {});
        benchmark::DoNotOptimize(memory);
    }
    shareOfAFrame(state);
}
BENCHMARK(frameMemoryCapture)->Unit(benchmark::kMicrosecond)->UseRealTime();

void frameReading(benchmark::State& state)
{
    const auto session
        = prylfeatures::GameReadingSession::build(cartridgeLikeImage(16 << 20), "Cartridge", {});
    if (!session) {
        state.SkipWithError("the image was refused");
        return;
    }
    const auto [ewram, iwram] = readingMemory();
    const prylcore::MemorySnapshot memory(ewram, iwram, nullptr, {});
    const std::vector<std::uint8_t> picture(prylcore::FrameSnapshot::byteCount);
    std::uint64_t sequence = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const prylcore::FrameSnapshot frame(
            0, ++sequence, 0, picture, memory, std::nullopt, std::nullopt, std::nullopt);
        state.ResumeTiming();
        const auto observation = session->observe(frame, true, true);
        if (!observation || !observation->page || !observation->menu) {
            state.SkipWithError("the frame did not read as a page printing over a menu");
            return;
        }
        benchmark::DoNotOptimize(observation);
    }
    shareOfAFrame(state);
}
BENCHMARK(frameReading)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

// No figure of its own to keep: only its errors count.
int main(int argc, char** argv)
{
    return benchverdict::run(argc, argv);
}
