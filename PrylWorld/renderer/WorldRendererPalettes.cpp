/*
 * Works out the colours that sprites are drawn with. cosmeticPalette and avatarPalette pick either
 * the unfaded art or a lit palette, and litPalette tries reference palettes in turn until one
 * accounts for what the game shows. The frame functions in front of them keep the answers in
 * framePalettes_, and recoloured keeps hue variants in recolourings_. Neither list is emptied
 * here, so both depend on the start of a frame's remote pass to clear or prune them.
 */
#include "PrylWorld/renderer/WorldRenderer.hpp"

#include "PrylWorld/colour/PrylColourBook.hpp"

#include <algorithm>

// Drawn sprites take on the game's current lighting: the transform that turned a known palette into the
// one the game shows is applied to the drawn sprite's own palette.
namespace prylworld {
namespace {

// Transparency goes by position, not by value: a colour of 0 at index 5 is still passed on as not
// transparent.
std::vector<std::uint32_t> displayColours(const PrylLighting::Palette& palette)
{
    std::vector<std::uint32_t> colours;
    colours.reserve(palette.size());
    for (std::size_t index = 0; index < palette.size(); ++index)
        colours.push_back(PrylSpriteSheet::colour(palette[index], index == 0));
    return colours;
}

PrylLighting::Palette asPalette(const std::array<std::uint16_t, 16>& colours)
{
    return { colours.begin(), colours.end() };
}

// The game's own tint applies only where it keeps an untinted copy of the player's palette.
std::uint8_t tintMode(const WorldFrameSnapshot& snapshot)
{
    return snapshot.playerPaletteBeforeTint ? snapshot.tintMode : 0;
}

std::shared_ptr<const std::vector<std::uint32_t>> shared(std::vector<std::uint32_t> colours)
{
    return std::make_shared<const std::vector<std::uint32_t>>(std::move(colours));
}

// The inner call passes a plain vector and so picks the overload above instead of calling itself.
// A missing palette becomes a null pointer, which the frame lists can store like any other answer.
std::shared_ptr<const std::vector<std::uint32_t>> shared(std::optional<std::vector<std::uint32_t>> colours)
{
    return colours ? shared(std::move(*colours)) : nullptr;
}

PrylLighting::Palette fromDisplayColours(const std::vector<std::uint32_t>& colours)
{
    PrylLighting::Palette palette;
    palette.reserve(colours.size());
    for (const std::uint32_t colour : colours)
        palette.push_back(PrylLighting::bgr555(colour));
    return palette;
}

} // namespace

// Under nativeScene this is false whatever the palette holds, so sprites there fade with the game.
bool WorldRenderer::usesUnfadedArt(const WorldFrameSnapshot& snapshot) const
{
    if (visibilityPolicy_ != VisibilityPolicy::persistentActors)
        return false;
    const auto& palette = snapshot.playerPalette;
    // Entry 0 is skipped, and the mask drops the top byte, so 0xFF000000 counts as black. The min
    // keeps the start from passing the end of an empty palette; with nothing to test, all_of is
    // true and the unfaded art is used.
    return snapshot.paletteFadeActive
        || std::all_of(
            palette.begin() + std::min<std::ptrdiff_t>(1, static_cast<std::ptrdiff_t>(palette.size())),
            palette.end(), [](std::uint32_t colour) { return (colour & 0xFFFFFF) == 0; });
}

// Needs no reference palette and ignores the game's fade, which is why it can serve as the
// fallback when no transform is found. It still applies both tints, and gives nothing when the
// first of them fails.
std::optional<std::vector<std::uint32_t>> WorldRenderer::unfadedPalette(
    const std::array<std::uint16_t, 16>& base, const WorldFrameSnapshot& snapshot) const
{
    const auto tinted = PrylLighting::liquidCrystalTint(asPalette(base), tintMode(snapshot));
    if (!tinted)
        return std::nullopt;
    return displayColours(PrylLighting::applyingHardwareTint(snapshot.hardwareTint, *tinted));
}

// `faded` must be in the same state of tinting as the caller's `liquidCrystalTint` implies: a
// value is applied on top of the lighting, while nullopt leaves that step out.
std::optional<std::vector<std::uint32_t>> WorldRenderer::litPalette(
    const std::array<std::uint16_t, 16>& basePalette,
    const std::vector<std::array<std::uint16_t, 16>>& references, const PrylLighting::Palette& faded,
    const WorldFrameSnapshot& snapshot, std::optional<std::uint8_t> liquidCrystalTint)
{
    const auto* book = art_.eachCharacter();
    const PrylLighting::DroughtTable drought
        = book && book->drought ? PrylLighting::DroughtTable(*book->drought) : PrylLighting::DroughtTable();
    // Order matters, as the first reference that yields a complete result wins. A reference also
    // loses its turn when its transform exists but cannot be applied to the base palette or
    // tinted.
    for (const auto& reference : references) {
        const auto transform = lighting_.transform(asPalette(reference), faded);
        if (!transform)
            continue;
        auto lit = PrylLighting::apply(*transform, asPalette(basePalette), drought);
        if (lit && liquidCrystalTint)
            lit = PrylLighting::liquidCrystalTint(*lit, *liquidCrystalTint);
        if (lit)
            return displayColours(PrylLighting::applyingHardwareTint(snapshot.hardwareTint, *lit));
    }
    return std::nullopt;
}

// When the player's graphics id has a look of its own, that look's palette is the single
// reference. Otherwise the book's base palettes are all candidates, and without a book the shared
// sheet's palette stands in.
std::optional<std::vector<std::uint32_t>> WorldRenderer::cosmeticPalette(
    const std::array<std::uint16_t, 16>& basePalette, const WorldFrameSnapshot& snapshot)
{
    if (usesUnfadedArt(snapshot))
        return unfadedPalette(basePalette, snapshot);
    std::vector<std::array<std::uint16_t, 16>> references;
    if (const auto* book = art_.eachCharacter()) {
        if (const auto* own = book->look(snapshot.playerGraphicsId))
            references.push_back(own->sheet.basePalette);
        else
            references = book->basePalettes;
    } else {
        references.push_back(art_.shared()->basePalette);
    }
    // Lighting is measured on the untinted copy where there is one, and the tint is put back by
    // litPalette afterwards. Without that copy tintMode gives 0.
    const PrylLighting::Palette faded = snapshot.playerPaletteBeforeTint
        ? *snapshot.playerPaletteBeforeTint
        : fromDisplayColours(snapshot.playerPalette);
    if (auto lit = litPalette(basePalette, references, faded, snapshot, tintMode(snapshot)))
        return lit;
    if (visibilityPolicy_ == VisibilityPolicy::persistentActors)
        return unfadedPalette(basePalette, snapshot);
    return std::nullopt;
}

// Unlike cosmeticPalette, this refuses a player palette that does not have 16 entries, even when
// the unfaded art would be used.
std::optional<std::vector<std::uint32_t>> WorldRenderer::avatarPalette(
    const PrylSpriteBook& book, const PrylSpriteSheet& sheet, const WorldFrameSnapshot& snapshot)
{
    if (snapshot.playerPalette.size() != 16)
        return std::nullopt;
    if (usesUnfadedArt(snapshot))
        return unfadedPalette(sheet.basePalette, snapshot);
    const auto* own = book.look(snapshot.playerGraphicsId);
    // The same base palette as the player's own sheet means that the game already shows the wanted
    // colours, so they are returned as they are, with no transform or tint.
    if (own && own->sheet.basePalette == sheet.basePalette)
        return snapshot.playerPalette;
    // The untinted copy is taken only together with a hardware tint. litPalette gets no liquid
    // crystal tint from here, so it adds the hardware tint alone.
    const PrylLighting::Palette faded = snapshot.playerPaletteBeforeTint && snapshot.hardwareTint
        ? *snapshot.playerPaletteBeforeTint
        : fromDisplayColours(snapshot.playerPalette);
    const auto references = own ? std::vector { own->sheet.basePalette } : book.basePalettes;
    if (auto lit = litPalette(sheet.basePalette, references, faded, snapshot, std::nullopt))
        return lit;
    if (visibilityPolicy_ == VisibilityPolicy::persistentActors)
        return unfadedPalette(sheet.basePalette, snapshot);
    return std::nullopt;
}

// The snapshot is not part of the key, so entries from one frame must not meet the snapshot of
// another. A null result is stored too, which saves repeating a failed search for each sprite.
WorldRenderer::SharedPalette WorldRenderer::frameCosmeticPalette(
    const std::array<std::uint16_t, 16>& basePalette, const WorldFrameSnapshot& snapshot)
{
    for (const auto& known : framePalettes_)
        if (!known.avatar && known.base == basePalette)
            return known.colours;
    framePalettes_.push_back({ false, basePalette, shared(cosmeticPalette(basePalette, snapshot)) });
    return framePalettes_.back().colours;
}

// The avatar flag keeps these entries apart from the cosmetic ones, because the same base palette
// can come out differently on the two paths.
WorldRenderer::SharedPalette WorldRenderer::frameAvatarPalette(
    const PrylSpriteBook& book, const PrylSpriteSheet& sheet, const WorldFrameSnapshot& snapshot)
{
    for (const auto& known : framePalettes_)
        if (known.avatar && known.base == sheet.basePalette)
            return known.colours;
    framePalettes_.push_back({ true, sheet.basePalette, shared(avatarPalette(book, sheet, snapshot)) });
    return framePalettes_.back().colours;
}

// Hue and palette must match exactly; a hue that differs in its last bit makes a new entry. The
// palette is copied into the entry, so the key does not depend on the caller's vector.
WorldRenderer::SharedPalette WorldRenderer::recoloured(const std::vector<std::uint32_t>& palette, double hue)
{
    for (auto& known : recolourings_)
        if (known.hue == hue && known.palette == palette) {
            // Marks the entry as in use by this frame; without it a reused recolouring would look
            // undrawn and be dropped.
            known.drawn = true;
            return known.recoloured;
        }
    recolourings_.push_back({ palette, hue,
        shared(PrylColourBook::recoloured(palette, PrylColourBook::AssignedHue { hue })), true });
    return recolourings_.back().recoloured;
}

} // namespace prylworld
