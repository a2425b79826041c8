/*
 * Parses bytes into a JSON tree by recursive descent under a narrow grammar, and writes trees back
 * as canonical bytes. Both entry points use LedgerJsonReader and differ in the grammar they give
 * it: ledger documents may hold arrays, save intents may not, and the object limits differ. The
 * reader makes one forward pass, in which value picks a method by the next byte, and array and
 * object call value again one level deeper. A refusal throws from where it occurs, so no partial
 * tree gets out.
 */
#include "PrylTrade/ledger/ServiceLedgerTradeJson.hpp"

#include "Platform/CanonicalJson.hpp"
#include "PrylTrade/ledger/ServiceLedgerTradeError.hpp"

#include <algorithm>
#include <limits>
#include <string>

namespace pryltrade {
namespace {

[[noreturn]] void refuseLedgerDocument()
{
    throw ServiceLedgerTradeError(ServiceLedgerTradeError::Case::invalidResponse);
}

// What a document may hold beyond texts, integers, null and objects of at most 24 members nested nine deep.
struct LedgerGrammar {
    bool arrays;
    std::int64_t maximumObjects;
};

constexpr LedgerGrammar ledgerGrammar { true, ServiceLedgerTradeJSON::maximumObjects };
constexpr LedgerGrammar saveIntentGrammar { false, SaveIntentJSON::maximumObjects };

// One document's reading position and object count.
class LedgerJsonReader {
public:
    // Keeps a view of the bytes, not a copy, so they must outlive the reader. An instance reads
    // one document, since position and object count are not reset.
    LedgerJsonReader(std::span<const std::uint8_t> bytes, LedgerGrammar grammar)
        : m_bytes(bytes)
        , m_grammar(grammar)
    {
    }

    nlohmann::json document()
    {
        nlohmann::json top = value(0);
        if (!top.is_object())
            refuseLedgerDocument();
        space();
        // Whitespace may follow the top-level object; another byte there refuses the document.
        if (m_index != m_bytes.size())
            refuseLedgerDocument();
        return top;
    }

private:
    bool atEnd() const { return m_index >= m_bytes.size(); }
    // Does not test the bounds itself, so callers first make sure that a byte is left.
    char peek() const { return static_cast<char>(m_bytes[m_index]); }

    void space()
    {
        while (!atEnd() && (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r'))
            ++m_index;
    }

    void consume(char expected)
    {
        space();
        if (atEnd() || peek() != expected)
            refuseLedgerDocument();
        ++m_index;
    }

    nlohmann::json value(int depth)
    {
        space();
        // The top-level value has depth 0 and depth 8 is the last one read. Texts and numbers
        // count as well, so an object at depth 8 must be empty. The limit also bounds the
        // recursion.
        if (atEnd() || depth >= ServiceLedgerTradeJSON::maximumDepth)
            refuseLedgerDocument();
        const char next = peek();
        if (next == '"')
            return string();
        if (next == '[' && m_grammar.arrays)
            return array(depth);
        if (next == '{')
            return object(depth);
        if (next == 'n')
            return null();
        // A minus sign, true and false match no branch and are refused, as is an opening bracket
        // when the grammar has no arrays.
        if (next >= '0' && next <= '9')
            return integer();
        refuseLedgerDocument();
    }

    nlohmann::json null()
    {
        static constexpr std::string_view word = "null";
        if (m_bytes.size() - m_index < word.size())
            refuseLedgerDocument();
        for (const char c : word) {
            if (peek() != c)
                refuseLedgerDocument();
            ++m_index;
        }
        return nullptr;
    }

    nlohmann::json integer()
    {
        const std::size_t start = m_index;
        while (!atEnd() && peek() >= '0' && peek() <= '9')
            ++m_index;
        const std::size_t length = m_index - start;
        // Nineteen digits make at most 9999999999999999999, which fits in 64 unsigned bits, so the
        // sum below cannot wrap and the signed limit can be tested afterwards. 0 passes but 07
        // does not. In 1.5 the digits end at the point, which the enclosing array or object then
        // refuses.
        if (length > 19 || (length > 1 && m_bytes[start] == '0'))
            refuseLedgerDocument();
        std::uint64_t result = 0;
        for (std::size_t i = start; i < m_index; ++i)
            result = result * 10 + (m_bytes[i] - '0');
        if (result > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            refuseLedgerDocument();
        return static_cast<std::int64_t>(result);
    }

    nlohmann::json array(int depth)
    {
        ++m_index;
        nlohmann::json elements = nlohmann::json::array();
        space();
        if (!atEnd() && peek() == ']') {
            ++m_index;
            return elements;
        }
        for (;;) {
            elements.push_back(value(depth + 1));
            space();
            if (atEnd())
                refuseLedgerDocument();
            if (peek() == ']') {
                ++m_index;
                return elements;
            }
            consume(',');
            // Tested after a comma, when another element is due: sixteen elements may be closed,
            // but a comma after the sixteenth is refused.
            if (elements.size() >= ServiceLedgerTradeJSON::maximumElements)
                refuseLedgerDocument();
        }
    }

    nlohmann::json object(int depth)
    {
        // Counts over the whole document, not per level, and the top-level object is the first one
        // counted.
        if (++m_objects > m_grammar.maximumObjects)
            refuseLedgerDocument();
        ++m_index;
        nlohmann::json members = nlohmann::json::object();
        space();
        if (!atEnd() && peek() == '}') {
            ++m_index;
            return members;
        }
        for (;;) {
            std::string key = string();
            // Without the duplicate check a later member would silently replace an earlier one of
            // the same name. The size test lets 24 members in and refuses the 25th key.
            if (members.contains(key) || members.size() >= ServiceLedgerTradeJSON::maximumMembers)
                refuseLedgerDocument();
            consume(':');
            members[std::move(key)] = value(depth + 1);
            space();
            if (atEnd())
                refuseLedgerDocument();
            if (peek() == '}') {
                ++m_index;
                return members;
            }
            // The next round starts with string, which demands a quote, so a comma before the
            // closing brace is refused.
            consume(',');
        }
    }

    std::string string()
    {
        space();
        const std::size_t opening = m_index;
        consume('"');
        // A backslash takes the byte after it along, so an escaped quote does not end the text.
        // That step can go beyond the end, which atEnd covers by comparing with >=; the text then
        // counts as unterminated.
        while (!atEnd() && peek() != '"')
            m_index += peek() == '\\' ? 2 : 1;
        if (atEnd())
            refuseLedgerDocument();
        ++m_index;
        const std::span<const std::uint8_t> quoted = m_bytes.subspan(opening, m_index - opening);
        // Printable ASCII without escapes is its own text; a long Base64 member need not be decoded.
        const std::span<const std::uint8_t> inner = quoted.subspan(1, quoted.size() - 2);
        if (std::ranges::all_of(inner, [](std::uint8_t c) { return c >= 0x20 && c < 0x7f && c != '\\'; }))
            return std::string(inner.begin(), inner.end());
        // The library's string decoder applies JSON's escape, control-character and UTF-8 rules.
        try {
            nlohmann::json text = nlohmann::json::parse(quoted.begin(), quoted.end());
            return std::move(text.get_ref<std::string&>());
        } catch (const nlohmann::json::exception&) {
            refuseLedgerDocument();
        }
    }

    std::span<const std::uint8_t> m_bytes;
    LedgerGrammar m_grammar;
    std::size_t m_index = 0;
    std::int64_t m_objects = 0;
};

nlohmann::json readDocument(std::span<const std::uint8_t> bytes, std::int64_t limit, LedgerGrammar grammar)
{
    // A negative limit is refused before the cast, which would turn -1 into a huge bound.
    if (bytes.empty() || limit < 0 || bytes.size() > static_cast<std::uint64_t>(limit))
        refuseLedgerDocument();
    return LedgerJsonReader(bytes, grammar).document();
}

} // namespace

nlohmann::json ServiceLedgerTradeJSON::object(std::span<const std::uint8_t> bytes, std::int64_t limit)
{
    return readDocument(bytes, limit, ledgerGrammar);
}

nlohmann::json SaveIntentJSON::object(std::span<const std::uint8_t> bytes, std::int64_t limit)
{
    return readDocument(bytes, limit, saveIntentGrammar);
}

std::vector<std::uint8_t> ServiceLedgerTradeCodec::json(const nlohmann::json& value)
{
    const std::string text = platform::canonicalJson(value);
    return { text.begin(), text.end() };
}

} // namespace pryltrade
