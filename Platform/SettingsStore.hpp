#pragma once

#include <QByteArray>
#include <QSettings>

#include <optional>
#include <string>
#include <string_view>

// The user's settings in QSettings. Our keys may hold "/" (and any other character); QSettings reads "/"
// and "\" as group separators, so every key is escaped before it reaches QSettings.
namespace platform {

class SettingsStore {
public:
    // Over the application's own settings (QSettings with the organisation and application names).
    SettingsStore();
    // Over given settings, for tests; the caller keeps them alive.
    explicit SettingsStore(QSettings& settings);

    std::optional<QByteArray> data(std::string_view key) const;
    void setData(std::string_view key, const QByteArray& value);
    void remove(std::string_view key);

    // "%" becomes "%25", "/" becomes "%2F" and "\" becomes "%5C"; everything else stays.
    static QString escapedKey(std::string_view key);

private:
    std::optional<QSettings> m_own;
    QSettings* m_settings;
};

} // namespace platform
