#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QPixmap>
#include <QString>

// Glyphs of the embedded Material Icons font, named by meaning.
namespace glyph {
inline constexpr char32_t home = 0xE88A;
inline constexpr char32_t liveTv = 0xE639;
inline constexpr char32_t guide = 0xE616;  // event_note
inline constexpr char32_t movies = 0xE02C; // movie
inline constexpr char32_t series = 0xE04A; // video_library
inline constexpr char32_t favorite = 0xE87D;
inline constexpr char32_t favoriteBorder = 0xE87E;
inline constexpr char32_t playlists = 0xE05F; // playlist_play
inline constexpr char32_t settings = 0xE8B8;
inline constexpr char32_t logout = 0xE9BA;
inline constexpr char32_t person = 0xE7FD;
inline constexpr char32_t chevronLeft = 0xE5CB;
inline constexpr char32_t chevronRight = 0xE5CC;
inline constexpr char32_t menu = 0xE5D2;
inline constexpr char32_t search = 0xE8B6;
inline constexpr char32_t check = 0xE5CA;
inline constexpr char32_t dropDown = 0xE5C5; // arrow_drop_down
inline constexpr char32_t error = 0xE001;    // error_outline
inline constexpr char32_t refresh = 0xE5D5;
inline constexpr char32_t play = 0xE037;
inline constexpr char32_t info = 0xE88E;
inline constexpr char32_t star = 0xE838;
inline constexpr char32_t starBorder = 0xE83A;
inline constexpr char32_t cloudOff = 0xE2C1;
inline constexpr char32_t inbox = 0xE156;
inline constexpr char32_t language = 0xE894;
inline constexpr char32_t close = 0xE5CD;
inline constexpr char32_t moreVert = 0xE5D4;
inline constexpr char32_t wifiOff = 0xE648;
inline constexpr char32_t sync = 0xE627;
inline constexpr char32_t edit = 0xE3C9;
inline constexpr char32_t remove = 0xE872; // delete
inline constexpr char32_t add = 0xE145;
inline constexpr char32_t lock = 0xE897;
inline constexpr char32_t lockOpen = 0xE898;
inline constexpr char32_t visibilityOff = 0xE8F5;
inline constexpr char32_t history = 0xE889;
inline constexpr char32_t alarm = 0xE855;
inline constexpr char32_t playlistList = 0xE896; // list
inline constexpr char32_t tv = 0xE333;
inline constexpr char32_t copy = 0xE14D; // content_copy
inline constexpr char32_t visibility = 0xE8F4;
inline constexpr char32_t link = 0xE157;
inline constexpr char32_t download = 0xE2C4;     // file_download
inline constexpr char32_t clearHistory = 0xE16C; // delete_sweep
inline constexpr char32_t clearCache = 0xF0FF;   // cleaning_services
inline constexpr char32_t key = 0xE0DA;          // vpn_key
inline constexpr char32_t image = 0xE3F4;
inline constexpr char32_t sort = 0xE164;
inline constexpr char32_t category = 0xE574;
inline constexpr char32_t apps = 0xE5C3;
inline constexpr char32_t warning = 0xE002;
inline constexpr char32_t playlistAdd = 0xE03B;
inline constexpr char32_t minimize = 0xE15B; // remove
inline constexpr char32_t maximize = 0xE3C6; // crop_square
inline constexpr char32_t restore = copy; // two squares
inline constexpr char32_t searchOff = 0xEA76;
inline constexpr char32_t gridView = 0xE9B0;
inline constexpr char32_t appMark = liveTv; // the program's mark where its picture is missing
} // namespace glyph

// The family of the icon font, loaded on first use ("" if it cannot be loaded).
QString iconFontFamily();
// The icon font at a pixel size.
QFont iconFont(int pixelSize);

// One glyph drawn in a colour into a square of `size` logical pixels.
QPixmap iconPixmap(char32_t glyph, const QColor& color, int size, qreal devicePixelRatio = 1.0);
// A glyph by its ligature name as the font knows it ("search", "live_tv").
QPixmap iconPixmap(const QString& name, const QColor& color, int size, qreal devicePixelRatio = 1.0);
// The same, drawn once per glyph, colour, size and ratio and kept: for painting code that draws the
// same few glyphs on every frame (cards, rows).
QPixmap cachedIconPixmap(char32_t glyph, const QColor& color, int size, qreal devicePixelRatio = 1.0);
QIcon icon(char32_t glyph, const QColor& color, int size);
QIcon icon(const QString& name, const QColor& color, int size);
