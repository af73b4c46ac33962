#pragma once

#include <QColor>
#include <QWidget>

class QLabel;
class QPushButton;

// Glyphs of the player (Material Icons), named by meaning.
namespace playerGlyph {
inline constexpr char32_t play = 0xE037;
inline constexpr char32_t pause = 0xE034;
inline constexpr char32_t nextEpisode = 0xE044; // skip_next
inline constexpr char32_t favorite = 0xE87D;
inline constexpr char32_t favoriteBorder = 0xE87E;
inline constexpr char32_t guide = 0xE616; // event_note
inline constexpr char32_t info = 0xE88F;  // info_outline
inline constexpr char32_t close = 0xE5CD;
inline constexpr char32_t channelUp = 0xE5CE;   // expand_less
inline constexpr char32_t channelDown = 0xE5CF; // expand_more
inline constexpr char32_t speed = 0xE9E4;
inline constexpr char32_t audio = 0xE3A1;     // audiotrack
inline constexpr char32_t subtitles = 0xE048; // subtitles
inline constexpr char32_t fit = 0xE85B;       // aspect_ratio
inline constexpr char32_t pipOn = 0xE8AA;     // picture_in_picture
inline constexpr char32_t pipOff = 0xE911;    // picture_in_picture_alt
inline constexpr char32_t pipSize = 0xE433;   // photo_size_select_large
inline constexpr char32_t fullscreen = 0xE5D0;
inline constexpr char32_t fullscreenExit = 0xE5D1;
inline constexpr char32_t retry = 0xE5D5;    // refresh
inline constexpr char32_t contact = 0xE94C;  // contact_support
inline constexpr char32_t restricted = 0xE14B; // block
inline constexpr char32_t connectionLimit = 0xE1B1; // devices
inline constexpr char32_t failure = 0xE001;  // error_outline
} // namespace playerGlyph

// Colours and sizes shared by the player's layers.
struct PlayerStyle {
    QColor errorText = QColor(0xFF, 0x8A, 0x80);
    QColor liveRed = QColor(0xFF, 0x5B, 0x6E);
    QColor dimText = QColor(255, 255, 255, 170);
    int errorIcon = 40;
    int errorMaxWidth = 520;
    int spinner = 48;
    // Channel banner: 70 below the top, a rounded box of black at 78 %.
    int bannerTop = 70;
    int bannerRadius = 14;
    int bannerPaddingX = 18;
    int bannerPaddingY = 12;
    int bannerNameWidth = 280;
    double bannerFill = 0.78;
    // Subtitles: 32 px before the size preference, 1.4 line height, margins 16 / 24.
    int subtitlePixels = 32;
    double subtitleLineHeight = 1.4;
    int subtitleSide = 16;
    int subtitleBottom = 24;
    int subtitlePadX = 10;
    int subtitlePadY = 4;
};
inline constexpr PlayerStyle kPlayerStyle{};

// The three cases of the error overlay, each with its own icon.
enum class FailureLook { general, connectionLimit, restricted };

// Over the whole screen on a dark background: an icon, the message, a hint, "Try again" and, for a
// restricted stream, "Contact provider".
class PlayerErrorOverlay : public QWidget {
    Q_OBJECT
public:
    explicit PlayerErrorOverlay(QWidget* parent = nullptr);

    void present(FailureLook look, const QString& message, const QString& hint);
    QString message() const;
    QString hint() const;
    FailureLook look() const { return _look; }
    QPushButton* tryAgainButton() const { return _tryAgain; }
    QPushButton* contactButton() const { return _contact; }

signals:
    void tryAgain();
    void contactProvider();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void _retranslate();
    void _paintIcons();

    FailureLook _look = FailureLook::general;
    QLabel* _icon;
    QLabel* _message;
    QLabel* _hint;
    QPushButton* _tryAgain;
    QPushButton* _contact;
};

// The channel banner after a switch: number, " / " and the count, and the channel's name.
class ZapBanner : public QWidget {
    Q_OBJECT
public:
    explicit ZapBanner(QWidget* parent = nullptr);

    void present(int number, int count, const QString& name);
    // The title of the programme on air, in small dim text below the name; "" for none.
    void setProgramme(const QString& title);
    const QString& programme() const { return _programme; }
    QString numberText() const { return QString::number(_number); }
    QString countText() const { return QStringLiteral(" / ") + QString::number(_count); }
    const QString& name() const { return _name; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int _number = 0;
    int _count = 0;
    QString _name;
    QString _programme;
};

// The subtitle text the engine reports, drawn by the screen over the video in the viewer's size,
// colour and background; secondary text below the primary. Lets every click through.
class SubtitleLayer : public QWidget {
    Q_OBJECT
public:
    explicit SubtitleLayer(QWidget* parent = nullptr);

    // Size factor, text colour (ARGB) and background opacity in percent (0: no box).
    void setLook(double scale, quint32 argb, int backOpacityPercent);
    void setPrimary(const QString& text);
    void setSecondary(const QString& text);
    // Room kept free at the bottom (the control bar while it shows).
    void setBottomInset(int pixels);
    const QString& primary() const { return _primary; }
    const QString& secondary() const { return _secondary; }
    QColor textColor() const { return _color; }
    QColor boxColor() const { return _box; }
    int pixelSize() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double _scale = 1.0;
    QColor _color = Qt::white;
    QColor _box = Qt::transparent;
    QString _primary;
    QString _secondary;
    int _inset = 0;
};
