/*
 * Converts between the game's one-byte text and UTF-8 through a single character table. Decoding
 * walks the bytes by controlCodeLength, turns control codes into line or page breaks or drops
 * them, and yields pages that remember the byte offset where they began. Encoding inverts the same
 * table through charmap, so a character gets the byte that decodes back to it. Both lookup tables
 * are built on first use and stay constant afterwards.
 */
#include "PrylFeatures/text/GameTextReader.hpp"

#include "PrylFeatures/text/GameTextBytes.hpp"

#include <QtCore/QString>
#include <QtCore/QTextBoundaryFinder>

#include <array>

namespace prylfeatures {
namespace {

// One text per byte from 0x00 to 0xF6, in byte order.
constexpr std::array<const char*, 0xF7> charactersByByte {
    // 0x00-0x0F
    " ",
    "À",
    "Á",
    "Â",
    "Ç",
    "È",
    "É",
    "Ê",
    "Ë",
    "Ì",
    "こ",
    "Î",
    "Ï",
    "Ò",
    "Ó",
    "Ô",
    // 0x10-0x1F
    "Œ",
    "Ù",
    "Ú",
    "Û",
    "Ñ",
    "ß",
    "à",
    "á",
    "ね",
    "ç",
    "è",
    "é",
    "ê",
    "ë",
    "ì",
    "ま",
    // 0x20-0x2F
    "î",
    "ï",
    "ò",
    "ó",
    "ô",
    "œ",
    "ù",
    "ú",
    "û",
    "ñ",
    "º",
    "ª",
    "わ",
    "&",
    "+",
    "ぁ",
    // 0x30-0x3F
    "ぃ",
    "ぅ",
    "ぇ",
    "ぉ",
    "Lv",
    "=",
    ";",
    "が",
    "ぎ",
    "ぐ",
    "げ",
    "ご",
    "ざ",
    "じ",
    "ず",
    "ぜ",
    // 0x40-0x4F
    "ぞ",
    "だ",
    "ぢ",
    "づ",
    "で",
    "ど",
    "ば",
    "び",
    "ぶ",
    "べ",
    "ぼ",
    "ぱ",
    "ぴ",
    "ぷ",
    "ぺ",
    "ぽ",
    // 0x50-0x5F
    "っ",
    "¿",
    "¡",
    "PK",
    "MN",
    "PO",
    "Ké",
    "BL",
    "OC",
    "K",
    "Í",
    "%",
    "(",
    ")",
    "セ",
    "ソ",
    // 0x60-0x6F
    "タ",
    "チ",
    "ツ",
    "テ",
    "ト",
    "ナ",
    "ニ",
    "ヌ",
    "â",
    "ノ",
    "ハ",
    "ヒ",
    "フ",
    "ヘ",
    "ホ",
    "í",
    // 0x70-0x7F
    "ミ",
    "ム",
    "メ",
    "モ",
    "ヤ",
    "ユ",
    "ヨ",
    "ラ",
    "リ",
    "ル",
    "レ",
    "ロ",
    "ワ",
    "ヲ",
    "ン",
    "ァ",
    // 0x80-0x8F
    "ィ",
    "ゥ",
    "ェ",
    "ォ",
    "ャ",
    "<",
    ">",
    "ガ",
    "ギ",
    "グ",
    "ゲ",
    "ゴ",
    "ザ",
    "ジ",
    "ズ",
    "ゼ",
    // 0x90-0x9F
    "ゾ",
    "ダ",
    "ヂ",
    "ヅ",
    "デ",
    "ド",
    "バ",
    "ビ",
    "ブ",
    "ベ",
    "ボ",
    "パ",
    "ピ",
    "プ",
    "ペ",
    "ポ",
    // 0xA0-0xAF
    "ッ",
    "0",
    "1",
    "2",
    "3",
    "4",
    "5",
    "6",
    "7",
    "8",
    "9",
    "!",
    "?",
    ".",
    "-",
    "·",
    // 0xB0-0xBF
    "…",
    "“",
    "”",
    "‘",
    "’",
    "♂",
    "♀",
    "¥",
    ",",
    "×",
    "/",
    "A",
    "B",
    "C",
    "D",
    "E",
    // 0xC0-0xCF
    "F",
    "G",
    "H",
    "I",
    "J",
    "K",
    "L",
    "M",
    "N",
    "O",
    "P",
    "Q",
    "R",
    "S",
    "T",
    "U",
    // 0xD0-0xDF
    "V",
    "W",
    "X",
    "Y",
    "Z",
    "a",
    "b",
    "c",
    "d",
    "e",
    "f",
    "g",
    "h",
    "i",
    "j",
    "k",
    // 0xE0-0xEF
    "l",
    "m",
    "n",
    "o",
    "p",
    "q",
    "r",
    "s",
    "t",
    "u",
    "v",
    "w",
    "x",
    "y",
    "z",
    "▶",
    // 0xF0-0xF6
    ":",
    "Ä",
    "Ö",
    "Ü",
    "ä",
    "ö",
    "ü",
};
constexpr std::uint8_t endOfText = 0xFF;
constexpr std::uint8_t clearPrompt = 0xFB;
constexpr std::uint8_t extendedCode = 0xFC;

// Bytes after 0xFC that each extended code 0x00 to 0x18 takes: the code byte and its arguments.
constexpr std::array<std::size_t, 0x19> extendedCodeLengths { 1, 2, 2, 2, 4, 2, 2, 1, 2, 1, 1, 3, 2, 2, 2, 1,
    3, 2, 2, 2, 2, 1, 1, 1, 1 };

// Rows that never serve for encoding: the two-letter rows and the lone K.
bool isLeftOutOfEncoding(std::uint8_t byte)
{
    // 0x53 to 0x59 runs from "PK" to the lone "K". Without this test "K" would encode as 0x59,
    // because the first row of a character wins, instead of 0xC5 from the alphabet.
    return byte == 0x34 || (byte >= 0x53 && byte <= 0x59);
}

// Table keys and looked-up characters both pass through here, so an "e" followed by a combining
// accent finds the same row as a ready-made "é".
std::string composed(const QString& text)
{
    return text.normalized(QString::NormalizationForm_C).toStdString();
}

// Character (one user-perceived character in composed form) to byte, the smallest byte winning.
const std::map<std::string, std::uint8_t>& encodingTable()
{
    static const auto table = [] {
        std::map<std::string, std::uint8_t> bytes;
        // The character table is in ascending byte order, so the first row of a character is the smallest.
        for (const auto& [byte, text] : GameTextReader::charmap()) {
            const auto character = QString::fromStdString(text);
            QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, character);
            // A row serves as a key when its first grapheme boundary is also its end, so a text of
            // several characters could not become a key that encode, which looks up one grapheme
            // at a time, would miss.
            if (!isLeftOutOfEncoding(byte) && finder.toNextBoundary() == character.size())
                bytes.emplace(composed(character), byte);
        }
        return bytes;
    }();
    return table;
}

// The lines of `text` trimmed of spaces and tabs, empty ones dropped, joined with line feeds.
std::string pageText(const std::string& text)
{
    std::string page;
    std::size_t start = 0;
    // The bound includes text.size(), so the part after the last line feed is handled too. There
    // find gives npos, end becomes text.size() and start moves past it, which ends the loop.
    while (start <= text.size()) {
        const auto end = std::min(text.find('\n', start), text.size());
        const auto line = trimmedName(text.substr(start, end - start), false);
        if (!line.empty())
            page += (page.empty() ? "" : "\n") + line;
        start = end + 1;
    }
    return page;
}

} // namespace

// `position` must be below bytes.size(). The result may reach past the end of a cut-off text, so
// callers compare the new position with the size before they read again.
std::size_t controlCodeLength(std::span<const std::uint8_t> bytes, std::size_t position)
{
    switch (bytes[position]) {
    case 0xF7:
    case 0xF8:
    case 0xF9:
    case 0xFD:
        return 2;
    case extendedCode: {
        if (position + 1 >= bytes.size())
            return 0;
        const auto code = bytes[position + 1];
        // The table counts from the code byte on, so the 0xFC itself is added: 0xFC 0x04 takes 1 +
        // 4 = 5 bytes. A code above 0x18 is taken as 3 bytes, that is with one argument.
        return code < extendedCodeLengths.size() ? 1 + extendedCodeLengths[code] : 3;
    }
    default:
        return 1;
    }
}

const std::map<std::uint8_t, std::string>& GameTextReader::charmap()
{
    static const auto table = [] {
        std::map<std::uint8_t, std::string> rows;
        for (std::size_t byte = 0; byte < charactersByByte.size(); ++byte)
            rows.emplace(static_cast<std::uint8_t>(byte), charactersByByte[byte]);
        rows.emplace(endOfText, "$");
        return rows;
    }();
    return table;
}

// Stops at 0xFF, at a 0xFC without its code byte, or at the end of the input. Pages without any
// text are dropped, so a page's place in the result can be lower than the number of 0xFB codes
// before it.
std::vector<GameTextReader::TextPage> GameTextReader::decodePages(std::span<const std::uint8_t> bytes)
{
    std::vector<TextPage> pages;
    std::string text;
    std::size_t pageStart = 0;
    const auto finishPage = [&] {
        if (auto page = pageText(text); !page.empty())
            pages.push_back({ static_cast<std::int64_t>(pageStart), std::move(page) });
        text.clear();
    };
    std::size_t position = 0;
    while (position < bytes.size()) {
        const auto byte = bytes[position];
        if (byte == endOfText)
            break;
        if (byte < charactersByByte.size()) {
            text += charactersByByte[byte];
        } else if (byte == 0xFA || byte == 0xFE) {
            text += '\n';
        } else if (byte == clearPrompt) {
            finishPage();
            // The page begins after the 0xFB. Offsets count raw bytes, control codes included, so
            // they can be compared with how far a text printer has read.
            pageStart = position + 1;
        }
        // Characters and breaks advance by 1 here as well. Control codes with arguments are
        // skipped whole, otherwise their arguments would show up as letters.
        const auto length = controlCodeLength(bytes, position);
        if (length == 0)
            break;
        position += length;
    }
    // The last page has no 0xFB after it, so it is closed here.
    finishPage();
    return pages;
}

// Page breaks and line breaks both come out as one line feed and can no longer be told apart.
std::string GameTextReader::decodeText(std::span<const std::uint8_t> bytes)
{
    std::string text;
    for (const auto& page : decodePages(bytes))
        text += (text.empty() ? "" : "\n") + page.text;
    return text;
}

// One unknown character, a line feed included, fails the whole text. An empty text gives an empty
// vector, and no 0xFF is appended.
std::optional<std::vector<std::uint8_t>> GameTextReader::encode(std::string_view text)
{
    const auto string = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    const auto& table = encodingTable();
    std::vector<std::uint8_t> bytes;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, string);
    qsizetype start = 0;
    while (start < string.size()) {
        const auto end = finder.toNextBoundary();
        const auto found = table.find(composed(string.mid(start, end - start)));
        if (found == table.end())
            return std::nullopt;
        bytes.push_back(found->second);
        start = end;
    }
    return bytes;
}

// Closing punctuation is enough by itself; otherwise it takes at least four words. "Press the A
// Button" passes with 4, while "PIKACHU used TACKLE" fails with 3.
bool GameTextReader::readsAsSentence(std::string_view text)
{
    const auto trimmed = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).trimmed();
    if (trimmed.isEmpty())
        return false;
    if (QStringView(u".!?\u2026\"'").contains(trimmed.back()))
        return true;
    int words = 0;
    // A word is counted at its first character, so runs of spaces add nothing.
    for (qsizetype index = 0; index < trimmed.size(); ++index)
        words += !trimmed[index].isSpace() && (index == 0 || trimmed[index - 1].isSpace());
    return words > 3;
}

} // namespace prylfeatures
