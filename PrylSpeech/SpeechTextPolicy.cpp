/*
 * Cuts text into speakable pieces and holds the rules for delivery, audio deadline and recognising
 * audio. Text is first split into user-perceived characters, so a cut does not fall inside one.
 * Long text goes through passes: trim, cut after end marks, join short neighbours, then drop what
 * has nothing to pronounce.
 */
#include "PrylSpeech/SpeechTextPolicy.hpp"

#include "PrylSpeech/TextCharacters.hpp"

#include <QString>

#include <algorithm>
#include <array>

namespace prylspeech {

namespace {

using Characters = std::vector<std::string>;

template <class Predicate> Characters trimmed(Characters characters, Predicate strip)
{
    // The base() of the reverse search is the position after the last kept character, so a list of
    // nothing but stripped characters becomes empty.
    const auto end = std::find_if_not(characters.rbegin(), characters.rend(), strip).base();
    characters.erase(end, characters.end());
    const auto begin = std::find_if_not(characters.begin(), characters.end(), strip);
    characters.erase(characters.begin(), begin);
    return characters;
}

std::string joined(const Characters& characters)
{
    std::string text;
    for (const auto& character : characters)
        text += character;
    return text;
}

bool endsPiece(const std::string& character)
{
    return character == "." || character == "!" || character == "?" || character == "…";
}

bool isClosing(const std::string& character)
{
    static const std::array<std::string_view, 6> closing = { " ", "\"", "'", "”", "’", ")" };
    return std::ranges::find(closing, character) != closing.end();
}

struct Piece {
    std::string text;
    std::size_t characters;
    bool hasLetterOrDigit;
};

Piece makePiece(const Characters& characters)
{
    return Piece { joined(characters), characters.size(), textcharacters::hasLetterOrDigit(characters) };
}

} // namespace

std::vector<std::string> SpeechTextPolicy::sentences(std::string_view text)
{
    const Characters whole = trimmed(textcharacters::split(text), textcharacters::isWhitespaceOrNewline);
    if (!textcharacters::hasLetterOrDigit(whole))
        return {};
    if (whole.size() <= maximumSentenceCharacters)
        return { joined(whole) };

    std::vector<Piece> pieces;
    Characters current;
    const auto endPiece = [&] {
        // Strips spaces and tabs but leaves line breaks at the edges. The move leaves the list in
        // an unspecified state, hence the clear() below.
        Characters piece = trimmed(std::move(current), textcharacters::isWhitespace);
        if (!piece.empty())
            pieces.push_back(makePiece(piece));
        current.clear();
    };
    for (const auto& character : whole) {
        current.push_back(character);
        if (endsPiece(character))
            endPiece();
    }
    // Takes the text after the last end mark; an empty rest adds no piece.
    endPiece();

    std::vector<Piece> kept;
    for (auto& piece : pieces) {
        // The 1 pays for the joining space: 150 and 69 characters make 220 and are joined, 150 and
        // 70 are not. A single piece above the limit stays uncut.
        if (!kept.empty() && kept.back().characters + piece.characters <= maximumSentenceCharacters - 1) {
            kept.back().text += " " + piece.text;
            kept.back().characters += 1 + piece.characters;
            kept.back().hasLetterOrDigit = kept.back().hasLetterOrDigit || piece.hasLetterOrDigit;
        } else {
            kept.push_back(std::move(piece));
        }
    }
    std::vector<std::string> result;
    for (auto& piece : kept) {
        // Tested only after joining, so a lone mark that was merged with a neighbour survives.
        if (piece.hasLetterOrDigit)
            result.push_back(std::move(piece.text));
    }
    return result;
}

double SpeechTextPolicy::firstAudioDeadline(std::string_view text, double speed)
{
    // 100 characters allow 6.5 s at speed 1.0 and 13 s at 0.5; speeds above 1.0 do not shorten the
    // deadline.
    const double divisor = speed > 1.0 ? 1.0 : std::max(speed, 0.5);
    return (3.0 + 0.035 * static_cast<double>(textcharacters::count(text))) / divisor;
}

std::optional<std::string> SpeechTextPolicy::ending(std::string_view text)
{
    const Characters characters = trimmed(textcharacters::split(text), isClosing);
    if (characters.empty())
        return std::nullopt;
    return characters.back();
}

double SpeechTextPolicy::delivery(std::string_view text)
{
    // A question mark inside closing quotes still counts; a text without an ending compares
    // unequal and gets 1.0.
    return ending(text) == "?" ? 0.95 : 1.0;
}

bool SpeechTextPolicy::looksLikeAudio(std::span<const std::uint8_t> data, std::string_view contentType)
{
    // The minimum also makes the reads of the first three bytes below valid.
    if (data.size() < 64)
        return false;
    const bool audioType = QString::fromUtf8(contentType.data(), static_cast<qsizetype>(contentType.size()))
                               .startsWith(QStringLiteral("audio/"), Qt::CaseInsensitive);
    const bool id3Tag = data[0] == 'I' && data[1] == 'D' && data[2] == '3';
    // An MPEG audio frame begins with eleven set bits: 0xFF, then the top three bits of the next
    // byte.
    const bool frameSync = data[0] == 0xFF && data[1] >= 0xE0;
    return audioType || id3Tag || frameSync;
}

} // namespace prylspeech
