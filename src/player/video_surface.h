#pragma once

#include <QImage>
#include <QOpenGLWidget>
#include <QWidget>

#include <atomic>

class MpvEngine;
struct mpv_render_context;

// Where an engine draws its picture. A surface owns only its render context: it attaches the engine's
// video output when the context exists and frees the context before it goes, so the engine must
// outlive it.
class VideoSurface {
public:
    virtual ~VideoSurface() = default;
    virtual QWidget* widget() = 0;
    // Frames drawn so far (a new frame or a redraw at a new size).
    virtual qint64 framesRendered() const = 0;
    // Whether the engine's video output is attached to this surface.
    virtual bool attached() const = 0;
};

// Software drawing into an image: works without a GPU and off-screen, at a CPU cost per frame.
class SoftwareVideoSurface : public QWidget, public VideoSurface {
    Q_OBJECT
public:
    explicit SoftwareVideoSurface(MpvEngine* engine, QWidget* parent = nullptr);
    ~SoftwareVideoSurface() override;

    QWidget* widget() override { return this; }
    qint64 framesRendered() const override { return _frames; }
    bool attached() const override { return _context != nullptr; }
    // The last frame drawn (for tests and screenshots).
    const QImage& frame() const { return _frame; }

signals:
    void frameRendered();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    static void _onEngineUpdate(void* self);
    void _update();
    void _render();

    mpv_render_context* _context = nullptr;
    std::atomic<bool> _updateQueued{false};
    QImage _frame;
    qint64 _frames = 0;
};

// OpenGL drawing through the engine's render interface; attaches once the widget has its context.
class OpenGlVideoSurface : public QOpenGLWidget, public VideoSurface {
    Q_OBJECT
public:
    explicit OpenGlVideoSurface(MpvEngine* engine, QWidget* parent = nullptr);
    ~OpenGlVideoSurface() override;

    QWidget* widget() override { return this; }
    qint64 framesRendered() const override { return _frames; }
    bool attached() const override { return _context != nullptr; }

signals:
    void frameRendered();
    // The engine could not draw into this widget's context; the owner puts a software surface instead.
    void unavailable();

protected:
    void initializeGL() override;
    void paintGL() override;

private:
    static void _onEngineUpdate(void* self);
    void _free();

    MpvEngine* _engine;
    mpv_render_context* _context = nullptr;
    qint64 _frames = 0;
};

// Whether this process can make an OpenGL context at all (checked once).
bool openGlAvailable();

// The surface for the `hwVideoOutput` preference; software when no OpenGL context can be made.
VideoSurface* createVideoSurface(MpvEngine* engine, bool hardware, QWidget* parent);
