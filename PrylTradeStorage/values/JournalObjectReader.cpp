/*
 * Reads an object's members by key from one of two sources, told apart by which of `m_tree` and
 * `m_cursor` is set. A tree is searched by key, while text is matched piece by piece at a shared
 * cursor, so there the decoder's call order must be the written order. `member` counts the members
 * it passes in `m_read`, which decides the comma in text and the member count that `end` asks of a
 * tree.
 */
#include "PrylTradeStorage/values/JournalObjectReader.hpp"

#include "PrylTradeStorage/values/JournalCodec.hpp"

#include <utility>

namespace pryltradestorage {
namespace {

[[noreturn]] void readAsTree()
{
    throw JournalObjectReader::OtherText();
}

template <typename Value> Value readInText(std::optional<Value> read)
{
    if (!read)
        readAsTree();
    return std::move(*read);
}

[[noreturn]] void refuseMembers()
{
    throw nlohmann::json::type_error::create(302, "the object holds other members than its own", nullptr);
}

// Takes the name of the member `read` members after an object's opening brace, `key`.
bool takeMemberName(platform::PlainCanonicalCursor& cursor, std::size_t read, std::string_view key)
{
    // The first member has no comma before it: for the key `a` the text must go on with `"a":`
    // when `read` is 0 and with `,"a":` when it is 1.
    return (read == 0 || cursor.take(",")) && cursor.take("\"") && cursor.take(key) && cursor.take("\":");
}

} // namespace

JournalObjectReader::JournalObjectReader(const nlohmann::json& object)
    : m_tree(&object)
{
}

JournalObjectReader::JournalObjectReader(platform::PlainCanonicalCursor& cursor)
    : m_cursor(&cursor)
{
    if (!cursor.take("{"))
        readAsTree();
}

JournalObjectReader JournalObjectReader::atCursor(platform::PlainCanonicalCursor& cursor)
{
    return JournalObjectReader(cursor);
}

const nlohmann::json* JournalObjectReader::member(std::string_view key)
{
    if (m_cursor) {
        if (!takeMemberName(*m_cursor, m_read, key))
            readAsTree();
        ++m_read;
        return nullptr;
    }
    if (!m_tree->is_object())
        refuseMembers();
    const auto found = m_tree->find(key);
    if (found == m_tree->end())
        refuseMembers();
    ++m_read;
    return &*found;
}

bool JournalObjectReader::hasMember(std::string_view key) const
{
    if (m_cursor) {
        // The name is tried on a copy, so the shared cursor stays in front of it and `member` can
        // still take it.
        platform::PlainCanonicalCursor ahead = *m_cursor;
        return takeMemberName(ahead, m_read, key);
    }
    return m_tree->is_object() && m_tree->contains(key);
}

std::string_view JournalObjectReader::textAt(const nlohmann::json* member)
{
    if (m_cursor)
        return readInText(m_cursor->text());
    return member->get_ref<const std::string&>();
}

std::string JournalObjectReader::text(std::string_view key)
{
    return std::string(textAt(member(key)));
}

std::optional<std::string> JournalObjectReader::optionalText(std::string_view key)
{
    // An absent member is not counted, so the next comma and the count in `end` stay right. A null
    // in a tree is present, and fails as a value that is not text.
    if (!hasMember(key))
        return std::nullopt;
    return text(key);
}

nlohmann::json JournalObjectReader::number(std::string_view key)
{
    // This comes before the cursor is read: in text it returns null and leaves the cursor at the
    // value.
    const nlohmann::json* found = member(key);
    if (m_cursor)
        return readInText(m_cursor->integer());
    return *found;
}

std::vector<std::uint8_t> JournalObjectReader::bytes(std::string_view key)
{
    return JournalCodec::bytesFromCanonicalBase64(textAt(member(key)));
}

JournalObjectReader JournalObjectReader::object(std::string_view key)
{
    const nlohmann::json* found = member(key);
    if (m_cursor)
        return JournalObjectReader(*m_cursor);
    return JournalObjectReader(*found);
}

std::optional<nlohmann::json> JournalObjectReader::optionalTree(std::string_view key)
{
    if (!hasMember(key))
        return std::nullopt;
    const nlohmann::json* found = member(key);
    if (m_cursor)
        return readInText(m_cursor->value());
    return *found;
}

std::string_view JournalObjectReader::caseKey()
{
    if (m_cursor) {
        // The cursor stands just after the opening brace, so the next text is the key. Reading it
        // from a copy leaves it for the `object` call that follows.
        platform::PlainCanonicalCursor ahead = *m_cursor;
        return readInText(ahead.text());
    }
    if (!m_tree->is_object() || m_tree->size() != 1)
        throw nlohmann::json::type_error::create(302, "Invalid number of keys found, expected one.", nullptr);
    return m_tree->begin().key();
}

void JournalObjectReader::end()
{
    if (m_cursor) {
        if (!m_cursor->take("}"))
            readAsTree();
        return;
    }
    // With two members read, a tree object of three is refused here.
    JournalCodec::requireMembers(*m_tree, m_read);
}

} // namespace pryltradestorage
