/*
 * Reads the INI file over the built-in defaults and holds the one configuration object of the run.
 * A loaded Config takes effect only through setCurrent, which replaces the whole object, viewer
 * key included, so setViewerTmdbKey belongs after it.
 */
#include "core/platform/config.h"

#include <QFileInfo>
#include <QSettings>

namespace {

Config& currentConfig() {
    static Config config;
    return config;
}

void overrideText(const QSettings& ini, const char* key, QString& target) {
    const QVariant v = ini.value(QLatin1String(key));
    // A missing key keeps the default, while a key present with an empty value replaces it with
    // "".
    if (v.isValid())
        target = v.toString().trimmed();
}

} // namespace

Config Config::fromFile(const QString& iniPath) {
    Config config;
    if (!QFileInfo(iniPath).isReadable())
        return config;
    const QSettings ini(iniPath, QSettings::IniFormat);
    overrideText(ini, "panelBase", config.panelBase);
    overrideText(ini, "contactUrl", config.contactUrl);
    overrideText(ini, "tmdbApiBase", config.tmdbApiBase);
    overrideText(ini, "tmdbApiKey", config.tmdbApiKey);
    overrideText(ini, "tmdbImageBase", config.tmdbImageBase);
    overrideText(ini, "videoWatchPage", config.videoWatchPage);
    const QVariant providers = ini.value(QStringLiteral("countryProviders"));
    if (providers.isValid()) {
        // The file's list replaces the defaults instead of extending them; blank entries are
        // dropped, so an empty value leaves no providers.
        QStringList list;
        for (const QString& item : providers.toStringList())
            if (!item.trimmed().isEmpty())
                list << item.trimmed();
        config.countryProviders = list;
    }
    return config;
}

const Config& Config::current() { return currentConfig(); }
void Config::setCurrent(const Config& config) { currentConfig() = config; }
void Config::setViewerTmdbKey(const QString& key) { currentConfig().tmdbViewerKey = key.trimmed(); }
