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
    enum class Outcome { same, different, notPlain };

    explicit PlainComparison(std::string_view text)
        : m_text(text)
    {
    }

    Outcome of(const nlohmann::json& value)
    {
        const Outcome outcome = walk(value);
        if (outcome == Outcome::same && m_at != m_text.size())
            return Outcome::different;
        return outcome;
    }

private:
    Outcome expect(std::string_view piece)
    {
        if (m_text.substr(m_at, piece.size()) != piece)
            return Outcome::different;
        m_at += piece.size();
        return Outcome::same;
    }

    Outcome quoted(std::string_view text)
    {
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

// Reads canonical text of the plainest kind into the value nlohmann's parser makes of it; anything else,
// valid JSON or not, it leaves to that parser.
class PlainReader {
public:
    explicit PlainReader(std::string_view text)
        : m_text(text)
    {
    }

    std::optional<nlohmann::json> whole()
    {
        nlohmann::json value;
        if (read(value, 0) && m_at == m_text.size())
            return value;
        return std::nullopt;
    }

private:
    // Deeper values are left to the parser.
    static constexpr int deepest = 64;

    bool take(char c)
    {
        if (m_at < m_text.size() && m_text[m_at] == c) {
            ++m_at;
            return true;
        }
        return false;
    }

    bool word(std::string_view expected, nlohmann::json value, nlohmann::json& into)
    {
        if (m_text.substr(m_at, expected.size()) != expected)
            return false;
        m_at += expected.size();
        into = std::move(value);
        return true;
    }

    bool text(std::string& into)
    {
        if (!take('"'))
            return false;
        const std::size_t end = m_text.find('"', m_at);
        if (end == std::string_view::npos || !isPlainText(m_text.substr(m_at, end - m_at)))
            return false;
        into.assign(m_text.data() + m_at, end - m_at);
        m_at = end + 1;
        return true;
    }

    // As the parser reads integers: a non-negative one as unsigned, a negative one as signed; one out of
    // their range, or a number with a fraction or an exponent, it reads as floating point, left to it here.
    bool number(nlohmann::json& into)
    {
        const std::size_t start = m_at;
        const bool negative = take('-');
        const std::size_t digits = m_at;
        if (take('0')) {
            // Nothing may follow a leading zero, and minus zero is written as zero.
            if (negative)
                return false;
        } else {
            while (m_at < m_text.size() && m_text[m_at] >= '0' && m_text[m_at] <= '9')
                ++m_at;
        }
        if (m_at == digits
            || (m_at < m_text.size()
                && std::string_view(".eE0123456789").find(m_text[m_at]) != std::string_view::npos))
            return false;
        const char* first = m_text.data() + start;
        const char* last = m_text.data() + m_at;
        if (negative) {
            std::int64_t value = 0;
            if (std::from_chars(first, last, value).ec != std::errc())
                return false;
            into = value;
        } else {
            std::uint64_t value = 0;
            if (std::from_chars(first, last, value).ec != std::errc())
                return false;
            into = value;
        }
        return true;
    }

    bool object(nlohmann::json& into, int depth)
    {
        into = nlohmann::json::object();
        auto& members = into.get_ref<nlohmann::json::object_t&>();
        if (take('}'))
            return true;
        do {
            std::string key;
            nlohmann::json member;
            if (!text(key) || !take(':') || !read(member, depth + 1))
                return false;
            if (!members.empty() && !(members.rbegin()->first < key))
                return false;
            members.emplace_hint(members.end(), std::move(key), std::move(member));
        } while (take(','));
        return take('}');
    }

    bool array(nlohmann::json& into, int depth)
    {
        into = nlohmann::json::array();
        auto& elements = into.get_ref<nlohmann::json::array_t&>();
        if (take(']'))
            return true;
        do {
            if (!read(elements.emplace_back(), depth + 1))
                return false;
        } while (take(','));
        return take(']');
    }

    bool read(nlohmann::json& into, int depth)
    {
        if (depth > deepest || m_at == m_text.size())
            return false;
        switch (m_text[m_at]) {
        case '{':
            ++m_at;
            return object(into, depth);
        case '[':
            ++m_at;
            return array(into, depth);
        case '"': {
            std::string value;
            if (!text(value))
                return false;
            into = std::move(value);
            return true;
        }
        case 't':
            return word("true", true, into);
        case 'f':
            return word("false", false, into);
        case 'n':
            return word("null", nullptr, into);
        default:
            return number(into);
        }
    }

    std::string_view m_text;
    std::size_t m_at = 0;
};

} // namespace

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
        return false;
    }
}

std::optional<nlohmann::json> plainCanonicalJson(std::string_view text)
{
    return PlainReader(text).whole();
}

} // namespace platform
