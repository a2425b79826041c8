#pragma once

#include <QString>

#include <memory>

class QProcess;

namespace quorhost {

// Whether an OpenGL renderer name (GL_RENDERER) is a rasterizer running on the CPU.
bool isSoftwareRasterizer(const QString& glRenderer);

// The app's option that makes it only print the OpenGL renderer's name (nothing when no OpenGL context can
// be made) and end: the question SceneRendererChoice asks a child process of the app.
inline constexpr const char* openGLRendererOption = "--print-opengl-renderer";
// Answers that option: call at the start of main, without an application object; returns the exit status.
int printOpenGLRenderer(int argc, char** argv);

// Chooses how the views are drawn. Where OpenGL is only a rasterizer on the CPU (no GPU, as in virtual
// machines and remote desktops) or missing, the scene graph's software renderer draws the views: it draws
// again only what changed, the game's picture on each frame, where OpenGL on the CPU draws and copies the
// whole window every frame at about three times the processor time. A renderer named in the environment
// (QT_QUICK_BACKEND, QSG_RHI_BACKEND) is kept. The renderer's name is asked of a child process of the app,
// so that an app that draws without OpenGL never loads its driver (Mesa's rasterizer keeps some 50 MiB and
// a thread for each core).
class SceneRendererChoice {
public:
    // Starts asking, after the application object exists, while the app starts up.
    SceneRendererChoice();
    ~SceneRendererChoice();
    SceneRendererChoice(const SceneRendererChoice&) = delete;
    SceneRendererChoice& operator=(const SceneRendererChoice&) = delete;

    // Waits for the answer and chooses: call before the first window.
    void apply();

private:
    std::unique_ptr<QProcess> m_probe;
};

} // namespace quorhost
