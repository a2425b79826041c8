#include "QuorHost/app/SceneRenderer.hpp"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQuickWindow>

#include <array>

namespace quorhost {

namespace {

// The OpenGL renderer's name, or an empty text when no OpenGL context can be made.
QString openGLRenderer()
{
    QOffscreenSurface surface;
    surface.create();
    QOpenGLContext context;
    if (!surface.isValid() || !context.create() || !context.makeCurrent(&surface))
        return {};
    const auto* name = reinterpret_cast<const char*>(context.functions()->glGetString(GL_RENDERER));
    QString renderer = name ? QString::fromUtf8(name) : QString();
    context.doneCurrent();
    return renderer;
}

} // namespace

bool isSoftwareRasterizer(const QString& glRenderer)
{
    // Mesa's rasterizers, Windows' and Apple's fallbacks.
    static constexpr std::array names { "llvmpipe", "softpipe", "Software Rasterizer", "GDI Generic",
        "Apple Software Renderer" };
    for (const char* name : names)
        if (glRenderer.contains(QLatin1String(name), Qt::CaseInsensitive))
            return true;
    return false;
}

void chooseSceneRenderer()
{
    if (qEnvironmentVariableIsSet("QT_QUICK_BACKEND") || qEnvironmentVariableIsSet("QSG_RHI_BACKEND"))
        return;
    const QString renderer = openGLRenderer();
    if (renderer.isEmpty() || isSoftwareRasterizer(renderer))
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
}

} // namespace quorhost
