#pragma once

#include <QString>
#include <QStringList>

// Values the viewer never edits in the program: built-in defaults, overridable by
// "kestrova.conf" (INI) in the support directory, read once at start.
struct Config {
    QString panelBase = QStringLiteral("https://panel.kestrova.tv/api/v1");
    QString contactUrl = QStringLiteral("https://kestrova.tv/contact");
    // Base addresses, asked in order with the paths "/country/", "/country-iso" and "/".
    QStringList countryProviders{QStringLiteral("https://ipapi.co"), QStringLiteral("https://ifconfig.co"),
                                 QStringLiteral("https://api.country.is")};
    QString tmdbApiBase = QStringLiteral("https://api.themoviedb.org/3");
    QString tmdbApiKey; // no built-in key
    // The viewer's own key from the preferences; it wins over the file's.
    QString tmdbViewerKey;
    QString tmdbImageBase = QStringLiteral("https://image.tmdb.org/t/p/");
    QString videoWatchPage = QStringLiteral("https://www.youtube.com/watch");

    // Defaults overridden by the file's keys; an unreadable or missing file keeps the defaults.
    static Config fromFile(const QString& iniPath);

    // The film-database key new clients use.
    QString tmdbKey() const { return tmdbViewerKey.isEmpty() ? tmdbApiKey : tmdbViewerKey; }

    // The configuration of this run (defaults until start-up loads the file).
    static const Config& current();
    static void setCurrent(const Config& config);
    // Puts the viewer's key into the configuration of this run ("" goes back to the file's).
    static void setViewerTmdbKey(const QString& key);
};
