#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>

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

    using MacSource = std::function<QCoro::Task<QString>()>;

private:
    friend struct DeviceInfoTestAccess;
    // Where resolve() gets the MAC (tests count the runs); an empty function restores primaryMac.
    static void _setMacSource(MacSource source);
};

// The first MAC address in "getmac /fo csv /nh" output, upper case with ":" separators; "" when none.
QString parseGetmacOutput(const QString& output);
// The primary MAC of this machine (getmac on Windows, the network interfaces elsewhere).
QCoro::Task<QString> primaryMac();

// Runs a MAC listing command (getmac) and parses its output; "" when it cannot run or fails.
QCoro::Task<QString> macFromCommand(QString program, QStringList arguments);

// One network interface as the MAC search sees it (systems without getmac).
struct NetInterfaceInfo {
    QString name;
    QString mac;           // any of the usual text forms
    int index = 0;         // the system's interface index; lower comes first
    bool up = false;
    bool loopback = false;
    bool physical = false; // backed by hardware (Linux: /sys/class/net/<name>/device exists)
};
// The MAC of the first physical, up interface that is not loopback nor virtual by name
// (docker*, veth*, br-*, virbr*, vmnet*, ...), in the getmac text form; "" when none.
QString choosePrimaryMac(QList<NetInterfaceInfo> interfaces);
// This machine's interfaces.
QList<NetInterfaceInfo> listInterfaces();
