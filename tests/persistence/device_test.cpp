// DeviceInfo: getmac output, the id vectors, the interface choice and the once-per-run cache.
#include "core/platform/config.h"
#include "core/platform/device.h"
#include "test_env.h"

#include <QFile>
#include <QRegularExpression>
#include <QSysInfo>

#include <qcoro/qcorotimer.h>

#include <gtest/gtest.h>

using testing_support::await;
using testing_support::TempSupportDir;

// Replaces the MAC lookup of resolve().
struct DeviceInfoTestAccess {
    // The source is shared by the whole process, so a test that sets one must have it cleared
    // afterwards; DeviceResolve does this in TearDown.
    static void setMacSource(DeviceInfo::MacSource source) { DeviceInfo::_setMacSource(std::move(source)); }
};

namespace {

// The name becomes part of the test name, so it must be unique and use only letters and digits. An
// empty mac means that no address may be found.
struct GetmacCase {
    const char* name;
    const char* output;
    const char* mac;
};

class GetmacOutput : public ::testing::TestWithParam<GetmacCase> {};

const QRegularExpression kIdForm(QStringLiteral("^[A-Z0-9]{6}$"));
const QRegularExpression kMacForm(QStringLiteral("^([0-9A-F]{2}:){5}[0-9A-F]{2}$"));

} // namespace

TEST_P(GetmacOutput, FirstLineWithAnAddressDecides) {
    // The result is expected in upper case with colons, whatever case and separator the output
    // used.
    EXPECT_EQ(parseGetmacOutput(QString::fromUtf8(GetParam().output)), QString::fromUtf8(GetParam().mac));
}

// In DisconnectedFirst the "N/A" line is passed over and the second line wins, although the third
// holds an address too. NoAddressOnlyGuid makes sure that the hyphenated hex groups of a GUID are
// not taken for an address.
INSTANTIATE_TEST_SUITE_P(
    Samples, GetmacOutput,
    ::testing::Values(
        GetmacCase{"OneAdapter",
                   "\"Ethernet\",\"00-1A-2B-3C-4D-5E\",\"\\Device\\Tcpip_{4D36E972-E325-11CE-BFC1-08002BE10318}\"\r\n",
                   "00:1A:2B:3C:4D:5E"},
        GetmacCase{"DisconnectedFirst",
                   "\"Ethernet 2\",\"N/A\",\"Hardware not present\"\r\n"
                   "\"Wi-Fi\",\"a4-5e-60-c1-22-3f\",\"\\Device\\Tcpip_{0A1B2C3D-1111-2222-3333-444455556666}\"\r\n"
                   "\"Ethernet\",\"00-1A-2B-3C-4D-5E\",\"Media disconnected\"\r\n",
                   "A4:5E:60:C1:22:3F"},
        GetmacCase{"DisabledOnly", "\"Wi-Fi\",\"Disabled\",\"Disconnected\"\r\n", ""},
        GetmacCase{"ColonsLowerCase", "eth0 0a:1b:2c:3d:4e:5f\n", "0A:1B:2C:3D:4E:5F"},
        GetmacCase{"BareLfAndBlankLines", "\n\n\"Ethernet\",\"DE-AD-BE-EF-00-01\",\"x\"\n", "DE:AD:BE:EF:00:01"},
        GetmacCase{"Empty", "", ""},
        GetmacCase{"NoAddressOnlyGuid", "\"x\",\"\",\"{4D36E972-E325-11CE-BFC1-08002BE10318}\"", ""}),
    [](const ::testing::TestParamInfo<GetmacCase>& param) { return std::string(param.param.name); });

// The ids are fixed texts, so a change in how compute() combines or encodes its inputs shows up
// here, even one that is consistent with itself. An empty MAC is a valid input and still gives an
// id.
TEST(DeviceId, CrossCheckVectors) {
    const QString base = QStringLiteral("https://panel.example.com/v1");
    const DeviceInfo a = DeviceInfo::compute("00:1A:2B:3C:4D:5E", "LIVINGROOM-PC", base);
    EXPECT_EQ(a.deviceId, "D7UCR5");
    EXPECT_EQ(a.mac, "00:1A:2B:3C:4D:5E");
    EXPECT_EQ(DeviceInfo::compute("", "DESKTOP-1", base).deviceId, "T6SEN1");
    // Any input changes the id.
    EXPECT_NE(DeviceInfo::compute("00:1A:2B:3C:4D:5E", "LIVINGROOM-PC", base + "/").deviceId, "D7UCR5");
}

TEST(DeviceMac, ChoosesAPhysicalUpInterface) {
    // The defaults describe a usable card: up, physical, not loopback. docker0, veth12ab, br-5f3e,
    // virbr0 and vmnet8 keep them and have non-zero addresses, so these flags alone can't exclude
    // them.
    auto nic = [](const char* name, const char* mac, int index, bool up = true, bool physical = true,
                  bool loopback = false) {
        NetInterfaceInfo i;
        i.name = name;
        i.mac = mac;
        i.index = index;
        i.up = up;
        i.physical = physical;
        i.loopback = loopback;
        return i;
    };
    const QList<NetInterfaceInfo> noise{
        nic("lo", "00:00:00:00:00:00", 1, true, false, true),
        nic("docker0", "02:42:ac:11:00:01", 2),
        nic("veth12ab", "3a:1b:2c:3d:4e:5f", 3),
        nic("br-5f3e", "02:42:0a:0b:0c:0d", 4),
        nic("virbr0", "52:54:00:aa:bb:cc", 5),
        nic("vmnet8", "00:50:56:c0:00:08", 6),
        nic("wg0", "", 7),
        nic("tun0", "", 8),
        nic("dummy0", "aa:bb:cc:dd:ee:ff", 9, true, false),
        nic("enp0s31f6", "11:22:33:44:55:66", 10, false),   // down
        nic("eth9", "00:00:00:00:00:00", 11),               // no address
    };
    EXPECT_EQ(choosePrimaryMac(noise), "");
    QList<NetInterfaceInfo> withReal = noise;
    // The wireless card has index 13 and comes first in the list, eno1 has index 12 and comes
    // second. Taking the first usable item would give the wrong address. eno1 is also written with
    // hyphens in lower case, to check the conversion.
    withReal << nic("wlp2s0", "a4:5e:60:c1:22:3f", 13) << nic("eno1", "00-1a-2b-3c-4d-5e", 12);
    EXPECT_EQ(choosePrimaryMac(withReal), "00:1A:2B:3C:4D:5E"); // lowest index first
    EXPECT_EQ(choosePrimaryMac({}), "");
}

TEST(DeviceMac, ThisMachineGivesTheTextFormOrNothing) {
    const QString mac = await(primaryMac());
    // A build machine may have no suitable interface, so an empty text is accepted beside a
    // well-formed address.
    EXPECT_TRUE(mac.isEmpty() || kMacForm.match(mac).hasMatch()) << mac.toStdString();
}

TEST(DeviceMac, CommandOutputIsParsedAndAMissingCommandGivesNothing) {
    TempSupportDir dir;
    const QString script = dir.file("getmac");
    {
        // The inner block closes the file before it is run. That writes out buffered bytes, and
        // Linux refuses to execute a file that is still open for writing.
        QFile f(script);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The script ignores its arguments and prints two CSV lines, the first without an address.
        // The doubled backslashes leave \r and \n for the shell's printf to turn into line ends.
        f.write("#!/bin/sh\nprintf '\"Ethernet 2\",\"N/A\",\"Hardware not present\"\\r\\n"
                "\"Ethernet\",\"00-1a-2b-3c-4d-5e\",\"x\"\\r\\n'\n");
    }
    QFile::setPermissions(script, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_EQ(await(macFromCommand(script, {"/fo", "csv", "/nh"})), "00:1A:2B:3C:4D:5E");
    // A command that can't be started has to end in an empty text, not in an exception or an
    // endless wait.
    EXPECT_EQ(await(macFromCommand(dir.file("no-such-getmac.exe"), {"/fo", "csv", "/nh"})), "");
}

class DeviceResolve : public ::testing::Test {
protected:
    // The panel base is part of the id, so it is fixed before the cache is cleared. A result left
    // from another test would otherwise hide both the new base and the new MAC source.
    void SetUp() override {
        saved = Config::current();
        Config changed = saved;
        changed.panelBase = QStringLiteral("https://panel.example.com/v1");
        Config::setCurrent(changed);
        DeviceInfo::resetCache();
    }
    // Undoes all process-wide changes. The source goes first, because the tests' lambdas refer to
    // local counters that no longer exist once the test body has returned.
    void TearDown() override {
        DeviceInfoTestAccess::setMacSource({});
        DeviceInfo::resetCache();
        Config::setCurrent(saved);
    }
    Config saved;
};

TEST_F(DeviceResolve, ComputedOncePerRunFromMacHostAndPanelBase) {
    // Counts the calls of the source. Equal ids alone would not prove caching, since two
    // computations from the same inputs give the same id.
    int runs = 0;
    DeviceInfoTestAccess::setMacSource([&runs]() -> QCoro::Task<QString> {
        ++runs;
        co_return QStringLiteral("00:1A:2B:3C:4D:5E");
    });
    const DeviceInfo first = await(DeviceInfo::resolve());
    const DeviceInfo second = await(DeviceInfo::resolve());
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(first.deviceId, second.deviceId);
    EXPECT_EQ(first.mac, "00:1A:2B:3C:4D:5E");
    // The expected id is worked out from the real host name, so the test holds on any machine.
    const DeviceInfo expected =
        DeviceInfo::compute("00:1A:2B:3C:4D:5E", QSysInfo::machineHostName(), "https://panel.example.com/v1");
    EXPECT_EQ(first.deviceId, expected.deviceId);
}

TEST_F(DeviceResolve, CallersWaitingTogetherShareOneComputation) {
    int runs = 0;
    DeviceInfoTestAccess::setMacSource([&runs]() -> QCoro::Task<QString> {
        ++runs;
        // The pause keeps the first computation unfinished while the second caller arrives.
        // Without it the source could finish within the first resolve(), and only the cache would
        // be tested.
        auto pause = QCoro::sleepFor(std::chrono::milliseconds(50));
        co_await std::move(pause);
        co_return QStringLiteral("DE:AD:BE:EF:00:01");
    });
    // Both calls are made before either is awaited; awaiting the first one here would remove the
    // overlap.
    auto a = DeviceInfo::resolve();
    auto b = DeviceInfo::resolve();
    const DeviceInfo ra = await(std::move(a));
    const DeviceInfo rb = await(std::move(b));
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(ra.deviceId, rb.deviceId);
    EXPECT_EQ(rb.mac, "DE:AD:BE:EF:00:01");
}

TEST_F(DeviceResolve, NeverRaisesAndStillGivesAnId) {
    DeviceInfoTestAccess::setMacSource([]() -> QCoro::Task<QString> {
        throw std::runtime_error("no command");
        // Never reached, but the co_return makes the lambda a coroutine. The exception is
        // therefore kept in the task and appears when it is awaited, not when the source is
        // called.
        co_return QString();
    });
    const DeviceInfo info = await(DeviceInfo::resolve());
    // The failed lookup counts as an empty MAC, and the id is still formed from the other inputs.
    EXPECT_EQ(info.mac, "");
    EXPECT_TRUE(kIdForm.match(info.deviceId).hasMatch()) << info.deviceId.toStdString();
}

TEST_F(DeviceResolve, RealMachine) {
    // No source is set here, so this takes the real lookup. Only the form can be checked, as the
    // values depend on the machine.
    const DeviceInfo info = await(DeviceInfo::resolve());
    EXPECT_TRUE(kIdForm.match(info.deviceId).hasMatch());
    EXPECT_TRUE(info.mac.isEmpty() || kMacForm.match(info.mac).hasMatch());
}
