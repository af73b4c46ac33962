#pragma once

#include <QString>
#include <QUrl>

#include <functional>

// Small platform layer: everything that differs between Windows and the rest.
namespace platform {

// The per-user application data directory, created if needed; the temp directory on any failure.
QString supportDir();
QString joinPath(const QString& directory, const QString& name);
// Restricts a file to its owner (read/write); returns false when the platform refused.
bool restrictToOwner(const QString& filePath);

// Opens a web address (http or https, with a host) in the system browser; anything else, and any
// address while no browser is set, is refused with false.
bool openInBrowser(const QString& address);
// How the system browser is reached; the interface sets it at start (this layer has no desktop services).
void setBrowserOpener(std::function<bool(const QUrl&)> opener);

// Keeps the C library's heap from growing with every thread that ever allocated: the video engine
// starts new threads for each stream, and with a heap per thread the memory a channel switch frees
// stays with the process (resident memory tripled over fifty switches). Call first thing in main.
void limitHeapsPerThread();

} // namespace platform
