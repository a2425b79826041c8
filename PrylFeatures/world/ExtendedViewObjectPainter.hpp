#pragma once

#include "PrylCore/CartridgeImage.hpp"
#include "PrylCore/ExtendedViewBandPainter.hpp"
#include "PrylFeatures/profiles/GameProfile.hpp"
#include "PrylFeatures/world/NativeSpriteSilhouette.hpp"

#include <QCoro/QCoroTask>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace prylfeatures {

// Paints the game's own overworld objects into the extended view's side bands: the game draws them only
// on its 240 x 160 screen, so they are rebuilt from memory, placed on the canvas and drawn behind or in
// front of the band's background as its occlusion map says, faded in with the band. Runs on the emulator
// thread; nothing here fails loudly, a failed read skips an object or the whole painting.
class ExtendedViewObjectPainter final : public prylcore::ExtendedViewBandPainter {
public:
    using Header = std::array<std::uint8_t, 32>;
    using Diagnostics = std::function<void(const std::string&)>;

    // Where the cartridge header's title, codes and version lie in the image.
    static constexpr std::size_t headerOffset = 160;

    // The painter of a cartridge image, built on the thread pool; nothing for an image without a profile.
    static QCoro::Task<std::shared_ptr<ExtendedViewObjectPainter>> prepare(prylcore::CartridgeImage rom);
    static std::shared_ptr<ExtendedViewObjectPainter> make(const prylcore::CartridgeImage& rom);

    // Paints only for a snapshot whose cartridge copy has `romByteCount` bytes and this header.
    ExtendedViewObjectPainter(GameProfile profile, std::int64_t romByteCount, Header header);

    void paintBands(std::vector<std::uint8_t>& rgbx, std::span<const std::uint8_t> occlusion,
        prylcore::ExtendedViewSides sides, std::uint32_t bandLevel,
        const prylcore::MemorySnapshot& pictureMemory) override;

    // How many pixels of the objects the game itself shows on the core screen were compared with the
    // canvas, and how many of them have the colour the reconstruction expects.
    struct Agreement {
        std::int64_t compared = 0;
        std::int64_t matched = 0;
        bool operator==(const Agreement&) const = default;
    };
    Agreement coreAgreement(std::span<const std::uint8_t> rgbx, std::span<const std::uint8_t> occlusion,
        prylcore::ExtendedViewSides sides, const prylcore::MemorySnapshot& pictureMemory) const;

    // Receives a one-line report every 60th painted frame, on the emulator thread.
    void setDiagnostics(Diagnostics diagnostics) { m_diagnostics = std::move(diagnostics); }

private:
    enum class Region { bands, core };

    // One object ready to paint: its frame box on the canvas, its layers of palette indices and colours.
    struct Placed {
        std::int64_t x = 0;
        std::int64_t y = 0;
        std::int64_t width = 0;
        std::int64_t height = 0;
        std::vector<NativeSpriteSilhouette::Layer> layers;
        std::array<std::uint32_t, 16> palette {};
        std::int64_t key = 0;
    };

    // The objects of one region in painting order; nothing when the cartridge, the display mode or the
    // game's sprite offset rules the whole painting out.
    std::optional<std::vector<Placed>> collect(
        const prylcore::MemorySnapshot& memory, prylcore::ExtendedViewSides sides, Region region) const;
    // Hands each pixel of the region's objects that the occlusion map lets through to `body`, with the
    // layer's palette index, the object and the canvas pixel.
    void forEachPixel(const prylcore::MemorySnapshot& memory, std::span<const std::uint8_t> occlusion,
        prylcore::ExtendedViewSides sides, Region region,
        const std::function<void(const Placed&, std::uint8_t index, std::size_t pixel)>& body) const;
    std::optional<std::array<std::uint32_t, 16>> objectPalette(
        std::int64_t bank, const prylcore::MemorySnapshot& memory) const;
    std::string diagnosticLine(std::int64_t painted, std::uint32_t bandLevel, Agreement agreement,
        const prylcore::MemorySnapshot& memory) const;

    const GameProfile m_profile;
    const std::int64_t m_romByteCount;
    const Header m_header;
    Diagnostics m_diagnostics;
    std::mutex m_counterLock;
    std::int64_t m_counter = 0;
};

} // namespace prylfeatures
