#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// The clip the build speaks with flite and encodes with lame, and the WAV it came from.
namespace prylspeech::spokenclip {

inline std::vector<std::uint8_t> readFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return { std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>() };
}

inline std::vector<std::uint8_t> mp3()
{
    return readFile(PRYLSPEECH_TEST_MP3);
}

struct WavFacts {
    std::uint32_t sampleRate = 0;
    std::uint32_t frames = 0; // 16-bit mono, as flite writes
};

inline std::uint32_t littleEndian32(const std::vector<std::uint8_t>& bytes, std::size_t at)
{
    return bytes.at(at) | bytes.at(at + 1) << 8 | bytes.at(at + 2) << 16
        | static_cast<std::uint32_t>(bytes.at(at + 3)) << 24;
}

inline WavFacts wav()
{
    const auto bytes = readFile(PRYLSPEECH_TEST_WAV);
    const std::string text(bytes.begin(), bytes.end());
    const auto data = text.find("data", 12);
    return WavFacts { littleEndian32(bytes, 24), littleEndian32(bytes, data + 4) / 2 };
}

} // namespace prylspeech::spokenclip
