/*
 * Checks a JSON text and turns it into event calls in one forward pass, without recursion. `read`
 * builds a Reader, `document` deals with the byte order mark and with what follows the value, and
 * `values` runs the grammar, calling `member`, `string`, `number` and `literal` for the pieces.
 * They share one cursor, `m_at`, and pass failure up as a plain false, whether the text is
 * malformed or an event refused it. Events go out as soon as their piece is read, so a text
 * refused near its end has already produced some.
 */
#include "PrylPresenceNetwork/JsonEventReader.hpp"

#include "Platform/JsonReading.hpp"

#include <array>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <locale.h>
#include <vector>

namespace prylpresence::jsonevents {

namespace {

// Bytes that stand for themselves in a text: printable ASCII other than the quote and the backslash.
constexpr std::array<bool, 256> plainTextBytes = [] {
    // Indexed by byte, so 0x80 to 0xFF have entries too; they stay false and send `string` to
    // `multibyte`. Control bytes below 0x20 stay false as well, while 0x7F counts as plain.
    std::array<bool, 256> plain {};
    for (int byte = 0x20; byte < 0x80; ++byte)
        plain[byte] = byte != '"' && byte != '\\';
    return plain;
}();

bool isDigit(unsigned char c)
{
    return c >= '0' && c <= '9';
}

// Numbers are written with a point whatever the process's locale says.
double parseDouble(const std::string& token)
{
    // Created on the first call and kept for the life of the process. Under a locale with a
    // decimal comma, plain strtod would stop at the point and read 1.5 as 1.
    static const locale_t plain = newlocale(LC_ALL_MASK, "C", locale_t {});
    return strtod_l(token.c_str(), nullptr, plain);
}

// Expects a value up to 0x10FFFF that is no surrogate, which `escape` ensures. Shifts bind tighter
// than `|`, so 0x20AC becomes 0xE0 | 2, 0x80 | 2, 0x80 | 0x2C, that is E2 82 AC.
void appendUTF8(std::string& out, std::uint32_t point)
{
    if (point < 0x80) {
        out.push_back(static_cast<char>(point));
    } else if (point < 0x800) {
        out.push_back(static_cast<char>(0xC0 | point >> 6));
        out.push_back(static_cast<char>(0x80 | (point & 0x3F)));
    } else if (point < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | point >> 12));
        out.push_back(static_cast<char>(0x80 | (point >> 6 & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (point & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | point >> 18));
        out.push_back(static_cast<char>(0x80 | (point >> 12 & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (point >> 6 & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (point & 0x3F)));
    }
}

class Reader {
public:
    Reader(std::string_view text, Events& events)
        : m_at(reinterpret_cast<const unsigned char*>(text.data()))
        , m_end(m_at + text.size())
        , m_events(events)
    {
    }

    bool document()
    {
        if (m_at != m_end && *m_at == 0xEF) {
            // A text that starts with 0xEF must carry the whole mark EF BB BF; no JSON value
            // starts with that byte.
            if (m_end - m_at < 3 || m_at[1] != 0xBB || m_at[2] != 0xBF)
                return false;
            m_at += 3;
        }
        if (!values())
            return false;
        skipSpace();
        // A NUL byte where a token would start ends the text, as nlohmann::json has it for C strings.
        return m_at == m_end || *m_at == '\0';
    }

private:
    enum class Container : bool { object, array };

    // Reads one value, containers included, with an explicit stack.
    bool values()
    {
        // Each turn reads one value or opens one container; the inner loop then closes containers
        // until a comma asks for another value or the stack is empty. For {"a":[1]} the turns take
        // the object with its first name, the array, and 1, after which the inner loop ends both
        // containers.
        for (;;) {
            skipSpace();
            if (m_at == m_end)
                return false;
            bool opened = false;
            // Tested before the start event and before looking inside, so even an empty container
            // is refused once the limit is reached.
            if ((*m_at == '{' || *m_at == '[') && m_open.size() == platform::deepestJson)
                return false;
            switch (*m_at) {
            case '{':
                ++m_at;
                if (!m_events.startObject())
                    return false;
                skipSpace();
                // An empty container is closed on the spot and not pushed, then treated like a
                // finished scalar. The test has to come before `member`, which insists on a name.
                if (m_at != m_end && *m_at == '}') {
                    ++m_at;
                    if (!m_events.endObject())
                        return false;
                } else {
                    m_open.push_back(Container::object);
                    if (!member())
                        return false;
                    opened = true;
                }
                break;
            case '[':
                ++m_at;
                if (!m_events.startArray())
                    return false;
                skipSpace();
                if (m_at != m_end && *m_at == ']') {
                    ++m_at;
                    if (!m_events.endArray())
                        return false;
                } else {
                    m_open.push_back(Container::array);
                    opened = true;
                }
                break;
            case '"':
                ++m_at;
                if (!string() || !m_events.text(m_text))
                    return false;
                break;
            case 't':
                if (!literal("true") || !m_events.boolean(true))
                    return false;
                break;
            case 'f':
                if (!literal("false") || !m_events.boolean(false))
                    return false;
                break;
            case 'n':
                if (!literal("null") || !m_events.null())
                    return false;
                break;
            // Whatever starts no other value is tried as a number, so the stray brackets and
            // commas in [1,] and [,1] are refused here.
            default:
                if (!number())
                    return false;
                break;
            }
            if (opened)
                continue;
            // After a value: the next member or element, or the end of containers.
            for (;;) {
                if (m_open.empty())
                    return true;
                skipSpace();
                if (m_at == m_end)
                    return false;
                const Container open = m_open.back();
                if (*m_at == ',') {
                    ++m_at;
                    // After a comma an object needs another name, so {"a":1,} fails in `member`.
                    if (open == Container::object && !member())
                        return false;
                    break;
                }
                if (*m_at != (open == Container::object ? '}' : ']'))
                    return false;
                ++m_at;
                m_open.pop_back();
                if (!(open == Container::object ? m_events.endObject() : m_events.endArray()))
                    return false;
            }
        }
    }

    // A member's name and its colon; its value follows.
    bool member()
    {
        skipSpace();
        if (m_at == m_end || *m_at != '"')
            return false;
        ++m_at;
        // The name is reported before the colon is looked for. `m_text` is reused for the next
        // text, so the consumer has to take or copy the name during the call.
        if (!string() || !m_events.key(m_text))
            return false;
        skipSpace();
        if (m_at == m_end || *m_at != ':')
            return false;
        ++m_at;
        return true;
    }

    void skipSpace()
    {
        while (m_at != m_end && (*m_at == ' ' || *m_at == '\n' || *m_at == '\r' || *m_at == '\t'))
            ++m_at;
    }

    bool literal(std::string_view word)
    {
        // The length is compared first, as the view may end inside the word. What follows the word
        // is left to the callers: the x in truex is refused as neither separator nor end.
        if (static_cast<std::size_t>(m_end - m_at) < word.size()
            || std::string_view(reinterpret_cast<const char*>(m_at), word.size()) != word)
            return false;
        m_at += word.size();
        return true;
    }

    // The rest of a text after its opening quote, into `m_text`.
    bool string()
    {
        // Clearing also gives a known state to a string that the last consumer may have moved
        // from.
        m_text.clear();
        for (;;) {
            const unsigned char* run = m_at;
            while (m_at != m_end && plainTextBytes[*m_at])
                ++m_at;
            m_text.append(reinterpret_cast<const char*>(run), static_cast<std::size_t>(m_at - run));
            if (m_at == m_end)
                return false;
            const unsigned char c = *m_at;
            if (c == '"') {
                ++m_at;
                return true;
            }
            if (c == '\\') {
                ++m_at;
                if (!escape())
                    return false;
            } else if (c < 0x20 || !multibyte()) {
                return false;
            }
        }
    }

    bool escape()
    {
        if (m_at == m_end)
            return false;
        const unsigned char c = *m_at++;
        switch (c) {
        case '"':
        case '\\':
        case '/':
            m_text.push_back(static_cast<char>(c));
            return true;
        case 'b':
            m_text.push_back('\b');
            return true;
        case 'f':
            m_text.push_back('\f');
            return true;
        case 'n':
            m_text.push_back('\n');
            return true;
        case 'r':
            m_text.push_back('\r');
            return true;
        case 't':
            m_text.push_back('\t');
            return true;
        case 'u':
            break;
        default:
            return false;
        }
        std::uint32_t point = 0;
        // A low surrogate can't come first, and a high one must be followed at once by an escaped
        // low one, so no half pair reaches `appendUTF8`.
        if (!hex(point) || (point >= 0xDC00 && point <= 0xDFFF))
            return false;
        if (point >= 0xD800 && point <= 0xDBFF) {
            std::uint32_t low = 0;
            if (m_end - m_at < 2 || m_at[0] != '\\' || m_at[1] != 'u')
                return false;
            m_at += 2;
            if (!hex(low) || low < 0xDC00 || low > 0xDFFF)
                return false;
            // D83D and DE00 give 0x10000 + (0x3D << 10) + 0x200 = 0x1F600; the largest pair gives
            // 0x10FFFF.
            point = 0x10000 + ((point - 0xD800) << 10) + (low - 0xDC00);
        }
        appendUTF8(m_text, point);
        return true;
    }

    // Shifts four digits into `point`, which must be zero on entry.
    bool hex(std::uint32_t& point)
    {
        if (m_end - m_at < 4)
            return false;
        for (int digit = 0; digit < 4; ++digit) {
            const unsigned char c = *m_at++;
            point <<= 4;
            if (isDigit(c))
                point |= c - '0';
            else if (c >= 'a' && c <= 'f')
                point |= c - 'a' + 10;
            else if (c >= 'A' && c <= 'F')
                point |= c - 'A' + 10;
            else
                return false;
        }
        return true;
    }

    // One UTF-8 sequence of two to four bytes, as RFC 3629 allows them (no overlong forms, no surrogates).
    bool multibyte()
    {
        const unsigned char lead = *m_at;
        int continuations = 0;
        // These bound the second byte. After 0xE0 it starts at 0xA0, since E0 80 80 would be
        // overlong; after 0xED it ends at 0x9F, just before the surrogates; 0xF0 and 0xF4 likewise
        // rule out overlong forms and values above 0x10FFFF.
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            continuations = 1;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            continuations = 2;
            if (lead == 0xE0)
                low = 0xA0;
            else if (lead == 0xED)
                high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            continuations = 3;
            if (lead == 0xF0)
                low = 0x90;
            else if (lead == 0xF4)
                high = 0x8F;
        } else {
            return false;
        }
        // The lead byte counts too: with lead E2 and two bytes left, 2 <= 2 refuses the sequence.
        if (m_end - m_at <= continuations)
            return false;
        for (int index = 1; index <= continuations; ++index) {
            const unsigned char next = m_at[index];
            if (next < (index == 1 ? low : 0x80) || next > (index == 1 ? high : 0xBF))
                return false;
        }
        m_text.append(reinterpret_cast<const char*>(m_at), static_cast<std::size_t>(continuations + 1));
        m_at += continuations + 1;
        return true;
    }

    bool number()
    {
        const unsigned char* start = m_at;
        const bool negative = *m_at == '-';
        if (negative)
            ++m_at;
        if (m_at == m_end || !isDigit(*m_at))
            return false;
        // A leading zero ends the integer part, so 01 stops after the 0 and the callers refuse the
        // 1.
        if (*m_at == '0')
            ++m_at;
        else
            skipDigits();
        const std::size_t integerDigits = static_cast<std::size_t>(m_at - start) - (negative ? 1 : 0);
        bool integral = true;
        if (m_at != m_end && *m_at == '.') {
            ++m_at;
            if (m_at == m_end || !isDigit(*m_at))
                return false;
            skipDigits();
            integral = false;
        }
        if (m_at != m_end && (*m_at == 'e' || *m_at == 'E')) {
            ++m_at;
            if (m_at != m_end && (*m_at == '+' || *m_at == '-'))
                ++m_at;
            if (m_at == m_end || !isDigit(*m_at))
                return false;
            skipDigits();
            integral = false;
        }
        // Eighteen digits never overflow; longer integers go through the library's conversion, as a float
        // when they are out of range.
        if (integral && integerDigits <= 18) {
            std::uint64_t value = 0;
            for (const unsigned char* digit = start + (negative ? 1 : 0); digit != m_at; ++digit)
                value = value * 10 + (*digit - '0');
            // The sign decides the event, not the value: -0 is reported as integer(0).
            return negative ? m_events.integer(-static_cast<std::int64_t>(value))
                            : m_events.unsignedInteger(value);
        }
        // The copy supplies the terminator that the C conversions need and the view may lack.
        m_token.assign(reinterpret_cast<const char*>(start), static_cast<std::size_t>(m_at - start));
        if (integral) {
            // The conversions set errno on overflow but leave it alone on success, so an old value
            // would look like a failure. 18446744073709551615 still fits and is reported as
            // unsigned; one more falls through to the double below.
            errno = 0;
            if (negative) {
                const long long value = std::strtoll(m_token.c_str(), nullptr, 10);
                if (errno == 0)
                    return m_events.integer(value);
            } else {
                const unsigned long long value = std::strtoull(m_token.c_str(), nullptr, 10);
                if (errno == 0)
                    return m_events.unsignedInteger(value);
            }
        }
        const double value = parseDouble(m_token);
        // 1e400 overflows to infinity and refuses the whole text.
        return std::isfinite(value) && m_events.floating(value);
    }

    void skipDigits()
    {
        while (m_at != m_end && isDigit(*m_at))
            ++m_at;
    }

    // The cursor stays at or before `m_end`, which is tested before a byte is read; `number` and
    // `multibyte` rely on their callers for the first one. Both pointers lead into the caller's
    // text, which must outlive the Reader.
    const unsigned char* m_at;
    const unsigned char* m_end;
    Events& m_events;
    std::vector<Container> m_open;
    std::string m_text;
    std::string m_token;
};

} // namespace

// On false the consumer may already hold events, so it has to discard what it gathered: for `1 2`
// the 1 is reported before the 2 is refused.
bool read(std::string_view text, Events& events)
{
    return Reader(text, events).document();
}

} // namespace prylpresence::jsonevents
