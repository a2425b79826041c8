#include "QuorHost/app/SceneRenderer.hpp"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QProcess>
#include <QQuickWindow>

#include <array>
#include <cstdio>
#include <cstdlib>

namespace quorhost {

namespace {

// How long the child may take to answer; one that does not is taken to have found no OpenGL.
constexpr int probeMilliseconds = 10'000;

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

bool rendererNamedInEnvironment()
{
    return qEnvironmentVariableIsSet("QT_QUICK_BACKEND") || qEnvironmentVariableIsSet("QSG_RHI_BACKEND");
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

int printOpenGLRenderer(int argc, char** argv)
{
    const QGuiApplication application(argc, argv);
    std::printf("%s\n", qPrintable(openGLRenderer()));
    std::fflush(stdout);
    // Ends without the teardown at exit: Mesa's GLX keeps an allocation of its own for the process's life,
    // which LeakSanitizer reports at exit, so that a sanitized build's probe failed with status 1 (and its
    // answer unflushed) and such builds always drew with the software renderer.
    std::_Exit(0);
}

SceneRendererChoice::SceneRendererChoice()
{
    if (rendererNamedInEnvironment())
        return;
    m_probe = std::make_unique<QProcess>();
    m_probe->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_probe->start(QCoreApplication::applicationFilePath(), { QLatin1String(openGLRendererOption) });
}

SceneRendererChoice::~SceneRendererChoice()
{
    if (m_probe && m_probe->state() != QProcess::NotRunning) {
        m_probe->kill();
        m_probe->waitForFinished();
    }
}

void SceneRendererChoice::apply()
{
    if (!m_probe)
        return;
    QString renderer;
    if (m_probe->waitForFinished(probeMilliseconds) && m_probe->exitStatus() == QProcess::NormalExit
        && m_probe->exitCode() == 0)
        renderer = QString::fromUtf8(m_probe->readAllStandardOutput()).trimmed();
    if (renderer.isEmpty() || isSoftwareRasterizer(renderer))
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    m_probe.reset();
}

} // namespace quorhost
