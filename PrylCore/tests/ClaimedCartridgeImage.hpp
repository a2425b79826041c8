#pragma once

#include "PrylCore/CartridgeImage.hpp"

#include <string>

namespace prylcore {

// An image that carries a commercial game's identity without its bytes, for tests that stand a model of the
// game, or a few tables built where the game keeps them, in for the cartridge.
struct ClaimedCartridgeImage {
    // As long as a cartridge's header, all zero: for readers of nothing but the identity.
    static CartridgeImage of(const std::string& romSHA1);
    static CartridgeImage of(const std::string& romSHA1, CartridgeImage::Bytes bytes);
};

} // namespace prylcore
