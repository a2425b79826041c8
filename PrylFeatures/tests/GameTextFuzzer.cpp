#include "PrylCore/FrameSnapshot.hpp"
#include "PrylFeatures/text/GameReadingSession.hpp"
#include "PrylFeatures/text/GameTextReader.hpp"
#include "PrylFeatures/text/RomTextIndex.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

namespace {

using Bytes = std::vector<std::uint8_t>;

// A FireRed cartridge with nothing but the names its reader checks.
prylfeatures::GameReadingSession& fireRedSession()
{
    static const auto session = [] {
        Bytes image(0x400000);
        std::ranges::copy(std::string_view("BPRE"), image.begin() + 0xAC);
        const auto& menus = prylfeatures::GameTextReader::menuLayouts().at("BPRE");
        const auto put = [&](std::uint32_t address, std::string_view text) {
            auto bytes = prylfeatures::GameTextReader::encode(text).value();
            bytes.push_back(0xFF);
            std::ranges::copy(bytes, image.begin() + (address - 0x08000000));
        };
        put(menus.speciesNames + 11, "BULBASAUR");
        put(menus.speciesNames + 22, "IVYSAUR");
        put(menus.speciesNames + 33, "VENUSAUR");
        put(menus.typeNames, "NORMAL");
        return prylfeatures::GameReadingSession::build(
            prylcore::CartridgeImage(std::move(image)), "Fuzz", {});
    }();
    return *session;
}

// `bytes` repeated over a memory region of `size` bytes.
Bytes tiled(std::span<const std::uint8_t> bytes, std::size_t size)
{
    Bytes region(size);
    for (std::size_t offset = 0; offset < size && !bytes.empty(); offset += bytes.size())
        std::copy_n(
            bytes.begin(), std::min(bytes.size(), size - offset), region.begin() + std::ptrdiff_t(offset));
    return region;
}

// The game's memory filled with the input, on the screen its first byte picks: every reader of a frame
// reads any memory without a crash.
void observeAnyMemory(std::span<const std::uint8_t> bytes)
{
    if (bytes.empty())
        return;
    const auto& menus = prylfeatures::GameTextReader::menuLayouts().at("BPRE");
    const std::uint32_t screens[] { menus.cbOverworld, menus.cbBag, menus.cbParty, menus.cbPokedex,
        menus.cbTrainerCard, menus.cbSummary, menus.cbOptionMenu, menus.cbPokeStorage, menus.cbMainMenu,
        menus.cbNamingScreen, 0 };
    auto ewram = tiled(bytes.subspan(1), 0x40000);
    auto iwram = tiled(bytes.subspan(1), 0x8000);
    const auto callback = screens[bytes[0] % std::size(screens)];
    for (std::uint32_t byte = 0; byte < 4; ++byte)
        iwram[menus.gMain + 4 - 0x03000000 + byte] = std::uint8_t(callback >> (8 * byte));
    static std::uint64_t sequence = 0;
    const prylcore::FrameSnapshot frame(0, ++sequence, 0, Bytes(prylcore::FrameSnapshot::byteCount),
        prylcore::MemorySnapshot(std::move(ewram), std::move(iwram), nullptr, {}), std::nullopt, std::nullopt,
        std::nullopt);
    (void)fireRedSession().observe(frame, true, bytes[0] % 2 == 0);
}

} // namespace

// Any bytes decode and index without a crash, and each decoded page can be matched against the index.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const std::uint8_t> bytes(data, size);
    prylfeatures::RomTextIndex index;
    index.build(bytes);
    for (const auto& page : prylfeatures::GameTextReader::decodePages(bytes)) {
        (void)index.bestMatch(page.text);
        (void)prylfeatures::GameTextReader::encode(page.text);
        (void)prylfeatures::RomTextIndex::looksLikeGameText(page.text);
    }
    observeAnyMemory(bytes);
    return 0;
}
