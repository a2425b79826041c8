/*
 * Keeps byte arrays in QSettings under escaped keys, through a pointer to either its own settings
 * object or the caller's.
 */
#include "Platform/SettingsStore.hpp"

namespace platform {

SettingsStore::SettingsStore()
    : m_own(std::in_place)
    , m_settings(&*m_own)
{
}

SettingsStore::SettingsStore(QSettings& settings)
    : m_settings(&settings)
{
}

std::optional<QByteArray> SettingsStore::data(std::string_view key) const
{
    auto value = m_settings->value(escapedKey(key));
    if (!value.isValid())
        return std::nullopt;
    return value.toByteArray();
}

void SettingsStore::setData(std::string_view key, const QByteArray& value)
{
    m_settings->setValue(escapedKey(key), value);
}

void SettingsStore::remove(std::string_view key)
{
    m_settings->remove(escapedKey(key));
}

QString SettingsStore::escapedKey(std::string_view key)
{
    std::string escaped;
    for (char character : key) {
        // Escaping "%" as well keeps different keys apart: "a/b" becomes "a%2Fb", while a key that
        // already reads "a%2Fb" becomes "a%252Fb".
        if (character == '%')
            escaped += "%25";
        else if (character == '/')
            escaped += "%2F";
        else if (character == '\\')
            escaped += "%5C";
        else
            escaped += character;
    }
    return QString::fromStdString(escaped);
}

} // namespace platform
