/*
 * Parses a document by recursive descent over a private copy of its bytes, then offers typed
 * access to members of the decoded tree. The parsing methods share the cursor m_at, which only
 * moves forward, and each leaves it just behind what it consumed. value() picks the method from
 * the next byte and passes the nesting depth down through objects and arrays. The static accessors
 * use no reader state and turn a missing or wrongly typed member into invalidManifest.
 */
#include "PrylRegionalPolicy/RegionalJSON.hpp"

#include "Platform/JsonInteger.hpp"
#include "PrylRegionalPolicy/RegionalManifestError.hpp"

#include <algorithm>
#include <limits>

namespace prylregionalpolicy {
namespace {

[[noreturn]] void refuseDocument()
{
    throw RegionalManifestError(invalidManifest);
}

bool isWhitespace(std::uint8_t byte)
{
    return byte == ' ' || byte == '\t' || byte == '\n' || byte == '\r';
}

bool isDigit(std::uint8_t byte)
{
    return byte >= '0' && byte <= '9';
}

// Returns a reference into the container, so what text() and the static object() hand out is valid
// only as long as the decoded document lives unchanged.
const nlohmann::json& member(const nlohmann::json& container, std::string_view key)
{
    require(container.is_object(), invalidManifest);
    const auto found = container.find(key);
    require(found != container.end(), invalidManifest);
    return *found;
}

} // namespace

RegionalJSON::RegionalJSON(std::span<const std::uint8_t> bytes)
{
    // The size is checked before the copy, so an oversized document costs no allocation.
    require(!bytes.empty() && bytes.size() <= maximumBytes, invalidManifest);
    m_bytes.assign(bytes.begin(), bytes.end());
}

nlohmann::json RegionalJSON::decode()
{
    // The cursor is not rewound. After a successful read it stands at the end, and a second call
    // is refused as if the document were empty.
    nlohmann::json top = value(0);
    skipWhitespace();
    require(m_at == m_bytes.size() && top.is_object(), invalidManifest);
    return top;
}

nlohmann::json RegionalJSON::value(int depth)
{
    // Scalars count towards the depth too. The top-level object is at 0, so a value at depth 4 is
    // still read and one at depth 5 is refused, which also bounds the recursion.
    require(depth <= maximumDepth, invalidManifest);
    skipWhitespace();
    require(m_at < m_bytes.size(), invalidManifest);
    const std::uint8_t next = m_bytes[m_at];
    if (next == '{')
        return object(depth);
    if (next == '[')
        return array(depth);
    if (next == '"')
        return string();
    if (startsWith("true"))
        return literal(true, 4);
    if (startsWith("false"))
        return literal(false, 5);
    if (startsWith("null"))
        return literal(nullptr, 4);
    // Every other first byte ends up here, and integer() refuses it if it is not a digit, a minus
    // sign included.
    return integer();
}

// Called with the cursor on the opening brace that value() has seen.
nlohmann::json RegionalJSON::object(int depth)
{
    ++m_at;
    nlohmann::json members = nlohmann::json::object();
    skipWhitespace();
    if (m_at < m_bytes.size() && m_bytes[m_at] == '}') {
        ++m_at;
        return members;
    }
    for (;;) {
        // string() insists on an opening quote, so a trailing comma as in {"a":1,} is refused
        // here.
        std::string key = string();
        // A duplicate is refused before its value is read.
        require(!members.contains(key), invalidManifest);
        skipWhitespace();
        require(m_at < m_bytes.size() && m_bytes[m_at] == ':', invalidManifest);
        ++m_at;
        // The right side is evaluated first, so the key enters the object only once its value has
        // been read completely.
        members[std::move(key)] = value(depth + 1);
        skipWhitespace();
        require(m_at < m_bytes.size(), invalidManifest);
        const std::uint8_t next = m_bytes[m_at++];
        if (next == '}')
            return members;
        require(next == ',', invalidManifest);
    }
}

nlohmann::json RegionalJSON::array(int depth)
{
    ++m_at;
    nlohmann::json elements = nlohmann::json::array();
    skipWhitespace();
    if (m_at < m_bytes.size() && m_bytes[m_at] == ']') {
        ++m_at;
        return elements;
    }
    for (;;) {
        elements.push_back(value(depth + 1));
        skipWhitespace();
        require(m_at < m_bytes.size(), invalidManifest);
        const std::uint8_t next = m_bytes[m_at++];
        if (next == ']')
            return elements;
        // The size is tested only when a comma announces another element: 426 elements followed by
        // a bracket pass, while a comma after the 426th is refused.
        require(next == ',' && elements.size() < maximumElements, invalidManifest);
    }
}

// Reads keys and text values alike and returns the bytes between the quotes. The length test runs
// before each byte is consumed, so 128 bytes are accepted and a 129th is refused.
std::string RegionalJSON::string()
{
    skipWhitespace();
    require(m_at < m_bytes.size() && m_bytes[m_at] == '"', invalidManifest);
    const std::size_t start = ++m_at;
    for (;;) {
        require(m_at < m_bytes.size(), invalidManifest);
        const std::uint8_t byte = m_bytes[m_at];
        if (byte == '"')
            break;
        // No escapes: every text is its own canonical spelling.
        require(byte >= 0x20 && byte <= 0x7e && byte != '\\' && m_at - start < maximumStringBytes,
            invalidManifest);
        ++m_at;
    }
    std::string text(m_bytes.begin() + static_cast<std::ptrdiff_t>(start),
        m_bytes.begin() + static_cast<std::ptrdiff_t>(m_at));
    // Steps over the closing quote, which is not part of the text.
    ++m_at;
    return text;
}

// Takes the longest run of digits. "0" is accepted and "01" refused; for "1.5" the 1 is read and
// the point then fails the caller's next expectation.
nlohmann::json RegionalJSON::integer()
{
    const std::size_t start = m_at;
    while (m_at < m_bytes.size() && isDigit(m_bytes[m_at]))
        ++m_at;
    const std::size_t length = m_at - start;
    // 19 digits still fit in 64 unsigned bits, so the range check below sees every longer run refused.
    if (length == 0 || length > 19 || (length > 1 && m_bytes[start] == '0'))
        refuseDocument();
    std::uint64_t result = 0;
    for (std::size_t index = start; index < m_at; ++index)
        result = result * 10 + (m_bytes[index] - '0');
    // Nineteen digits can exceed the signed range: 9999999999999999999 fits the unsigned
    // accumulator but is refused here, while 9223372036854775807 passes.
    require(result <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()), invalidManifest);
    return static_cast<std::int64_t>(result);
}

void RegionalJSON::skipWhitespace()
{
    while (m_at < m_bytes.size() && isWhitespace(m_bytes[m_at]))
        ++m_at;
}

nlohmann::json RegionalJSON::literal(nlohmann::json result, std::size_t length)
{
    // What follows the literal is left to the caller's next expectation.
    m_at += length;
    return result;
}

bool RegionalJSON::startsWith(std::string_view literal) const
{
    // The cursor never passes the end of the bytes, so the subtraction cannot wrap, and the length
    // test keeps std::equal inside the buffer.
    return m_bytes.size() - m_at >= literal.size()
        && std::equal(literal.begin(), literal.end(), m_bytes.begin() + static_cast<std::ptrdiff_t>(m_at));
}

bool RegionalJSON::hasExactly(const nlohmann::json& container, std::span<const std::string_view> keys)
{
    // With distinct keys, equal counts and the presence of each key prove that the two sets are
    // the same, so extra members are refused without being looked for.
    return container.is_object() && container.size() == keys.size()
        && std::ranges::all_of(keys, [&](std::string_view key) { return container.contains(key); });
}

const nlohmann::json& RegionalJSON::object(
    const nlohmann::json& container, std::string_view key, std::initializer_list<std::string_view> keys)
{
    const nlohmann::json& found = member(container, key);
    require(hasExactly(found, std::span(keys.begin(), keys.size())), invalidManifest);
    return found;
}

const std::string& RegionalJSON::text(const nlohmann::json& container, std::string_view key)
{
    const nlohmann::json& found = member(container, key);
    require(found.is_string(), invalidManifest);
    return found.get_ref<const std::string&>();
}

std::int64_t RegionalJSON::number(const nlohmann::json& container, std::string_view key)
{
    return platform::jsonInteger<std::int64_t>(
        member(container, key), RegionalManifestError(invalidManifest));
}

bool RegionalJSON::boolean(const nlohmann::json& container, std::string_view key)
{
    const nlohmann::json& found = member(container, key);
    require(found.is_boolean(), invalidManifest);
    return found.get<bool>();
}

} // namespace prylregionalpolicy
