// Device identity: the primary MAC address and the six-character id derived from it.
#include "core/platform/device.h"

#include "core/platform/config.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QFuture>
#include <QNetworkInterface>
#include <QProcess>
#include <QPromise>
#include <QRegularExpression>
#include <QSysInfo>
#include <QTimer>

#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>

namespace {

// The 36 characters match the "% 36" in compute; reordering them would change the id of every
// machine.
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
// getmac answers at once; the bound only keeps a hung command from holding the id for ever.
constexpr std::chrono::seconds kCommandTimeout{15};

// Shared by all resolve() calls and not locked, so resolve() and resetCache() must stay on one
// thread.
struct ResolveState {
    std::optional<DeviceInfo> cached;
    // The computation in progress, shared by callers that ask before it is cached.
    std::optional<QFuture<DeviceInfo>> pending;
    DeviceInfo::MacSource source;
    // Raised by each resetCache(), so a computation begun before a reset can tell that its result
    // is no longer wanted in the cache.
    int generation = 0;
};

ResolveState& state() {
    static ResolveState s;
    return s;
}

// Reuses the getmac parser to bring an interface address to upper case with colons; text without
// six hex pairs gives "".
QString macText(const QString& any) { return parseGetmacOutput(any); }

// Matches the start of the name in any letter case, so "docker0" and "Tun1" are both virtual. The
// dash in "br-" keeps that entry from matching every name that begins with "br".
bool virtualByName(const QString& name) {
    static const char* const prefixes[] = {"docker", "veth",  "br-",   "virbr", "vmnet", "vboxnet", "tun",
                                           "tap",    "wg",    "zt",    "lxc",   "lxd",   "cni",     "flannel",
                                           "cali",   "vxlan", "ifb",   "dummy", "utun",  "awdl",    "llw",
                                           "bridge", "gif",   "stf",   "tailscale", "podman", "kube"};
    return std::any_of(std::begin(prefixes), std::end(prefixes),
                       [&name](const char* p) { return name.startsWith(QLatin1String(p), Qt::CaseInsensitive); });
}

} // namespace

// Stops at the first line holding an address and ignores the text around it, so a quoted CSV field
// needs no unpacking: "00-1a-2b-3c-4d-5e" becomes 00:1A:2B:3C:4D:5E.
QString parseGetmacOutput(const QString& output) {
    static const QRegularExpression address(QStringLiteral("([0-9A-Fa-f]{2}[:-]){5}[0-9A-Fa-f]{2}"));
    const QStringList lines = output.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
    for (const QString& line : lines) {
        const QRegularExpressionMatch m = address.match(line);
        if (m.hasMatch())
            return m.captured(0).toUpper().replace(QLatin1Char('-'), QLatin1Char(':'));
    }
    return QString();
}

// Turns the process signals into one awaitable bool. The process and the timer live in the
// coroutine frame, so both outlast the wait.
QCoro::Task<QString> macFromCommand(QString program, QStringList arguments) {
    QProcess process;
    // Settled once by whichever comes first: the end of the command, a failed start, the bound.
    auto outcome = std::make_shared<QPromise<bool>>();
    auto settled = std::make_shared<bool>(false);
    const QFuture<bool> done = outcome->future();
    outcome->start();
    auto settle = [outcome, settled](bool ok) {
        // More than one signal can arrive: killing a command after the time limit makes it report
        // its end as well. Only the first may add a result and finish the promise.
        if (*settled)
            return;
        *settled = true;
        outcome->addResult(ok);
        outcome->finish();
    };
    // Only a crash counts as failure here; the exit code is ignored, and a command that ended with
    // an error code still has its output parsed.
    QObject::connect(&process, &QProcess::finished,
                     [settle](int, QProcess::ExitStatus status) { settle(status == QProcess::NormalExit); });
    // Other errors are left to the finished signal or the time limit; a command that never started
    // sends no finished signal, so it must be settled here.
    QObject::connect(&process, &QProcess::errorOccurred, [settle](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            settle(false);
    });
    QTimer bound;
    bound.setSingleShot(true);
    QObject::connect(&bound, &QTimer::timeout, [settle]() { settle(false); });
    bound.start(kCommandTimeout);
    // Started last, because a failed start may be signalled from inside start() and the handlers
    // must already be connected. A future settled that early still completes the wait below.
    process.start(program, arguments, QIODevice::ReadOnly);
    const bool ok = co_await done;
    if (!ok) {
        // Still running means the time limit passed. The wait after the kill blocks this thread
        // for at most one second and lets the process end before its object is destroyed.
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(1000);
        }
        co_return QString();
    }
    co_return parseGetmacOutput(QString::fromLocal8Bit(process.readAllStandardOutput()));
}

// Takes the list by value, so sorting leaves the caller's order alone. With docker0 at index 2,
// eth0 down at 3 and a physical wlan0 up at 4, the address of wlan0 is chosen.
QString choosePrimaryMac(QList<NetInterfaceInfo> interfaces) {
    std::stable_sort(interfaces.begin(), interfaces.end(),
                     [](const NetInterfaceInfo& a, const NetInterfaceInfo& b) { return a.index < b.index; });
    static const QString none = QStringLiteral("00:00:00:00:00:00");
    for (const NetInterfaceInfo& i : interfaces) {
        if (!i.up || i.loopback || !i.physical || virtualByName(i.name))
            continue;
        const QString mac = macText(i.mac);
        // An interface with no usable address is passed over and the search goes on to the next
        // index.
        if (!mac.isEmpty() && mac != none)
            return mac;
    }
    return QString();
}

QList<NetInterfaceInfo> listInterfaces() {
    // Where the kernel shows its devices, a physical interface is one backed by a device.
    const QDir sysNet(QStringLiteral("/sys/class/net"));
    const bool haveSysfs = sysNet.exists();
    QList<NetInterfaceInfo> out;
    const QList<QNetworkInterface> all = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface& n : all) {
        NetInterfaceInfo info;
        info.name = n.name();
        info.mac = n.hardwareAddress();
        info.index = n.index();
        info.up = n.flags().testFlag(QNetworkInterface::IsUp);
        info.loopback = n.flags().testFlag(QNetworkInterface::IsLoopBack) || n.type() == QNetworkInterface::Loopback;
        // Without /sys/class/net the interface type is the only hint, so just Ethernet and Wi-Fi
        // count as physical.
        if (haveSysfs)
            info.physical = QFileInfo::exists(sysNet.filePath(n.name() + QStringLiteral("/device")));
        else
            info.physical = n.type() == QNetworkInterface::Ethernet || n.type() == QNetworkInterface::Wifi;
        out << info;
    }
    return out;
}

QCoro::Task<QString> primaryMac() {
#ifdef Q_OS_WIN
    // By its full path, so no "getmac" elsewhere on the search path can stand in for it.
    const QString root = qEnvironmentVariable("SystemRoot", QStringLiteral("C:\\Windows"));
    const QString program = QDir::toNativeSeparators(QDir(root).filePath(QStringLiteral("System32/getmac.exe")));
    QCoro::Task<QString> run =
        macFromCommand(program, {QStringLiteral("/fo"), QStringLiteral("csv"), QStringLiteral("/nh")});
    co_return co_await std::move(run);
#else
    co_return choosePrimaryMac(listInterfaces());
#endif
}

// The id depends on the exact text "mac|host|windows|panelBase", with "windows" fixed on every
// platform. Changing its order, separators or case gives every machine a new id.
DeviceInfo DeviceInfo::compute(const QString& mac, const QString& hostName, const QString& panelBase) {
    const QString text = mac + QLatin1Char('|') + hostName + QStringLiteral("|windows|") + panelBase;
    const QByteArray hash = QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256);
    QString id;
    // Uses the first six hash bytes, one character each: byte 255 gives 255 % 36 = 3, which is
    // "D". The cast to unsigned matters because a negative char would index before the alphabet.
    for (int i = 0; i < 6; ++i)
        id += QLatin1Char(kAlphabet[static_cast<unsigned char>(hash[i]) % 36]);
    return DeviceInfo{id, mac};
}

// Does not stop a lookup in progress: its callers still get their record, but the next resolve()
// starts afresh.
void DeviceInfo::resetCache() {
    ResolveState& s = state();
    s.cached.reset();
    s.pending.reset();
    ++s.generation;
}

// Leaves the cache as it is, so a new source is used only once resetCache() has cleared any cached
// or pending record.
void DeviceInfo::_setMacSource(MacSource source) { state().source = std::move(source); }

// Answers from the cache, else joins the computation in progress, else starts one, so overlapping
// callers share a single MAC lookup.
QCoro::Task<DeviceInfo> DeviceInfo::resolve() {
    ResolveState& s = state();
    if (s.cached)
        co_return DeviceInfo(*s.cached); // a copy: QCoro 0.8 moves from a co_returned non-const lvalue
    if (s.pending) {
        // Copied out because resetCache() may clear the shared field while this caller is
        // suspended.
        const QFuture<DeviceInfo> pending = *s.pending;
        co_return co_await pending;
    }
    auto promise = std::make_shared<QPromise<DeviceInfo>>();
    // Published before the first suspension, so a caller arriving during the lookup finds it and
    // does not start a second one.
    s.pending = promise->future();
    promise->start();
    const int generation = s.generation;
    QString mac;
    try {
        // The task is named: GCC 12 can destroy a temporary inside co_await twice.
        QCoro::Task<QString> lookup = s.source ? s.source() : primaryMac();
        mac = co_await std::move(lookup);
    } catch (...) {
        mac.clear(); // never raises: a PC without a detectable MAC still gets an id
    }
    // The panel address is read here and the result is then cached, so the configuration must be
    // loaded before the first resolve(); a later change does not alter the id.
    const DeviceInfo info = compute(mac, QSysInfo::machineHostName(), Config::current().panelBase);
    // If the lookup began at generation 0 and a reset made it 1, the record is not cached and a
    // newer pending computation is left untouched.
    if (generation == s.generation) {
        s.cached = info;
        s.pending.reset();
    }
    // Done after the cache is updated, so waiters resume with the shared state settled; they get
    // this record even when a reset kept it out of the cache.
    promise->addResult(info);
    promise->finish();
    co_return info;
}
