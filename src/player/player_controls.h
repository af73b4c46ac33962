#pragma once

#include "core/rules/player_rules.h"
#include "core/xtream/xtream_client.h"

#include <QAbstractButton>
#include <QSlider>
#include <QWidget>

#include <optional>

class QHBoxLayout;
class QLabel;
class ProgrammeLines;

// What the control overlay shows; the player fills it from its state at every redraw.
struct PlayerStatus {
    QString title;
    bool live = false;
    bool canZap = false;
    bool hasNext = false;
    bool fav = false;
    bool playing = true;
    bool pip = false;
    bool fullscreen = false;
    double position = 0;
    double duration = 0;
    double speed = 1.0;
    player::Fit fit = player::Fit::contain;
    int pipSize = 1;
    int videoHeight = 0;
    // A small window (picture-in-picture): only the main buttons.
    bool compact = false;
    // Live channels: the programme on air, how far it has run, and the next one.
    std::optional<EpgItem> epgNow;
    double epgProgress = 0;
    std::optional<EpgItem> epgNext;
};

// A round icon button over video: a glyph in white, or in the accent colour while highlighted.
class PlayerIconButton : public QAbstractButton {
    Q_OBJECT
public:
    PlayerIconButton(char32_t glyph, const QString& name, QWidget* parent = nullptr);

    void setGlyph(char32_t glyph);
    char32_t glyph() const { return _glyph; }
    void setHighlighted(bool on);
    bool highlighted() const { return _highlighted; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    char32_t _glyph;
    bool _highlighted = false;
};

// The time line: a click on the groove jumps there, dragging seeks all the way.
class SeekSlider : public QSlider {
    Q_OBJECT
public:
    explicit SeekSlider(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
};

// The control overlay: a top bar (title, next episode, favourite, guide or info, close) and a bottom bar
// (time line, play/pause, channel buttons, live mark, quality badge, speed, audio, subtitles, fit,
// picture-in-picture, its size, full screen). Clicks between the bars go to the layer below.
class PlayerControls : public QWidget {
    Q_OBJECT
public:
    explicit PlayerControls(QWidget* parent = nullptr);

    void render(const PlayerStatus& status);
    int bottomBarHeight() const;

    PlayerIconButton* playButton() const { return _play; }
    PlayerIconButton* previousChannelButton() const { return _previous; }
    PlayerIconButton* nextChannelButton() const { return _nextChannel; }
    PlayerIconButton* nextEpisodeButton() const { return _nextEpisode; }
    PlayerIconButton* favoriteButton() const { return _favorite; }
    PlayerIconButton* guideButton() const { return _guide; }
    PlayerIconButton* infoButton() const { return _info; }
    PlayerIconButton* closeButton() const { return _close; }
    PlayerIconButton* speedButton() const { return _speed; }
    PlayerIconButton* audioButton() const { return _audio; }
    PlayerIconButton* subtitleButton() const { return _subtitles; }
    PlayerIconButton* fitButton() const { return _fit; }
    PlayerIconButton* pipButton() const { return _pip; }
    PlayerIconButton* pipSizeButton() const { return _pipSize; }
    PlayerIconButton* fullscreenButton() const { return _fullscreen; }
    QLabel* titleLabel() const { return _title; }
    ProgrammeLines* programmeLines() const { return _programme; }
    QLabel* liveLabel() const { return _liveMark; }
    QLabel* qualityBadge() const { return _quality; }
    QLabel* positionLabel() const { return _positionText; }
    QLabel* durationLabel() const { return _durationText; }
    SeekSlider* timeline() const { return _timeline; }

signals:
    void playPause();
    void previousChannel();
    void nextChannel();
    void nextEpisode();
    void favorite();
    void guide();
    void info();
    void close();
    void speed();
    void audio();
    void subtitles();
    void fit();
    void pip();
    void pipSize();
    void fullscreen();
    // The viewer dragged or clicked the time line.
    void seek(double seconds);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Only the bars take the pointer: between them, whatever lies below (the video, the error
    // overlay's buttons) gets the clicks.
    void _updateMask();
    PlayerIconButton* _button(char32_t glyph, QHBoxLayout* row, void (PlayerControls::*signal)());
    static void _name(QAbstractButton* button, const QString& text, bool tip = true);

    QWidget* _top;
    QWidget* _bottom;
    QLabel* _title;
    ProgrammeLines* _programme;
    PlayerIconButton* _nextEpisode;
    PlayerIconButton* _favorite;
    PlayerIconButton* _guide;
    PlayerIconButton* _info;
    PlayerIconButton* _close;
    QWidget* _timeRow;
    QLabel* _positionText;
    SeekSlider* _timeline;
    QLabel* _durationText;
    PlayerIconButton* _play;
    PlayerIconButton* _previous;
    PlayerIconButton* _nextChannel;
    QLabel* _liveMark;
    QLabel* _quality;
    PlayerIconButton* _speed;
    PlayerIconButton* _audio;
    PlayerIconButton* _subtitles;
    PlayerIconButton* _fit;
    PlayerIconButton* _pip;
    PlayerIconButton* _pipSize;
    PlayerIconButton* _fullscreen;
    bool _rendering = false;
    // What the last render showed, redrawn in a new language.
    PlayerStatus _status;
};
