/*
 * Checks that isSoftwareRasterizer() tells rasterizers on the processor from graphics processors
 * by the renderer's name alone.
 */
#include "QuorHost/app/SceneRenderer.hpp"

#include <gtest/gtest.h>

namespace quorhost::testing {
namespace {

TEST(SceneRendererTest, RasterizersOnTheProcessorAreToldFromGraphicsProcessors)
{
    // Neither word decides by itself: the AMD name holds LLVM 15.0.6 as llvmpipe's does, and Mesa
    // stands in names of both kinds.
    const std::vector<std::pair<QString, bool>> cases {
        { "llvmpipe (LLVM 15.0.6, 256 bits)", true },
        { "softpipe", true },
        { "Mesa X11 Software Rasterizer", true },
        { "GDI Generic", true },
        { "Apple Software Renderer", true },
        { "Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false },
        { "NVIDIA GeForce RTX 3060/PCIe/SSE2", false },
        { "AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-13-amd64)", false },
        { "virgl (Mesa)", false },
    };
    for (const auto& [renderer, software] : cases)
        EXPECT_EQ(isSoftwareRasterizer(renderer), software) << renderer.toStdString();
}

} // namespace
} // namespace quorhost::testing
