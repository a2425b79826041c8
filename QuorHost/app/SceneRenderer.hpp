#pragma once

#include <QString>

namespace quorhost {

// Whether an OpenGL renderer name (GL_RENDERER) is a rasterizer running on the CPU.
bool isSoftwareRasterizer(const QString& glRenderer);

// Chooses how the views are drawn: call after the application object exists and before the first window.
// Where OpenGL is only a rasterizer on the CPU (no GPU, as in virtual machines and remote desktops) or
// missing, the scene graph's software renderer draws the views: it draws again only what changed, the
// game's picture on each frame, where OpenGL on the CPU draws and copies the whole window every frame at
// about three times the processor time. A renderer named in the environment (QT_QUICK_BACKEND,
// QSG_RHI_BACKEND) is kept.
void chooseSceneRenderer();

} // namespace quorhost
