#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace prylfeatures {

// The 14 sections of a Gen-3 flash save, in section order, as one of its two slots holds them.
using NuzlockeSaveSections = std::array<std::vector<std::uint8_t>, 14>;
// The data length of each section; the rest of its sector up to the footer is not part of it.
using NuzlockeSectionLengths = std::array<std::size_t, 14>;

// The sections of the one slot of the 131,072-byte `image` whose 14 sectors each hold a distinct section
// with the flash signature, the counter `saveCounter` and a checksum that matches its data. A save with no
// such slot, or with two, is not the save it claims to be: throws NuzlockeError `invalidEvent`.
NuzlockeSaveSections readNuzlockeSaveSections(
    std::span<const std::uint8_t> image, std::uint32_t saveCounter, const NuzlockeSectionLengths& lengths);

} // namespace prylfeatures
