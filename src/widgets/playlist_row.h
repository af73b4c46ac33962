#pragma once

#include "core/rules/playlists_rules.h"

#include <QAbstractButton>
#include <QColor>
#include <QString>

#include <optional>

class QPainter;

// The status of a playlist's account as a coloured word.
struct StatusPill {
    QString text;
    QColor color;
};
// The word and colour of an account status, in the current language.
StatusPill statusPill(AccountStatus status);
// The width a pill needs for its text.
int statusPillWidth(const StatusPill& pill);
// A pill of `statusPillWidth` centred on the line of `rect`.
void paintStatusPill(QPainter& painter, const QRect& rect, const StatusPill& pill);

// One playlist as the sign-in and playlists screens list it:
//
//  [icon]  Name (bold when current)              ( Status )  [end]
//  16 24 12 second line (small, muted)            pill    12  what the screen puts there
//
// The end is a chevron or room kept for the screen's own buttons. Enter clicks, like a click.
class PlaylistRow : public QAbstractButton {
    Q_OBJECT
public:
    explicit PlaylistRow(QWidget* parent = nullptr);

    void setGlyph(char32_t glyph);
    void setName(const QString& name);
    QString name() const { return _name; }
    void setSecondLine(const QString& text);
    QString secondLine() const { return _second; }
    // The current playlist has an accent frame, icon and a bold name.
    void setHighlighted(bool on);
    // A pill before the end; `bare` shows its text alone, without the pill. A status without a colour of
    // its own takes the accent of the theme shown.
    void setStatus(std::optional<StatusPill> status, bool bare = false);
    std::optional<StatusPill> status() const { return _status; }
    void setChevron(bool on);
    // Room at the end for the screen's own widgets.
    void setEndWidth(int width);
    QSize sizeHint() const override;

protected:
    // The rectangle of the end, in the left-to-right layout, before mirroring.
    QRect endRect() const;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    int _statusWidth() const;

    char32_t _glyph = 0;
    QString _name;
    QString _second;
    bool _highlighted = false;
    std::optional<StatusPill> _status;
    bool _bare = false;
    bool _chevron = false;
    int _endWidth = 0;
    bool _hovered = false;
};
