/*
 * Measures or decodes an MP3 held entirely in memory, using mpg123 in feed mode. Both functions
 * start from a fresh decoder that has been given the whole file; mp3Length only asks it for a
 * length, while decodeMp3 reads blocks until the input runs out. Failure at any step gives
 * nullopt, and the handle frees itself on every path.
 */
#include "Platform/Mp3Decoding.hpp"

#include <mpg123.h>

#include <array>
#include <cstring>
#include <memory>

namespace platform {

namespace {

struct HandleDeleter {
    void operator()(mpg123_handle* handle) const { mpg123_delete(handle); }
};
using Handle = std::unique_ptr<mpg123_handle, HandleDeleter>;

// Float stereo at every rate the library decodes to, so that it never converts the rate itself.
Handle makeDecoder()
{
    // The library is initialised once, on first use, and the result is kept: after a failure every
    // later call returns null without trying again.
    static const bool initialised = mpg123_init() == MPG123_OK;
    if (!initialised)
        return nullptr;
    int error = MPG123_OK;
    Handle handle(mpg123_new(nullptr, &error));
    if (!handle)
        return nullptr;
    mpg123_param(handle.get(), MPG123_ADD_FLAGS, MPG123_FORCE_STEREO | MPG123_QUIET, 0);
    // Clears the default output formats first, so that only the float stereo entries added below
    // remain.
    mpg123_format_none(handle.get());
    const long* rates = nullptr;
    std::size_t rateCount = 0;
    mpg123_rates(&rates, &rateCount);
    for (std::size_t index = 0; index < rateCount; ++index)
        mpg123_format(handle.get(), rates[index], MPG123_STEREO, MPG123_ENC_FLOAT_32);
    if (mpg123_open_feed(handle.get()) != MPG123_OK)
        return nullptr;
    return handle;
}

// A decoder fed the whole file.
Handle feed(std::span<const std::uint8_t> file)
{
    Handle decoder = makeDecoder();
    if (!decoder || file.empty()
        || mpg123_set_filesize(decoder.get(), static_cast<off_t>(file.size())) != MPG123_OK
        || mpg123_feed(decoder.get(), file.data(), file.size()) != MPG123_OK)
        return nullptr;
    return decoder;
}

} // namespace

std::optional<double> mp3Length(std::span<const std::uint8_t> file)
{
    const Handle decoder = feed(file);
    long rate = 0;
    int channels = 0;
    int encoding = 0;
    if (!decoder || mpg123_getformat(decoder.get(), &rate, &channels, &encoding) != MPG123_OK || rate <= 0)
        return std::nullopt;
    // The length counts samples per channel, so dividing by the rate gives seconds: 441000 samples
    // at 44100 Hz are 10 s. A negative value means the length is unknown.
    const off_t samples = mpg123_length(decoder.get());
    if (samples < 0)
        return std::nullopt;
    return static_cast<double>(samples) / static_cast<double>(rate);
}

std::optional<DecodedAudio> decodeMp3(std::span<const std::uint8_t> file, double longestSeconds)
{
    const Handle decoder = feed(file);
    if (!decoder)
        return std::nullopt;

    DecodedAudio decoded;
    std::array<unsigned char, 16'384> block {};
    for (;;) {
        std::size_t done = 0;
        const int status = mpg123_read(decoder.get(), block.data(), block.size(), &done);
        // Reported before the first audio and again when the format changes. One result has one
        // sample rate, so a change of rate midway rejects the file.
        if (status == MPG123_NEW_FORMAT) {
            long rate = 0;
            int channels = 0;
            int encoding = 0;
            mpg123_getformat(decoder.get(), &rate, &channels, &encoding);
            if (decoded.sampleRate != 0 && rate != decoded.sampleRate)
                return std::nullopt;
            decoded.sampleRate = rate;
        }
        const std::size_t samples = done / sizeof(float);
        // Two floats make one frame: a full block of 16384 bytes holds 4096 floats, or 2048
        // frames. The limit is checked before appending, so the buffer never grows past
        // longestSeconds of audio.
        const std::size_t frames = (decoded.interleavedStereo.size() + samples) / 2;
        if (static_cast<double>(frames) > longestSeconds * static_cast<double>(decoded.sampleRate))
            return std::nullopt;
        if (samples > 0) {
            const std::size_t first = decoded.interleavedStereo.size();
            decoded.interleavedStereo.resize(first + samples);
            // The block is a byte array without float alignment, so its samples are copied as
            // bytes.
            std::memcpy(decoded.interleavedStereo.data() + first, block.data(), samples * sizeof(float));
        }
        // The whole file was fed up front, so a request for more input marks the end just as DONE
        // does. This test follows the append, which keeps samples delivered with the final status.
        if (status == MPG123_NEED_MORE || status == MPG123_DONE)
            break;
        if (status != MPG123_OK && status != MPG123_NEW_FORMAT)
            return std::nullopt;
    }
    // Input in which no format or no audio was found ends the loop normally, and is turned into a
    // failure here.
    if (decoded.sampleRate == 0 || decoded.interleavedStereo.empty())
        return std::nullopt;
    return decoded;
}

} // namespace platform
