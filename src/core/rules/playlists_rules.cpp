/*
 * Sorts a provider's account status text into three states with a text key for each, and checks
 * typed playlist addresses.
 */
#include "core/rules/playlists_rules.h"

#include <QUrl>

AccountStatus accountStatusOf(const QString& status) {
    const QString lower = status.toLower();
    if (lower == QLatin1String("expired"))
        return AccountStatus::expired;
    if (lower == QLatin1String("banned") || lower == QLatin1String("blocked") || lower == QLatin1String("disabled"))
        return AccountStatus::blocked;
    // An empty or unknown status counts as active, so only the words listed above raise a warning
    // state.
    return AccountStatus::active;
}

QString accountStatusKey(AccountStatus status) {
    switch (status) {
    case AccountStatus::expired:
        return QStringLiteral("status.expired");
    case AccountStatus::blocked:
        return QStringLiteral("status.blocked");
    case AccountStatus::active:
        break;
    }
    return QStringLiteral("status.active");
}

bool isPlaylistAddress(const QString& text) {
    // StrictMode rejects malformed input instead of repairing it. A bare host name has no scheme
    // and fails below.
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
           !url.host().isEmpty();
}
