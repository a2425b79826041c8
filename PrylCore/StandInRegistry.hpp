#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace prylcore {

// A process-wide table of what test builds stand in for the real games, by key (a region's wire name, a
// ROM's SHA-1). Test builds register; the app never does. Thread-safe.
template <typename Value> class StandInRegistry {
public:
    void put(std::string key, Value value)
    {
        const std::lock_guard lock(m_mutex);
        m_values.insert_or_assign(std::move(key), std::move(value));
    }

    void withdraw(std::string_view key)
    {
        const std::lock_guard lock(m_mutex);
        if (const auto found = m_values.find(key); found != m_values.end())
            m_values.erase(found);
    }

    std::optional<Value> find(std::string_view key) const
    {
        const std::lock_guard lock(m_mutex);
        const auto found = m_values.find(key);
        if (found == m_values.end())
            return std::nullopt;
        return found->second;
    }

    std::set<std::string, std::less<>> keys() const
    {
        const std::lock_guard lock(m_mutex);
        std::set<std::string, std::less<>> registered;
        for (const auto& entry : m_values)
            registered.insert(entry.first);
        return registered;
    }

private:
    mutable std::mutex m_mutex;
    std::map<std::string, Value, std::less<>> m_values;
};

} // namespace prylcore
