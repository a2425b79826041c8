#include "PrylTrade/SpeciesNameEncoding.hpp"

#include <QtCore/QString>
#include <QtCore/QTextBoundaryFinder>

#include <array>

namespace pryltrade {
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
    static const auto table = [] {
        std::map<std::uint8_t, std::string> rows;
        for (std::size_t byte = 0; byte < charactersByByte.size(); ++byte)
            rows.emplace(static_cast<std::uint8_t>(byte), charactersByByte[byte]);
        rows.emplace(endOfNameByte, "$");
        return rows;
    }();
    return table;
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
    const auto string = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    const auto& table = reverse();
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

} // namespace pryltrade
