#include "PrylTrade/SpeciesNameEncoding.hpp"

#include "PrylFeatures/text/GameTextReader.hpp"

#include <QtCore/QString>
#include <QtCore/QTextBoundaryFinder>

#include <algorithm>

namespace pryltrade {
namespace {

constexpr std::uint8_t endOfNameByte = 0xFF;

// Rows that never serve for encoding: the two-letter rows, the lone K and the $ of the end byte.
bool isLeftOutOfEncoding(std::uint8_t byte)
{
    return byte == 0x34 || (byte >= 0x53 && byte <= 0x59) || byte == endOfNameByte;
}

std::string composed(const QString& text)
{
    return text.normalized(QString::NormalizationForm_C).toStdString();
}

bool isOneCharacter(const std::string& text)
{
    const auto string = QString::fromStdString(text);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, string);
    return !string.isEmpty() && finder.toNextBoundary() == string.size();
}

} // namespace

const std::map<std::uint8_t, std::string>& SpeciesNameEncoding::charmap()
{
    return prylfeatures::GameTextReader::charmap();
}

const std::map<std::string, std::uint8_t>& SpeciesNameEncoding::reverse()
{
    static const auto table = [] {
        std::map<std::string, std::uint8_t> bytes;
        // The character table is in ascending byte order, so the first row of a character is the smallest.
        for (const auto& [byte, text] : charmap()) {
            if (!isLeftOutOfEncoding(byte) && isOneCharacter(text))
                bytes.emplace(composed(QString::fromStdString(text)), byte);
        }
        return bytes;
    }();
    return table;
}

std::optional<std::vector<std::uint8_t>> SpeciesNameEncoding::encode(std::string_view text)
{
    // The game text encoding, less the $ that stands for the end byte.
    auto bytes = prylfeatures::GameTextReader::encode(text);
    if (bytes && std::ranges::find(*bytes, endOfNameByte) != bytes->end())
        return std::nullopt;
    return bytes;
}

} // namespace pryltrade
