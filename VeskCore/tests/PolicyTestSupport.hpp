#pragma once

// Game memory reads and writes for the in-game policy tests.

#include "VeskCore/VeskCore.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace veskcore::testing {

template <typename Value> void putGame(VeskCore* handle, std::uint32_t address, Value value)
{
    ASSERT_EQ(vesk_core_write_memory(handle, address, &value, sizeof value), VESK_RESULT_OK);
}

template <typename Value> Value gameValue(VeskCore* handle, std::uint32_t address)
{
    Value value {};
    EXPECT_EQ(vesk_core_read_memory(handle, address, &value, sizeof value), VESK_RESULT_OK);
    return value;
}

} // namespace veskcore::testing
