/*
 * Writes JSON in one canonical form and offers two quicker routes for text made only of plain
 * strings, integers, literals and containers. PlainComparison walks a value in the order dump()
 * writes it and matches each piece against the text; isCanonicalJsonOf() writes the value out only
 * when that walk meets something it can't judge. PlainCanonicalCursor goes the other way, from
 * text to value, with value(), object() and array() calling one another. Both keep an offset that
 * moves forward over matched bytes, and the cursor does not go back after a failed read.
 */
#include "Platform/CanonicalJson.hpp"

#include <charconv>
#include <cstdint>
#include <optional>

namespace platform {
namespace {

// Whether every byte is one that a canonical text holds as it is and that the parser takes as it is:
// printable ASCII but the quote and the backslash.
bool isPlainText(std::string_view text)
{
    // Without an early way out, many bytes are checked at a time: journal texts are mostly Base64.
    unsigned char other = 0;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        other |= static_cast<unsigned char>((byte < 0x20) | (byte > 0x7e) | (byte == '"') | (byte == '\\'));
    }
    return other == 0;
}

// Walks a value as `canonicalJson` writes it, comparing each piece with the text instead of writing it.
class PlainComparison {
public:
    // notPlain means undecided, not unequal: the caller must then compare with the written text.
    enum class Outcome { same, different, notPlain };

    explicit PlainComparison(std::string_view text)
        : m_text(text)
    {
    }

    Outcome of(const nlohmann::json& value)
    {
        const Outcome outcome = walk(value);
        // A match that leaves text over is not equality: for the value 1 and the text 12, the walk
        // matches 1 and stops at offset 1 of 2.
        if (outcome == Outcome::same && m_at != m_text.size())
            return Outcome::different;
        return outcome;
    }

private:
    Outcome expect(std::string_view piece)
    {
        // substr() throws when its start lies past the end; m_at moves only over matched bytes, so
        // it stays within the text. Near the end the result is shorter than the piece and compares
        // unequal.
        if (m_text.substr(m_at, piece.size()) != piece)
            return Outcome::different;
        m_at += piece.size();
        return Outcome::same;
    }

    Outcome quoted(std::string_view text)
    {
        // Checked before comparing, because dump() may write such a string with escapes, so its
        // raw bytes decide nothing.
        if (!isPlainText(text))
            return Outcome::notPlain;
        Outcome outcome = expect("\"");
        if (outcome == Outcome::same)
            outcome = expect(text);
        if (outcome == Outcome::same)
            outcome = expect("\"");
        return outcome;
    }

    template <typename Integer> Outcome integer(Integer number)
    {
        // The longest 64-bit integers, such as -9223372036854775808, take 20 characters, so
        // to_chars() can't run out of room and its error code is not checked.
        char digits[24];
        const auto written = std::to_chars(digits, digits + sizeof digits, number);
        return expect(std::string_view(digits, static_cast<std::size_t>(written.ptr - digits)));
    }

    Outcome walk(const nlohmann::json& value)
    {
        switch (value.type()) {
        case nlohmann::json::value_t::null:
            return expect("null");
        case nlohmann::json::value_t::boolean:
            return expect(value.get<bool>() ? "true" : "false");
        case nlohmann::json::value_t::number_integer:
            return integer(value.get<std::int64_t>());
        case nlohmann::json::value_t::number_unsigned:
            return integer(value.get<std::uint64_t>());
        case nlohmann::json::value_t::string:
            return quoted(value.get_ref<const std::string&>());
        case nlohmann::json::value_t::object:
            return members(value.get_ref<const nlohmann::json::object_t&>());
        case nlohmann::json::value_t::array:
            return elements(value.get_ref<const nlohmann::json::array_t&>());
        default:
            // Floating-point and binary values end here, so their text is judged by dump() alone.
            return Outcome::notPlain;
        }
    }

    // `open`, each of `items` as `write` writes it with a comma between two, then `close`.
    template <typename Items, typename Write>
    Outcome sequence(std::string_view open, const Items& items, Write&& write, std::string_view close)
    {
        Outcome outcome = expect(open);
        bool first = true;
        for (const auto& item : items) {
            if (outcome == Outcome::same && !first)
                outcome = expect(",");
            if (outcome == Outcome::same)
                outcome = write(item);
            // Stops at the first outcome other than same. A difference met before anything that
            // isn't plain is final, since the canonical text has already departed from the given
            // one.
            if (outcome != Outcome::same)
                return outcome;
            first = false;
        }
        return outcome == Outcome::same ? expect(close) : outcome;
    }

    Outcome members(const nlohmann::json::object_t& object)
    {
        return sequence(
            "{", object,
            [&](const auto& member) {
                Outcome outcome = quoted(member.first);
                if (outcome == Outcome::same)
                    outcome = expect(":");
                return outcome == Outcome::same ? walk(member.second) : outcome;
            },
            "}");
    }

    Outcome elements(const nlohmann::json::array_t& array)
    {
        return sequence(
            "[", array, [&](const nlohmann::json& element) { return walk(element); }, "]");
    }

    std::string_view m_text;
    std::size_t m_at = 0;
};

} // namespace

// An indent of -1 selects the compact form, and the strict handler makes dump() throw on invalid
// UTF-8 instead of replacing or dropping bytes.
std::string canonicalJson(const nlohmann::json& value)
{
    // nlohmann::json keeps objects in a std::map, so keys already come out sorted; it never escapes '/'.
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
}

bool isCanonicalJsonOf(std::string_view text, const nlohmann::json& value)
{
    switch (PlainComparison(text).of(value)) {
    case PlainComparison::Outcome::same:
        return true;
    case PlainComparison::Outcome::different:
        return false;
    case PlainComparison::Outcome::notPlain:
        break;
    }
    try {
        return canonicalJson(value) == text;
    } catch (const nlohmann::json::exception&) {
        // A value that can't be written, such as a string with invalid UTF-8, equals no text.
        return false;
    }
}

std::optional<nlohmann::json> plainCanonicalJson(std::string_view text)
{
    PlainCanonicalCursor cursor(text);
    std::optional<nlohmann::json> value = cursor.value();
    // Refuses anything after a complete value, even a closing newline.
    if (!cursor.atEnd())
        return std::nullopt;
    return value;
}

// The result points into the text given to the constructor and is valid only as long as that text
// is.
std::optional<std::string_view> PlainCanonicalCursor::text()
{
    if (!take("\""))
        return std::nullopt;
    // The first quote ends the string, with no regard for escapes: in "a\"b" the part before it is
    // a\, and its backslash makes isPlainText() refuse it.
    const std::size_t end = m_text.find('"', m_at);
    if (end == std::string_view::npos || !isPlainText(m_text.substr(m_at, end - m_at)))
        return std::nullopt;
    const std::string_view read = m_text.substr(m_at, end - m_at);
    m_at = end + 1;
    return read;
}

// One out of the range of both, or a number with a fraction or an exponent, the parser reads as floating
// point: not read here.
std::optional<nlohmann::json> PlainCanonicalCursor::integer()
{
    const std::size_t start = m_at;
    const bool negative = take("-");
    const std::size_t digits = m_at;
    if (take("0")) {
        // Nothing may follow a leading zero, and minus zero is written as zero.
        if (negative)
            return std::nullopt;
    } else {
        while (m_at < m_text.size() && m_text[m_at] >= '0' && m_text[m_at] <= '9')
            ++m_at;
    }
    // Refuses a missing number or lone minus, and a number that goes on: 01 stops after the 0 with
    // a 1 next, 12.5 stops at the point.
    if (m_at == digits
        || (m_at < m_text.size()
            && std::string_view(".eE0123456789").find(m_text[m_at]) != std::string_view::npos))
        return std::nullopt;
    // The range includes the minus sign, so even -9223372036854775808 is read without overflow.
    const char* first = m_text.data() + start;
    const char* last = m_text.data() + m_at;
    if (negative) {
        std::int64_t value = 0;
        if (std::from_chars(first, last, value).ec != std::errc())
            return std::nullopt;
        return value;
    }
    std::uint64_t value = 0;
    if (std::from_chars(first, last, value).ec != std::errc())
        return std::nullopt;
    return value;
}

std::optional<nlohmann::json> PlainCanonicalCursor::object(int depth)
{
    nlohmann::json into = nlohmann::json::object();
    auto& members = into.get_ref<nlohmann::json::object_t&>();
    if (take("}"))
        return into;
    do {
        const std::optional<std::string_view> key = text();
        // The last member stored has the largest key so far, and the new key must exceed it: a
        // repeated key, or b before a, gives nothing.
        if (!key || !take(":") || (!members.empty() && !(members.rbegin()->first < *key)))
            return std::nullopt;
        std::optional<nlohmann::json> member = value(depth + 1);
        if (!member)
            return std::nullopt;
        // The key check has shown that the member belongs at the end, so the hint saves the map a
        // search.
        members.emplace_hint(members.end(), std::string(*key), std::move(*member));
    } while (take(","));
    return take("}") ? std::optional(std::move(into)) : std::nullopt;
}

std::optional<nlohmann::json> PlainCanonicalCursor::array(int depth)
{
    nlohmann::json into = nlohmann::json::array();
    auto& elements = into.get_ref<nlohmann::json::array_t&>();
    if (take("]"))
        return into;
    // A comma must be followed by another element: in [1,] value() meets the bracket, finds no
    // digits and gives nothing.
    do {
        std::optional<nlohmann::json> element = value(depth + 1);
        if (!element)
            return std::nullopt;
        elements.push_back(std::move(*element));
    } while (take(","));
    return take("]") ? std::optional(std::move(into)) : std::nullopt;
}

std::optional<nlohmann::json> PlainCanonicalCursor::value(int depth)
{
    // Deeper values are left to the parser.
    constexpr int deepest = 64;
    // The outermost value has depth 0, so depth 64 is still read and 65 is refused, which bounds
    // the recursion.
    if (depth > deepest || atEnd())
        return std::nullopt;
    if (take("{"))
        return object(depth);
    if (take("["))
        return array(depth);
    // Only looked at, not taken, because text() takes the opening quote itself.
    if (startsWith("\"")) {
        const std::optional<std::string_view> read = text();
        return read ? std::optional<nlohmann::json>(std::string(*read)) : std::nullopt;
    }
    if (take("true"))
        return true;
    if (take("false"))
        return false;
    // A JSON null fills the optional, unlike the empty optional that reports a failed read.
    if (take("null"))
        return nullptr;
    // Whatever is left must be an integer; other text has no digits here and gives nothing.
    return integer();
}

} // namespace platform
