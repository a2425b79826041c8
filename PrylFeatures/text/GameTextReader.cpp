/*
 * Opens a cartridge image as a reader and gives access to its ROM and to the memory of accepted
 * frames. make() chooses a layout from the header, tests it against names in the image and hands
 * out a reader only when both steps succeed. update() then swaps in the memory of newer frames,
 * and read() serves ROM addresses from the shared image and RAM addresses from that memory. The
 * typed reads, pointer() and isBattleActive() build on read(), so an unreadable address reaches
 * them as none.
 */
#include "PrylFeatures/text/GameTextReader.hpp"

#include "PrylCore/FrameSnapshot.hpp"
#include "PrylCore/SnapshotError.hpp"
#include "PrylFeatures/text/GameTextBytes.hpp"
#include "PrylReading/TextCharacters.hpp"

#include <QtCore/QString>

#include <cstdarg>
#include <cstdio>

namespace prylfeatures {

namespace {

constexpr std::uint32_t romBase = 0x08000000;
constexpr std::size_t headerGameCodeOffset = 0xAC;
constexpr std::size_t headerGameCodeLength = 4;
constexpr std::size_t headerVersionOffset = 0xBC;
constexpr std::size_t shortSha1Length = 12;

bool isRomAddress(std::uint32_t address)
{
    return address >> 25 == 4;
}

// The shifts compare whole regions: 0x02000000 to 0x0203FFFF and 0x03000000 to 0x03007FFF. Just
// the start address is tested, not the end of a span.
bool isRamAddress(std::uint32_t address)
{
    return address >> 18 == 0x80 || address >> 15 == 0x600;
}

// The letter-only name of `length` bytes at a ROM address, or none.
std::optional<std::string> word(std::span<const std::uint8_t> rom, std::uint32_t address, std::int64_t length)
{
    // The first test keeps the subtraction from wrapping; the sum is taken in 64 bits for the same
    // reason.
    if (address < romBase || address - romBase + std::uint64_t(length) > rom.size())
        return std::nullopt;
    std::string text;
    for (const auto& page : GameTextReader::decodePages(rom.subspan(address - romBase, std::size_t(length))))
        text += page.text;
    const auto joined = QString::fromStdString(text);
    const auto letters = prylreading::characters(prylreading::letters(joined)).size();
    const auto trimmed = prylreading::characters(QString::fromStdString(trimmedName(text, false))).size();
    // Equal counts mean that letters() dropped nothing from inside the name. At least three
    // letters are required, so empty or blank data fails.
    if (letters < 3 || letters != trimmed)
        return std::nullopt;
    return text;
}

} // namespace

std::unique_ptr<GameTextReader> GameTextReader::make(
    const prylcore::CartridgeImage& rom, std::string_view title, Diagnostics diagnostics)
{
    const auto& bytes = rom.bytes();
    // Header bytes are read at fixed offsets below, so the size is checked first. No reader exists
    // yet, so this refusal is silent.
    if (bytes.size() < RomIdentification::minimumImageSize
        || bytes.size() > RomIdentification::maximumImageSize)
        return nullptr;
    // Built before the remaining checks because diagnose() needs the stored callback. The
    // constructor is private, which rules out std::make_unique.
    std::unique_ptr<GameTextReader> reader(new GameTextReader(rom, std::move(diagnostics)));
    const auto gameCode = QString::fromUtf8(
        reinterpret_cast<const char*>(bytes.data()) + headerGameCodeOffset, headerGameCodeLength)
                              .toStdString();
    const auto key = layoutKeyFor(gameCode, bytes[headerVersionOffset]);
    if (!key) {
        reader->diagnose(
            "[ReadAloud] game code %s is not a supported Gen 3 Pokémon game; nothing will be read",
            gameCode.c_str());
        return nullptr;
    }
    if (!layoutFits(*key, bytes)) {
        reader->diagnose(
            "[ReadAloud] '%s' reports game code %s but its data is not where that layout expects; "
            "reading nothing rather than nonsense",
            std::string(title).c_str(), gameCode.c_str());
        return nullptr;
    }
    // From here on m_layout is set, which layout() and the memory readings dereference without a
    // test. A reader that fails earlier is destroyed and never reaches the caller.
    reader->m_layout = &layouts().at(*key);
    reader->m_gameCode = gameCode;
    reader->m_layoutKey = *key;
    reader->m_romIdentity = RomIdentification::make(rom);
    reader->reportIdentity();
    reader->diagnose("[ReadAloud] memory text reader active for game code %s", gameCode.c_str());
    reader->m_romText.build(bytes);
    const auto& layout = *reader->m_layout;
    // When the search finds nothing, currentMapName() falls back to the layout's own table.
    if (layout.mapNameStride == 4 && layout.mapNames) {
        reader->m_discoveredMapNames = locateMapNames(bytes, layout);
        const auto& found = reader->m_discoveredMapNames;
        if (found && (found->base != layout.mapNames || found->count != layout.mapsecCount))
            reader->diagnose(
                "[ReadAloud] map names relocated to 0x%08X, %d areas", found->base, int(found->count));
    }
    return reader;
}

GameTextReader::GameTextReader(const prylcore::CartridgeImage& rom, Diagnostics diagnostics)
    : m_romData(rom.shared())
    , m_diagnostics(std::move(diagnostics))
{
}

void GameTextReader::diagnose(const char* format, ...) const
{
    if (!m_diagnostics)
        return;
    std::va_list arguments;
    va_start(arguments, format);
    // The measuring pass uses up its argument list, so it works on a copy and the second pass gets
    // the original.
    std::va_list measuring;
    va_copy(measuring, arguments);
    const auto length = std::vsnprintf(nullptr, 0, format, measuring);
    va_end(measuring);
    // A formatting error gives a negative length, taken as 0. The + 1 below lets the terminator
    // land on the string's own one.
    std::string line(std::size_t(std::max(length, 0)), '\0');
    std::vsnprintf(line.data(), line.size() + 1, format, arguments);
    va_end(arguments);
    m_diagnostics(line);
}

void GameTextReader::reportIdentity() const
{
    if (!m_romIdentity)
        return;
    const auto& identity = *m_romIdentity;
    const auto title = identity.title();
    const auto code = identity.gameCode();
    const auto sha1 = identity.sha1().substr(0, shortSha1Length);
    const auto& classification = identity.classification().value;
    if (const auto* retail = std::get_if<RomIdentification::Classification::Retail>(&classification)) {
        diagnose("[ReadAloud] '%s' is retail %s (%s, sha1 %s)", title.c_str(),
            RomIdentification::rawValue(retail->base).c_str(), code.c_str(), sha1.c_str());
    } else if (const auto* hack
        = std::get_if<RomIdentification::Classification::KnownHack>(&classification)) {
        const auto* kind
            = hack->kind == RomIdentification::HackKind::binaryPatch ? "patch-over-retail" : "recompiled";
        diagnose("[ReadAloud] '%s' is %s, a checked %s hack of %s (sha1 %s)", title.c_str(),
            hack->name.c_str(), kind, RomIdentification::rawValue(hack->base).c_str(), sha1.c_str());
    } else if (const auto* likely
        = std::get_if<RomIdentification::Classification::LikelyHack>(&classification)) {
        diagnose(
            "[ReadAloud] '%s' claims %s but is not a known build (sha1 %s). It is some hack of %s; memory "
            "writing stays off and only what the cartridge itself confirms is read.",
            title.c_str(), code.c_str(), sha1.c_str(), RomIdentification::rawValue(likely->base).c_str());
    } else {
        diagnose("[ReadAloud] '%s' (%s) is not a Gen 3 Pokémon cartridge", title.c_str(), code.c_str());
    }
}

// The names of species 1 to 3 and of type 0 must be where the menu layout of the same key has them.
bool GameTextReader::layoutFits(std::string_view code, std::span<const std::uint8_t> rom)
{
    // Without a menu layout or table addresses there is nothing to compare, and the image counts
    // as fitting.
    const auto menus = menuLayouts().find(code);
    if (menus == menuLayouts().end())
        return true;
    const auto species = menus->second.speciesNames;
    const auto types = menus->second.typeNames;
    if (species == 0 || types == 0)
        return true;
    return word(rom, species + speciesNameLength, speciesNameLength)
        && word(rom, species + 2 * speciesNameLength, speciesNameLength)
        && word(rom, species + 3 * speciesNameLength, speciesNameLength) && word(rom, types, typeNameLength);
}

bool GameTextReader::usesTrustedMemoryLayout() const
{
    return !m_romIdentity || m_romIdentity->usesBaseGameMemoryLayout();
}

bool GameTextReader::update(const prylcore::FrameSnapshot& frame)
{
    // A refused frame leaves the earlier memory in place. After sequence 10, frames 10 and 9 are
    // refused and 12 is taken, so gaps are allowed.
    if ((m_generation && frame.generation() != *m_generation)
        || (m_lastSequence && frame.sequence() <= *m_lastSequence))
        return false;
    m_generation = frame.generation();
    m_lastSequence = frame.sequence();
    m_memory = frame.memory();
    return true;
}

std::optional<std::vector<std::uint8_t>> GameTextReader::read(std::uint32_t address, std::int64_t size) const
{
    if (size <= 0)
        return std::nullopt;
    if (isRomAddress(address)) {
        const auto offset = std::uint64_t(address - romBase);
        // An address in ROM space past the image gives none: with a 16 MiB image, 0x09000000 is
        // offset 16 MiB and even one byte does not fit.
        if (offset + std::uint64_t(size) > m_romData->size())
            return std::nullopt;
        const auto start = m_romData->begin() + std::ptrdiff_t(offset);
        return std::vector<std::uint8_t>(start, start + size);
    }
    // Until update() has accepted a frame, ROM is all that can be read.
    if (!isRamAddress(address) || !m_memory)
        return std::nullopt;
    try {
        return m_memory->readBytes(address, size);
    } catch (const prylcore::SnapshotError&) {
        return std::nullopt;
    }
}

std::optional<std::uint8_t> GameTextReader::byteAt(std::uint32_t address) const
{
    const auto bytes = read(address, 1);
    return bytes ? std::optional((*bytes)[0]) : std::nullopt;
}

// The value comes whole or not at all: at the last ROM byte the second byte is missing, so read()
// gives none.
std::optional<std::uint16_t> GameTextReader::halfAt(std::uint32_t address) const
{
    const auto bytes = read(address, 2);
    return bytes ? std::optional(littleEndianHalf(*bytes)) : std::nullopt;
}

std::optional<std::uint32_t> GameTextReader::wordAt(std::uint32_t address) const
{
    const auto bytes = read(address, 4);
    return bytes ? std::optional(littleEndianWord(*bytes)) : std::nullopt;
}

std::optional<std::uint32_t> GameTextReader::pointer(std::uint32_t address) const
{
    const auto bytes = read(address, 4);
    if (!bytes)
        return std::nullopt;
    // Null and values outside the three regions give none. The check covers the value alone;
    // whether data can be read there shows in the next read().
    const auto value = littleEndianWord(*bytes);
    const auto inRam
        = (value >= 0x02000000 && value < 0x02040000) || (value >= 0x03000000 && value < 0x03008000);
    if (!inRam && !isRomAddress(value))
        return std::nullopt;
    return value;
}

bool GameTextReader::isBattleActive() const
{
    // A readable flag decides by its bit 1, so 0x01 is false and 0x02 true, and the function below
    // is not consulted.
    if (const auto flag = m_layout->inBattleFlag ? read(*m_layout->inBattleFlag, 1) : std::nullopt)
        return ((*flag)[0] & 0x02) != 0;
    // Second choice, when no flag can be read: a word that points into ROM counts as a battle,
    // zero does not.
    if (const auto function = m_layout->battleMainFunc ? read(*m_layout->battleMainFunc, 4) : std::nullopt)
        return isRomAddress(littleEndianWord(*function));
    return false;
}

std::string trimmedName(const std::string& text, bool lineBreaks)
{
    const auto blank
        = [lineBreaks](char c) { return c == ' ' || c == '\t' || (lineBreaks && (c == '\n' || c == '\r')); };
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && blank(text[begin]))
        ++begin;
    // Stops at begin, so a text of blanks becomes empty. Blanks between other characters stay.
    while (end > begin && blank(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

} // namespace prylfeatures
