#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

// This PC as the management panel knows it: a six-character id and the primary MAC address.
struct DeviceInfo {
    QString deviceId;
    QString mac; // "00:1A:2B:3C:4D:5E" or ""

    // The record of this run, computed on the first call; never raises.
    static QCoro::Task<DeviceInfo> resolve();
    // Computes a record without the cache (tests and the panel-base override use it).
    static DeviceInfo compute(const QString& mac, const QString& hostName, const QString& panelBase);
    // Forgets the cached record (tests).
    static void resetCache();
};

// The first MAC address in "getmac /fo csv /nh" output, upper case with ":" separators; "" when none.
QString _parseGetmacOutput(const QString& output);
// The primary MAC of this machine (getmac on Windows, the network interfaces elsewhere).
QCoro::Task<QString> _primaryMac();
