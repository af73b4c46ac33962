#include "core/platform/platform.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace platform {

QString supportDir() {
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (!dir.isEmpty() && QDir().mkpath(dir))
        return QDir::toNativeSeparators(dir);
    return QDir::toNativeSeparators(QDir::tempPath());
}

QString joinPath(const QString& directory, const QString& name) {
    if (directory.endsWith(QDir::separator()))
        return directory + name;
    return directory + QDir::separator() + name;
}

bool restrictToOwner(const QString& filePath) {
    return QFile::setPermissions(filePath, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

namespace {
std::function<bool(const QUrl&)>& browserOpener() {
    static std::function<bool(const QUrl&)> opener;
    return opener;
}
} // namespace

bool openInBrowser(const QString& address) {
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    // Addresses come from the panel and the provider: nothing but a web page may leave the program.
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
        url.host().isEmpty())
        return false;
    const auto& opener = browserOpener();
    return opener && opener(url);
}

void setBrowserOpener(std::function<bool(const QUrl&)> opener) {
    browserOpener() = std::move(opener);
}

void limitHeapsPerThread() {
#if defined(__GLIBC__)
    // One shared heap; each thread still keeps its small cache of recent blocks.
    mallopt(M_ARENA_MAX, 1);
#endif
}

} // namespace platform
