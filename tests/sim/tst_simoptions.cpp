// vq7sim's command line: values it cannot use are refused, and a fleet's options per device.

#include <QProcess>
#include <QTest>

#include "SimFleet.h"

namespace {
// The exit status that every refused row must give.
constexpr int kExitUsage = 2;
// A run whose arguments were accepted keeps running and fails this wait.
constexpr int kRunTimeoutMs = 10000;

// Path to the built simulator, under the directory named by VQ7_BUILD_DIR.
QString SimPath() {
    return qEnvironmentVariable("VQ7_BUILD_DIR") + QStringLiteral("/sim/vq7sim");
}
}  // namespace

class TestSimOptions : public QObject {
    Q_OBJECT
  private slots:
    // The real program: exit status 2 and a message that names the option, before it listens.
    void refused_data() {
        // named is the text the error must contain: mostly the option, but a bad port is named by
        // its value and an unknown fault by its name.
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("named");
        const auto row = [](const char* name, const QStringList& args, const QString& named) {
            QTest::newRow(name) << args << named;
        };
        row("count", {QStringLiteral("--drop-link-at-page"), QStringLiteral("ten")},
            QStringLiteral("--drop-link-at-page"));
        row("power cut", {QStringLiteral("--power-cut-at-page"), QStringLiteral("40th")},
            QStringLiteral("--power-cut-at-page"));
        row("negative", {QStringLiteral("--answer-delay"), QStringLiteral("-5")},
            QStringLiteral("--answer-delay"));
        row("hex byte", {QStringLiteral("--silent-after"), QStringLiteral("1FF")},
            QStringLiteral("--silent-after"));
        row("milliseconds", {QStringLiteral("--page-program-ms"), QStringLiteral("fast")},
            QStringLiteral("--page-program-ms"));
        row("list", {QStringLiteral("--xport-devinfo-at"), QStringLiteral("100,soon")},
            QStringLiteral("--xport-devinfo-at"));
        row("port", {QStringLiteral("--port"), QStringLiteral("70000")}, QStringLiteral("70000"));
        row("devices", {QStringLiteral("--devices"), QStringLiteral("0")}, QStringLiteral("--devices"));
        // Device 3 in a fleet of 2: a fault's device number is checked against --devices.
        row("fault's device",
            {QStringLiteral("--devices"), QStringLiteral("2"), QStringLiteral("--fault"),
             QStringLiteral("3:wrong-crc")},
            QStringLiteral("--fault"));
        row("fault's option", {QStringLiteral("--fault"), QStringLiteral("1:no-such-fault")},
            QStringLiteral("no-such-fault"));
        // A fault written as device:name=value is checked as the option --name would be, so the
        // message names --refuse-page.
        row("fault's value", {QStringLiteral("--fault"), QStringLiteral("1:refuse-page=x")},
            QStringLiteral("--refuse-page"));
        row("fault's power cut", {QStringLiteral("--fault"), QStringLiteral("1:power-cut-at-page=-1")},
            QStringLiteral("--power-cut-at-page"));
        row("byte", {QStringLiteral("--drop-link-at-byte"), QStringLiteral("1e3")},
            QStringLiteral("--drop-link-at-byte"));
        row("fault's byte", {QStringLiteral("--fault"), QStringLiteral("1:power-cut-at-byte=-7")},
            QStringLiteral("--power-cut-at-byte"));
        // The same check, for a --no-rw entry past the device count.
        row("device without an R/W",
            {QStringLiteral("--devices"), QStringLiteral("2"), QStringLiteral("--no-rw"),
             QStringLiteral("1,3")},
            QStringLiteral("--no-rw"));
        row("silent device server", {QStringLiteral("--silent"), QStringLiteral("first")},
            QStringLiteral("--silent"));
        // Values the hardware has none of: a device started with them is one no search finds.
        row("rw rate", {QStringLiteral("--rw-rate"), QStringLiteral("12345")}, QStringLiteral("--rw-rate"));
        // Refused although SelectorBitRate maps a selector to 57600.
        row("rw rate 57600", {QStringLiteral("--rw-rate"), QStringLiteral("57600")},
            QStringLiteral("--rw-rate"));
        row("rate after restart", {QStringLiteral("--app-rate-after-restart"), QStringLiteral("4800")},
            QStringLiteral("--app-rate-after-restart"));
        row("cpu type", {QStringLiteral("--cpu-type"), QStringLiteral("9")}, QStringLiteral("--cpu-type"));
        row("fault's cpu type", {QStringLiteral("--fault"), QStringLiteral("1:cpu-type=4")},
            QStringLiteral("--cpu-type"));
        row("serial rate", {QStringLiteral("--serial-rate"), QStringLiteral("12345")},
            QStringLiteral("--serial-rate"));
        row("udp port", {QStringLiteral("--udp-port"), QStringLiteral("x")}, QStringLiteral("--udp-port"));
        row("listen", {QStringLiteral("--listen"), QStringLiteral("nowhere")}, QStringLiteral("--listen"));
        row("model name", {QStringLiteral("--model-name"), QStringLiteral("N417W4-LONG")},
            QStringLiteral("--model-name"));
        row("version", {QStringLiteral("--new-rom-version"), QStringLiteral("1.02.0000.1")},
            QStringLiteral("--new-rom-version"));
        row("id code", {QStringLiteral("--id-code"), QStringLiteral("SHORT")}, QStringLiteral("--id-code"));
    }

    // Every option that takes a value says in --help what it is without one.
    void helpShowsDefault_data() {
        QTest::addColumn<QString>("option");
        // Each name becomes a row whose --help paragraph must mention a default.
        for (const char* name : {"listen",
                                 "port",
                                 "udp-port",
                                 "serial-rate",
                                 "transcript",
                                 "flash-in",
                                 "flash-out",
                                 "rw-rate",
                                 "model-name",
                                 "rom-version",
                                 "cpu-type",
                                 "id-code",
                                 "answer-delay",
                                 "new-rom-version",
                                 "app-rate-after-restart",
                                 "page-program-ms",
                                 "block-erase-ms",
                                 "delay-command",
                                 "xport-reset-delay",
                                 "devices"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }

    void helpShowsDefault() {
        QFETCH(QString, option);
        QProcess sim;
        // Runs the real program with --help and reads its standard output.
        sim.start(SimPath(), {QStringLiteral("--help")});
        QVERIFY(sim.waitForFinished(kRunTimeoutMs));
        const QString help = QString::fromUtf8(sim.readAllStandardOutput());
        // The option's paragraph: from its line to the next option's.
        const qsizetype at = help.indexOf(QStringLiteral("  --%1 ").arg(option));
        QVERIFY2(at >= 0, qPrintable(help));
        // The search for two spaces, the option and a trailing space keeps --port from matching
        // inside --udp-port; the paragraph runs to the next line that starts with an option, or to
        // the end of the text when none follows, as mid takes -1 to mean the rest.
        const qsizetype next = help.indexOf(QStringLiteral("\n  -"), at + 1);
        const QString paragraph = help.mid(at, next < 0 ? -1 : next - at);
        QVERIFY2(paragraph.contains(QStringLiteral("default")), qPrintable(paragraph));
    }

    void refused() {
        QFETCH(QStringList, args);
        QFETCH(QString, named);
        QProcess sim;
        // Free ports, should a row be taken after all (the row's own value comes last and counts).
        sim.start(SimPath(), QStringList{QStringLiteral("--port"), QStringLiteral("0"),
                                         QStringLiteral("--udp-port"), QStringLiteral("0")} +
                                 args);
        // A program that took its arguments would start listening and never finish, so this wait
        // fails.
        QVERIFY(sim.waitForFinished(kRunTimeoutMs));
        const QString err = QString::fromUtf8(sim.readAllStandardError());
        QCOMPARE(sim.exitCode(), kExitUsage);
        // The message must begin with the program name and contain the named text.
        QVERIFY2(err.startsWith(QStringLiteral("vq7sim: ")) && err.contains(named), qPrintable(err));
        // Standard output stays empty: the refusal comes before anything is printed.
        QVERIFY(sim.readAllStandardOutput().isEmpty());
    }

    // A fleet: each device on the next address, a fault for one alone, a file each.
    void fleet() {
        QString error;
        // DeviceOptions takes the whole argument list, program name first as in argv, and reports
        // trouble through error instead of exiting.
        const QList<SimOptions> devices = SimFleet::DeviceOptions(
            {QStringLiteral("vq7sim"), QStringLiteral("--devices"), QStringLiteral("3"),
             QStringLiteral("--fault"), QStringLiteral("2:drop-link-at-page=100"), QStringLiteral("--fault"),
             QStringLiteral("3:wrong-crc"), QStringLiteral("--fault"),
             QStringLiteral("3:power-cut-at-page=40"), QStringLiteral("--fault"),
             QStringLiteral("1:power-cut-at-byte=1234"), QStringLiteral("--fault"),
             QStringLiteral("2:drop-link-at-byte=99"), QStringLiteral("--flash-out"),
             QStringLiteral("dir/f.bin"), QStringLiteral("--real-time")},
            &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(devices.size(), 3);
        // k counts from 0, while device numbers in --fault start at 1, so a fault for device 2
        // shows at k == 1.
        for (int k = 0; k < 3; ++k) {
            const SimOptions& o = devices.at(k);
            QCOMPARE(o.server.address.toString(), QStringLiteral("127.0.0.%1").arg(k + 2));
            // The flash-out name gets the device number before its extension: dir/f.bin becomes
            // dir/f-1.bin, dir/f-2.bin and dir/f-3.bin.
            QCOMPARE(o.server.flashOut, QStringLiteral("dir/f-%1.bin").arg(k + 1));
            // --real-time reaches both the server and the boot options of every device.
            QVERIFY(o.server.realTime && o.boot.realTime);
            // Faults stay on their own device and add up there: devices 2 and 3 carry two each,
            // and the others keep -1 for counts and false for wrong-crc.
            QCOMPARE(o.boot.dropLinkAtPage, k == 1 ? 100 : -1);
            QCOMPARE(o.boot.wrongCrc, k == 2);
            QCOMPARE(o.boot.powerCutAtPage, k == 2 ? 40 : -1);
            QCOMPARE(o.server.powerCutAtByte, k == 0 ? 1234 : -1);
            QCOMPARE(o.server.dropLinkAtByte, k == 1 ? 99 : -1);
        }
    }

    // Devices without an R/W and device servers that answer no configuration query, for scans.
    void fleetForScans() {
        QString error;
        // --no-rw given twice adds up: 1 and 3, then 4.
        const QList<SimOptions> devices = SimFleet::DeviceOptions(
            {QStringLiteral("vq7sim"), QStringLiteral("--devices"), QStringLiteral("4"),
             QStringLiteral("--no-rw"), QStringLiteral("1,3"), QStringLiteral("--silent"),
             QStringLiteral("3"), QStringLiteral("--no-rw"), QStringLiteral("4")},
            &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(devices.size(), 4);
        for (int k = 0; k < 4; ++k) {
            // A device without an R/W shows as a silent application: devices 1, 3 and 4, so every
            // k but 1.
            QCOMPARE(devices.at(k).app.silent, k != 1);
            // --silent marks only device 3's device server as answering no configuration query.
            QCOMPARE(devices.at(k).xport.noAnswer, k == 2);
        }
    }
};

// Builds a main around a QCoreApplication, as the tests start processes but need no GUI.
QTEST_GUILESS_MAIN(TestSimOptions)
#include "tst_simoptions.moc"
