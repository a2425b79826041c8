/*
 * Reads a game file whole into a cartridge image, checking its size before allocating the buffer.
 */
#include "QuorHost/player/opening/GameFile.hpp"

#include "PrylRuntime/session/EmulatorError.hpp"

#include <fstream>

namespace quorhost {

prylcore::CartridgeImage readGameFile(const std::filesystem::path& file)
{
    std::error_code sizeError;
    const std::uintmax_t size = std::filesystem::file_size(file, sizeError);
    // A file of exactly 33,554,432 bytes passes and one byte more is refused. The error code
    // overload reports a missing file here as well.
    if (sizeError || size == 0 || size > maximumGameFileBytes)
        throw prylruntime::EmulatorError::native("Choose a GBA file under 32 MB.");
    std::ifstream stream(file, std::ios::binary);
    prylcore::CartridgeImage::Bytes bytes(size);
    if (!stream.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size)))
        throw prylruntime::EmulatorError::native(
            "The game file could not be read. Check that it still exists.");
    return prylcore::CartridgeImage(std::move(bytes));
}

} // namespace quorhost
