#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <span>
#include <string>
#include <unistd.h>

// A folder of one fuzz target's own under the system's temporary folder, made once per process and
// removed at its end, for the readers of files: each input writes the files it reads, and what the folder
// holds before and after the reader ran shows whether the reader wrote anything.
class FuzzFolder {
public:
    explicit FuzzFolder(const std::string& name)
        : m_path(std::filesystem::temp_directory_path() / (name + "-" + std::to_string(::getpid())))
    {
        std::filesystem::remove_all(m_path);
        std::filesystem::create_directories(m_path);
    }
    ~FuzzFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    FuzzFolder(const FuzzFolder&) = delete;
    FuzzFolder& operator=(const FuzzFolder&) = delete;

    const std::filesystem::path& path() const { return m_path; }

    // Replaces the file at `relative` (its folders made as needed) with `bytes`.
    void write(const std::filesystem::path& relative, std::span<const std::uint8_t> bytes) const
    {
        const auto file = m_path / relative;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream stream(file, std::ios::binary | std::ios::trunc);
        stream.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    // Every item under the folder by its relative path: a file's bytes, or a mark for a folder or another
    // kind of item.
    std::map<std::string, std::string> contents() const
    {
        std::map<std::string, std::string> items;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(m_path)) {
            const std::string name = std::filesystem::relative(entry.path(), m_path).string();
            if (entry.is_symlink() || !entry.is_regular_file()) {
                items[name] = entry.is_directory() ? "<folder>" : "<other>";
                continue;
            }
            std::ifstream stream(entry.path(), std::ios::binary);
            items[name]
                = std::string(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
        }
        return items;
    }

private:
    std::filesystem::path m_path;
};
