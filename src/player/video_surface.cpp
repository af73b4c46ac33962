/*
 * Draws an mpv engine's video into a Qt widget through mpv's render API, either into a software
 * image or into an OpenGL framebuffer. Both ways create a render context, then set its update
 * callback, and only then switch the engine's video output on. mpv may call back from its own
 * threads, so the callbacks only queue work for the widget's thread, where the frame is rendered,
 * counted and announced with frameRendered. Teardown runs the other way round: callback cleared,
 * then context freed.
 */
#include "player/video_surface.h"

#include "core/platform/log.h"
#include "player/mpv_engine.h"

#include <QOpenGLContext>
#include <QPainter>

#include <mpv/client.h>
#include <mpv/render.h>
#include <mpv/render_gl.h>

namespace {

// The engine draws nothing until a surface exists; then it draws here and picks its video track.
void attachVideoOutput(MpvEngine* engine) {
    // The output comes before the track, so that the chosen track opens on the render API and not
    // on an earlier output.
    engine->setProperty(QStringLiteral("vo"), QStringLiteral("libmpv"));
    engine->setProperty(QStringLiteral("vid"), QStringLiteral("auto"));
}

} // namespace

SoftwareVideoSurface::SoftwareVideoSurface(MpvEngine* engine, QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Without a started engine the surface stays detached for good, since only this constructor
    // creates the context; it then paints black.
    if (!engine->started())
        return;
    char apiType[] = MPV_RENDER_API_TYPE_SW;
    mpv_render_param params[] = {{MPV_RENDER_PARAM_API_TYPE, apiType}, {MPV_RENDER_PARAM_INVALID, nullptr}};
    const int error = mpv_render_context_create(&_context, engine->handle(), params);
    if (error < 0) {
        _context = nullptr;
        Log::write(QStringLiteral("software video surface failed: ") + QString::fromUtf8(mpv_error_string(error)));
        return;
    }
    mpv_render_context_set_update_callback(_context, &SoftwareVideoSurface::_onEngineUpdate, this);
    attachVideoOutput(engine);
}

SoftwareVideoSurface::~SoftwareVideoSurface() {
    if (!_context)
        return;
    // Cleared first so that no engine thread can call into an object being destroyed. A queued
    // _update still waiting is dropped by Qt together with the object.
    mpv_render_context_set_update_callback(_context, nullptr, nullptr);
    mpv_render_context_free(_context);
}

void SoftwareVideoSurface::_onEngineUpdate(void* self) {
    auto* surface = static_cast<SoftwareVideoSurface*>(self);
    // Only the callback that turns the flag from false to true queues a call, so a burst of ten
    // updates costs one _update.
    if (!surface->_updateQueued.exchange(true))
        QMetaObject::invokeMethod(surface, &SoftwareVideoSurface::_update, Qt::QueuedConnection);
}

void SoftwareVideoSurface::_update() {
    // Reset before asking mpv for news: an update that arrives during the render then queues
    // another call and is not lost.
    _updateQueued.store(false);
    if (_context && (mpv_render_context_update(_context) & MPV_RENDER_UPDATE_FRAME))
        _render();
}

void SoftwareVideoSurface::_render() {
    if (!_context)
        return;
    const qreal dpr = devicePixelRatioF();
    // Device pixels, rounded and at least 2 by 2, so the image is never null: 101 x 50 at a ratio
    // of 1.5 gives 152 x 75.
    const QSize pixels = (QSizeF(size()) * dpr).toSize().expandedTo(QSize(2, 2));
    if (_frame.size() != pixels) {
        // A new QImage holds uninitialised memory, hence the black fill in case the render below
        // fails.
        _frame = QImage(pixels, QImage::Format_RGBX8888);
        _frame.fill(Qt::black);
    }
    _frame.setDevicePixelRatio(dpr);
    int surfaceSize[2] = {pixels.width(), pixels.height()};
    // Four bytes per pixel in the order red, green, blue, padding, which must match
    // Format_RGBX8888 above.
    char format[] = "rgb0";
    size_t stride = size_t(_frame.bytesPerLine());
    mpv_render_param params[] = {{MPV_RENDER_PARAM_SW_SIZE, surfaceSize},
                                 {MPV_RENDER_PARAM_SW_FORMAT, format},
                                 {MPV_RENDER_PARAM_SW_STRIDE, &stride},
                                 {MPV_RENDER_PARAM_SW_POINTER, _frame.bits()},
                                 {MPV_RENDER_PARAM_INVALID, nullptr}};
    if (mpv_render_context_render(_context, params) < 0)
        return;
    ++_frames;
    update();
    emit frameRendered();
}

void SoftwareVideoSurface::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (_frame.isNull())
        painter.fillRect(rect(), Qt::black);
    else
        painter.drawImage(QPoint(0, 0), _frame);
}

void SoftwareVideoSurface::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The current picture again at the new size; the engine sends no frame for a paused stream.
    if (_frames > 0)
        _render();
}

OpenGlVideoSurface::OpenGlVideoSurface(MpvEngine* engine, QWidget* parent) : QOpenGLWidget(parent), _engine(engine) {}

OpenGlVideoSurface::~OpenGlVideoSurface() { _free(); }

void OpenGlVideoSurface::_free() {
    if (!_context)
        return;
    // Freeing the render context releases GL objects, so the widget's GL context must be current.
    // Nulling _context makes a second call harmless, as when the destructor follows
    // aboutToBeDestroyed.
    makeCurrent();
    mpv_render_context_set_update_callback(_context, nullptr, nullptr);
    mpv_render_context_free(_context);
    _context = nullptr;
    doneCurrent();
}

void OpenGlVideoSurface::initializeGL() {
    // Qt calls this again when the widget gets a new GL context; _free has cleared _context by
    // then, so the surface attaches afresh.
    if (_context || !_engine->started())
        return;
    mpv_opengl_init_params gl{};
    gl.get_proc_address = [](void*, const char* name) -> void* {
        QOpenGLContext* current = QOpenGLContext::currentContext();
        return current ? reinterpret_cast<void*>(current->getProcAddress(name)) : nullptr;
    };
    char apiType[] = MPV_RENDER_API_TYPE_OPENGL;
    mpv_render_param params[] = {{MPV_RENDER_PARAM_API_TYPE, apiType},
                                 {MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &gl},
                                 {MPV_RENDER_PARAM_INVALID, nullptr}};
    const int error = (context() && context()->isValid())
                          ? mpv_render_context_create(&_context, _engine->handle(), params)
                          : MPV_ERROR_UNSUPPORTED;
    if (error < 0) {
        _context = nullptr;
        Log::write(QStringLiteral("OpenGL video surface failed: ") + QString::fromUtf8(mpv_error_string(error)));
        // Not from inside the widget's own GL set-up: the owner deletes this surface.
        QMetaObject::invokeMethod(this, &OpenGlVideoSurface::unavailable, Qt::QueuedConnection);
        return;
    }
    mpv_render_context_set_update_callback(_context, &OpenGlVideoSurface::_onEngineUpdate, this);
    // The context goes with the widget's window (re-parenting, full screen); the render context first.
    connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, &OpenGlVideoSurface::_free, Qt::DirectConnection);
    attachVideoOutput(_engine);
}

void OpenGlVideoSurface::_onEngineUpdate(void* self) {
    QMetaObject::invokeMethod(static_cast<OpenGlVideoSurface*>(self), qOverload<>(&QWidget::update),
                              Qt::QueuedConnection);
}

void OpenGlVideoSurface::paintGL() {
    if (!_context)
        return;
    mpv_render_context_update(_context);
    const qreal dpr = devicePixelRatioF();
    // The framebuffer is measured in device pixels: a width of 800 at a ratio of 1.5 is 1200.
    mpv_opengl_fbo fbo{int(defaultFramebufferObject()), int(width() * dpr), int(height() * dpr), 0};
    // OpenGL counts rows from the bottom, so the picture has to be flipped to stand upright.
    int flipY = 1;
    mpv_render_param params[] = {{MPV_RENDER_PARAM_OPENGL_FBO, &fbo},
                                 {MPV_RENDER_PARAM_FLIP_Y, &flipY},
                                 {MPV_RENDER_PARAM_INVALID, nullptr}};
    if (mpv_render_context_render(_context, params) < 0)
        return;
    ++_frames;
    emit frameRendered();
}

bool openGlAvailable() {
    // A static initialiser runs once, so the probe and its log line are not repeated.
    static const bool available = []() {
        QOpenGLContext probe;
        const bool made = probe.create();
        if (!made)
            Log::write(QStringLiteral("no OpenGL context: video is drawn in software"));
        return made;
    }();
    return available;
}

VideoSurface* createVideoSurface(MpvEngine* engine, bool hardware, QWidget* parent) {
    // A successful probe does not guarantee drawing: the OpenGL surface can still emit unavailable
    // later, and the caller must be ready to replace it.
    if (hardware && openGlAvailable())
        return new OpenGlVideoSurface(engine, parent);
    return new SoftwareVideoSurface(engine, parent);
}
