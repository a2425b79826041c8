/*
 * Finds a shiny personality for a Pokémon record and rebuilds the record under it. The personality
 * is one half of the XOR key and also picks the substructure order, so its four bytes can't be
 * changed alone. The search therefore only proposes a value, and the rebuild moves and re-encrypts
 * the substructures to suit it. No state is kept between calls.
 */
#include "VeskCore/policies/ShinyPersonality.hpp"

#include <string_view>

namespace veskcore {

namespace {

constexpr std::size_t substructuresAt = 32;
constexpr std::size_t personalitySubstructureSize = 12;
constexpr std::uint32_t candidateCount = 2048;

// The substructure at each stored position, by personality % 24: Growth, Attacks, EVs, Misc.
constexpr std::string_view substructureOrders[24] { "GAEM", "GAME", "GEAM", "GEMA", "GMAE", "GMEA", "AGEM",
    "AGME", "AEGM", "AEMG", "AMGE", "AMEG", "EGAM", "EGMA", "EAGM", "EAMG", "EMGA", "EMAG", "MGAE", "MGEA",
    "MAGE", "MAEG", "MEGA", "MEAG" };

// Little-endian. The top byte is cast before its shift because a promoted int would reach the sign
// bit.
std::uint32_t recordWord(const BoxedMonBytes& record, std::size_t offset)
{
    return record[offset] | record[offset + 1] << 8 | record[offset + 2] << 16
        | static_cast<std::uint32_t>(record[offset + 3]) << 24;
}

void putRecordWord(BoxedMonBytes& record, std::size_t offset, std::uint32_t value)
{
    for (std::size_t index = 0; index < 4; ++index) {
        record[offset + index] = static_cast<std::uint8_t>(value >> (8 * index));
    }
}

// The stored position of substructure `kind` (one of "GAEM") under a personality.
std::size_t storedPosition(std::uint32_t personality, char kind)
{
    // With personality 6 the order is AGEM, so 'G' is at position 1 and growth starts at 32 + 12 =
    // 44.
    return substructureOrders[personality % 24].find(kind);
}

// Joins the lowest two bits of each byte, highest byte first, into 0 to 255 and folds that to 28
// letters.
std::uint8_t unownLetter(std::uint32_t personality)
{
    const std::uint32_t bits = (personality >> 18 & 0xC0) | (personality >> 12 & 0x30)
        | (personality >> 6 & 0x0C) | (personality & 0x03);
    return static_cast<std::uint8_t>(bits % 28);
}

} // namespace

std::uint16_t boxedSpecies(const BoxedMonBytes& record)
{
    const std::uint32_t personality = recordWord(record, 0);
    const std::uint32_t key = personality ^ recordWord(record, 4);
    const std::size_t growth
        = substructuresAt + personalitySubstructureSize * storedPosition(personality, 'G');
    return static_cast<std::uint16_t>(recordWord(record, growth) ^ key);
}

std::optional<std::uint32_t> shinyPersonalityFor(
    const BoxedMonBytes& record, const ShinySearch& search, const std::function<bool(std::uint32_t)>& taken)
{
    const std::uint32_t original = recordWord(record, 0);
    const bool keepsLetter = search.unownSpecies != 0 && boxedSpecies(record) == search.unownSpecies;
    const std::uint32_t idHalves = (search.trainerId & 0xFFFF) ^ (search.trainerId >> 16);
    const std::uint32_t start = search.entropy >> 8;
    for (std::uint32_t step = 0; step < candidateCount; ++step) {
        const std::uint32_t counter = (start + step) % candidateCount;
        const std::uint32_t low = (counter & 0xFF) << 8 | (original & 0xFF);
        // XORing both halves with idHalves leaves just counter >> 8, which is 0 to 7 and so under
        // the shiny limit of 8. With counter 0x305, lowest byte 0x12 and idHalves 0, low is
        // 0x0512, high 0x0511 and the difference 3.
        const std::uint32_t high = low ^ idHalves ^ (counter >> 8);
        const std::uint32_t candidate = high << 16 | low;
        if (candidate % 25 == original % 25
            && (!keepsLetter || unownLetter(candidate) == unownLetter(original)) && !taken(candidate)) {
            return candidate;
        }
    }
    return std::nullopt;
}

BoxedMonBytes withPersonality(const BoxedMonBytes& record, std::uint32_t personality)
{
    const std::uint32_t original = recordWord(record, 0);
    const std::uint32_t trainerId = recordWord(record, 4);
    // The copy keeps bytes 4 to 31. Reading from record while writing to result stops a move from
    // overwriting a substructure still to be read.
    BoxedMonBytes result = record;
    putRecordWord(result, 0, personality);
    for (const char kind : std::string_view("GAEM")) {
        const std::size_t from
            = substructuresAt + personalitySubstructureSize * storedPosition(original, kind);
        const std::size_t to
            = substructuresAt + personalitySubstructureSize * storedPosition(personality, kind);
        for (std::size_t word = 0; word < personalitySubstructureSize; word += 4) {
            const std::uint32_t plain = recordWord(record, from + word) ^ original ^ trainerId;
            putRecordWord(result, to + word, plain ^ personality ^ trainerId);
        }
    }
    return result;
}

} // namespace veskcore
