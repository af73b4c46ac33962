#pragma once

#include <QString>

// Small platform layer: everything that differs between Windows and the rest.
namespace platform {

// The per-user application data directory, created if needed; the temp directory on any failure.
QString supportDir();
QString joinPath(const QString& directory, const QString& name);
// Restricts a file to its owner (read/write); returns false when the platform refused.
bool restrictToOwner(const QString& filePath);

} // namespace platform
