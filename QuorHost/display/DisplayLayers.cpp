#include "QuorHost/display/DisplayLayers.hpp"

#include "QuorHost/display/CleanPicture.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstring>

namespace quorhost {

QImage rgbxImage(const std::vector<std::uint8_t>& bytes, int width, int height)
{
    return QImage(bytes.data(), width, height, width * 4, QImage::Format_RGBX8888);
}

QRect coreOnCanvas(prylcore::ExtendedViewSides sides)
{
    return QRect(sides.left(), sides.top(), prylcore::FrameSnapshot::width, prylcore::FrameSnapshot::height);
}

namespace {

// 10 % black is alpha 26 of 255: what is left of each colour is 229/255 of it, rounded. Looked up, as the
// picture is dimmed every frame while it is.
constexpr std::array<std::uint8_t, 256> dimmedColours = [] {
    constexpr unsigned kept = 255 - 26;
    std::array<std::uint8_t, 256> colours {};
    for (unsigned colour = 0; colour < colours.size(); ++colour)
        colours[colour] = static_cast<std::uint8_t>((colour * kept + 127) / 255);
    return colours;
}();

} // namespace

void dimCore(QImage& image, const QRect& core)
{
    const QRect area = core.intersected(image.rect());
    for (int y = area.top(); y <= area.bottom(); ++y) {
        std::uint8_t* pixel = image.scanLine(y) + static_cast<std::size_t>(area.left()) * 4;
        for (int x = area.left(); x <= area.right(); ++x, pixel += 4)
            for (int channel = 0; channel < 3; ++channel)
                pixel[channel] = dimmedColours[pixel[channel]];
    }
}

namespace {

// The clean picture (`cleanPicture`) as QImage::Format_RGB32 pixels (0xffRRGGBB words), written over every
// pixel of `canvas`, which has the canvas's size.
void writeScreenPicture(
    QImage& canvas, const prylcore::FrameSnapshot& frame, prylcore::ExtendedViewSides sides)
{
    const CanvasPlacement placed = canvasPlacement(frame, sides);
    const QRgb black = qRgb(0, 0, 0);
    const int width = canvas.width();
    for (int y = 0; y < canvas.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(canvas.scanLine(y));
        const bool shows = !placed.isEmpty() && y >= placed.firstY && y < placed.lastY;
        const int first = shows ? placed.firstX : width;
        const int last = shows ? placed.lastX : width;
        std::fill(row, row + first, black);
        if (shows) {
            // Whole words, red and blue swapped, so that the conversion is vectorised.
            static_assert(std::endian::native == std::endian::little, "the first byte is the word's lowest");
            const std::uint8_t* source = placed.sourceRow(y);
            for (int x = first; x < last; ++x, source += 4) {
                std::uint32_t rgbx;
                std::memcpy(&rgbx, source, sizeof rgbx);
                row[x] = 0xff000000u | (rgbx & 0xff00u) | ((rgbx & 0xffu) << 16) | ((rgbx >> 16) & 0xffu);
            }
        }
        std::fill(row + last, row + width, black);
    }
}

std::optional<OverlayLayer> overlayLayer(
    const prylcore::PresentationPacket& packet, prylcore::ExtendedViewSides sides)
{
    const auto& overlay = packet.overlayRGBA();
    if (!overlay)
        return std::nullopt;
    QRect overlayRect;
    QPoint core;
    if (packet.overlayCoversCanvas()) {
        const auto& extended = *packet.frame().extendedView();
        overlayRect = QRect(0, 0, extended.width(), extended.height());
        core = QPoint(extended.sides().left(), extended.sides().top());
    } else if (static_cast<std::int64_t>(overlay->size()) == prylcore::FrameSnapshot::byteCount) {
        overlayRect = QRect(0, 0, prylcore::FrameSnapshot::width, prylcore::FrameSnapshot::height);
    } else {
        return std::nullopt;
    }
    // Overlay pixel o lands on canvas pixel o - core + (sides.left, sides.top); only the part inside the
    // canvas is drawn.
    const QPoint shift = QPoint(sides.left(), sides.top()) - core;
    const QRect canvas(0, 0, sides.canvasWidth(), sides.canvasHeight());
    const QRect target = overlayRect.translated(shift).intersected(canvas);
    if (target.isEmpty())
        return std::nullopt;
    // Read-only over the packet's bytes: dimming copies them first.
    const QImage image(static_cast<const uchar*>(overlay->data()), overlayRect.width(), overlayRect.height(),
        overlayRect.width() * 4, QImage::Format_RGBA8888);
    return OverlayLayer { image, target.translated(-shift), target };
}

// Whether any of `count` RGBA pixels has some alpha: a whole-word reduction, so that it is vectorised.
bool showsAny(const std::uint8_t* pixels, int count)
{
    static_assert(std::endian::native == std::endian::little, "the alpha byte is the word's highest");
    std::uint32_t shown = 0;
    for (int index = 0; index < count; ++index, pixels += 4) {
        std::uint32_t rgba;
        std::memcpy(&rgba, pixels, sizeof rgba);
        shown |= rgba;
    }
    return (shown & 0xff000000u) != 0;
}

} // namespace

void blendOverlay(DisplayLayers& layers)
{
    if (!layers.overlay)
        return;
    const OverlayLayer& overlay = *layers.overlay;
    const QRect& target = overlay.target;
    const QPoint shift = overlay.source.topLeft() - target.topLeft();
    const auto mix = [](unsigned over, unsigned under, unsigned alpha) {
        return (over * alpha + under * (255 - alpha) + 127) / 255;
    };
    for (int y = target.top(); y <= target.bottom(); ++y) {
        const std::uint8_t* over = overlay.image.constScanLine(y + shift.y())
            + static_cast<std::size_t>(target.left() + shift.x()) * 4;
        // Other players cover a few rows of the canvas: the clear rows are passed over at a glance.
        if (!showsAny(over, target.width()))
            continue;
        auto* pixel = reinterpret_cast<std::uint32_t*>(layers.picture.scanLine(y)) + target.left();
        for (int x = target.left(); x <= target.right(); ++x, ++pixel, over += 4) {
            const unsigned alpha = over[3];
            if (alpha == 0)
                continue;
            const QRgb under = *pixel;
            *pixel = qRgb(static_cast<int>(mix(over[0], qRed(under), alpha)),
                static_cast<int>(mix(over[1], qGreen(under), alpha)),
                static_cast<int>(mix(over[2], qBlue(under), alpha)));
        }
    }
    layers.overlay.reset();
}

DisplayLayers composeDisplayLayers(
    const prylcore::PresentationPacket& packet, prylcore::ExtendedViewSides sides, bool dimmed, QImage canvas)
{
    // The screen's own format, where the software renderer's texture would convert the picture into a fresh
    // image every frame.
    const QSize size(sides.canvasWidth(), sides.canvasHeight());
    DisplayLayers layers;
    if (canvas.size() == size && canvas.format() == QImage::Format_RGB32 && canvas.isDetached()) {
        // Whoever held it last let go on another thread: its reads come before these writes.
        std::atomic_thread_fence(std::memory_order_acquire);
        layers.picture = std::move(canvas);
    } else {
        layers.picture = QImage(size, QImage::Format_RGB32);
    }
    writeScreenPicture(layers.picture, packet.frame(), sides);
    layers.overlay = overlayLayer(packet, sides);
    if (dimmed) {
        const QRect core = coreOnCanvas(sides);
        dimCore(layers.picture, core);
        if (layers.overlay)
            dimCore(layers.overlay->image,
                core.translated(layers.overlay->source.topLeft() - layers.overlay->target.topLeft()));
    }
    return layers;
}

} // namespace quorhost
