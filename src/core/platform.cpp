/*
 * Finds a per-user data directory, builds file paths and narrows file permissions through Qt,
 * keeping no state between calls.
 */
#include "core/platform.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace platform {

QString supportDir() {
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (!dir.isEmpty() && QDir().mkpath(dir))
        return QDir::toNativeSeparators(dir);
    return QDir::toNativeSeparators(QDir::tempPath());
}

QString joinPath(const QString& directory, const QString& name) {
    // A root such as "C:\" already ends in the separator, so a second one is not added.
    if (directory.endsWith(QDir::separator()))
        return directory + name;
    return directory + QDir::separator() + name;
}

bool restrictToOwner(const QString& filePath) {
    return QFile::setPermissions(filePath, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

} // namespace platform
