// `vq7update-cli scan` against `vq7sim --devices 4` in a private network namespace of its own (only
// loopback there): the device servers found among silent addresses, their speeds, what --check finds
// behind each, the speed a device server without an R/W is set back to, the hosts file it writes as
// `update --hosts` reads it, and the ranges it refuses.

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include "CliRunner.h"

namespace {

constexpr int kRunTimeoutMs = 180000;
constexpr int kDevices = 4;

// Device 1 (127.0.0.2): an R/W, device information 300 ms after every query; device 2 (127.0.0.3):
// no R/W, its device server at 9600 bit/s; device 3 (127.0.0.4): a device server that answers no
// query; device 4 (127.0.0.5): its device server at 57600 bit/s, the R/W at 19200 as the others.
const QStringList kFleet = {QStringLiteral("--devices"), QString::number(kDevices),
                            QStringLiteral("--no-rw"),   QStringLiteral("2"),
                            QStringLiteral("--silent"),  QStringLiteral("3"),
                            QStringLiteral("--fault"),   QStringLiteral("2:serial-rate=9600"),
                            QStringLiteral("--fault"),   QStringLiteral("4:serial-rate=57600"),
                            QStringLiteral("--fault"),   QStringLiteral("1:xport-devinfo-after-query"),
                            QStringLiteral("--fault"),   QStringLiteral("1:xport-devinfo-at=300")};

// Inside the namespace: loopback up with 127.0.0.2 on it, the simulator (when it has arguments)
// until every device listens, then each command file's arguments for the command line, in turn;
// where a `.when` file names a text, an interrupt once the command's standard error shows it: SIGTERM,
// which the program takes as it takes Ctrl+C (a background job of a script ignores SIGINT, and the
// program leaves an ignored SIGINT ignored).
const char* const kScript = R"sh(
set -u
ip link set lo up && ip addr add 127.0.0.2/8 dev lo || exit 97
out=$1 sim=$2 cli=$3 devices=$4
shift 4
if [ "$devices" -gt 0 ]; then
  "$sim" "$@" >"$out/sim.log" 2>&1 &
  simpid=$!
  trap 'kill $simpid 2>/dev/null; wait $simpid 2>/dev/null' EXIT
  for _ in $(seq 100); do
    [ "$(grep -c listening "$out/sim.log")" -ge "$devices" ] && break
    kill -0 $simpid 2>/dev/null || exit 98
    sleep 0.05
  done
fi
for f in "$out"/cmd*.args; do
  stem=${f%.args}
  mapfile -t args <"$f"
  VQ7_TEST_PAUSE_MS=2 "$cli" "${args[@]}" >"$stem.out" 2>"$stem.err" &
  pid=$!
  if [ -f "$stem.when" ]; then
    for _ in $(seq 600); do
      grep -q -F -- "$(cat "$stem.when")" "$stem.err" && { kill -TERM $pid; break; }
      kill -0 $pid 2>/dev/null || break
      sleep 0.1
    done
  fi
  wait $pid
  echo $? >"$stem.rc"
done
)sh";

// One run of the command line; `interruptWhen`: interrupted once its standard error shows this.
struct Command {
    Command(const QStringList& arguments, const QString& when = {}) : args(arguments), interruptWhen(when) {}
    QStringList args;
    QString interruptWhen;
};

struct Step {
    int exitCode = -1;
    QString out;
    QString err;
    QString Describe() const { return QStringLiteral("exit %1\n%2\n%3").arg(exitCode).arg(out, err); }
};

QString ReadText(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

bool NamespacesAllowed() {
    return QProcess::execute(QStringLiteral("unshare"), {QStringLiteral("-rn"), QStringLiteral("true")}) == 0;
}

// Runs `commands` in one namespace beside `vq7sim simArgs` (none: no simulator); empty when the run
// itself failed (the message in `failure`).
QList<Step> RunInNamespace(const QTemporaryDir& dir, int devices, const QStringList& simArgs,
                           const QList<Command>& commands, QString* failure, const QString& locale = {}) {
    const auto write = [&dir](const QString& name, const QString& text) {
        QFile f(dir.filePath(name));
        return f.open(QIODevice::WriteOnly) && f.write(text.toUtf8()) == text.toUtf8().size();
    };
    for (int i = 0; i < commands.size(); ++i) {
        const QString stem = QStringLiteral("cmd%1").arg(i, 2, 10, QLatin1Char('0'));
        if (!write(stem + QStringLiteral(".args"),
                   commands.at(i).args.join(QLatin1Char('\n')) + QLatin1Char('\n')) ||
            (!commands.at(i).interruptWhen.isEmpty() &&
             !write(stem + QStringLiteral(".when"), commands.at(i).interruptWhen))) {
            *failure = QStringLiteral("cannot write the commands");
            return {};
        }
    }
    QProcess run;
    run.setProcessChannelMode(QProcess::MergedChannels);
    if (!locale.isEmpty()) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("LC_ALL"), locale);
        env.remove(QStringLiteral("LANGUAGE"));
        run.setProcessEnvironment(env);
    }
    run.start(QStringLiteral("unshare"),
              QStringList{QStringLiteral("-rn"), QStringLiteral("bash"), QStringLiteral("-c"),
                          QString::fromLatin1(kScript), QStringLiteral("scan-test"), dir.path(),
                          qEnvironmentVariable("VQ7_BUILD_DIR") + QStringLiteral("/sim/vq7sim"), CliPath(),
                          QString::number(devices)} +
                  simArgs);
    if (!run.waitForFinished(kRunTimeoutMs)) {
        run.kill();
        run.waitForFinished();
        *failure = QStringLiteral("the namespace's run did not end in time");
        return {};
    }
    if (run.exitCode() != 0) {
        *failure =
            QStringLiteral("the namespace's run failed (%1): %2\n%3")
                .arg(run.exitCode())
                .arg(QString::fromUtf8(run.readAll()), ReadText(dir.filePath(QStringLiteral("sim.log"))));
        return {};
    }
    QList<Step> steps;
    for (int i = 0; i < commands.size(); ++i) {
        const QString stem = dir.filePath(QStringLiteral("cmd%1").arg(i, 2, 10, QLatin1Char('0')));
        bool ok = false;
        const int code = ReadText(stem + QStringLiteral(".rc")).trimmed().toInt(&ok);
        steps.append({ok ? code : -1, ReadText(stem + QStringLiteral(".out")),
                      ReadText(stem + QStringLiteral(".err"))});
    }
    return steps;
}

// The rows of `scan --json`, by address.
QHash<QString, QJsonObject> JsonRows(const QString& out) {
    QHash<QString, QJsonObject> rows;
    for (const QJsonValue& v : QJsonDocument::fromJson(out.toUtf8()).array())
        rows.insert(v.toObject().value(QStringLiteral("address")).toString(), v.toObject());
    return rows;
}

// The table's line of `address`.
QString TableLine(const QString& out, const QString& address) {
    for (const QString& line : out.split(QLatin1Char('\n')))
        if (line.startsWith(address + QLatin1Char(' ')))
            return line.simplified();
    return {};
}

const QStringList kSlash24 = {QStringLiteral("scan"), QStringLiteral("127.0.0.0/24")};

}  // namespace

class TestScan : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase() {
        if (!NamespacesAllowed())
            QSKIP("no private network namespace here (unshare -rn): scans run only inside one");
    }

    // Scan, check, scan again, then the hosts file read back by a dry-run update.
    void scanCheckAndUpdateHosts() {
        QTemporaryDir dir;
        const QString hosts = dir.filePath(QStringLiteral("found.txt"));
        const QString csv = dir.filePath(QStringLiteral("scan.csv"));
        QString failure;
        const QList<Step> steps = RunInNamespace(
            dir, kDevices, kFleet,
            {kSlash24 + QStringList{QStringLiteral("--json")},
             kSlash24 + QStringList{QStringLiteral("--check"), QStringLiteral("--parallel"),
                                    QStringLiteral("4"), QStringLiteral("--write-hosts"), hosts,
                                    QStringLiteral("--csv"), csv},
             kSlash24 + QStringList{QStringLiteral("--json")},
             QStringList{QStringLiteral("update"), QStringLiteral("--hosts"), hosts,
                         QStringLiteral("--dry-run"), QStringLiteral("--parallel"), QStringLiteral("2")},
             QStringList{QStringLiteral("scan"), QStringLiteral("127.0.0.100-110")}},
            &failure);
        QVERIFY2(steps.size() == 5, qPrintable(failure));
        const Step& before = steps.at(0);
        const Step& check = steps.at(1);
        const Step& after = steps.at(2);
        const Step& update = steps.at(3);
        const Step& nobody = steps.at(4);

        // The silent device server and the 251 addresses where nothing listens are not there.
        QVERIFY2(before.exitCode == 0, qPrintable(before.Describe()));
        const auto found = JsonRows(before.out);
        QCOMPARE(QStringList(found.keys()).size(), 3);
        QCOMPARE(found.value("127.0.0.2").value("speed").toInt(), 19200);
        QCOMPARE(found.value("127.0.0.3").value("speed").toInt(), 9600);
        QCOMPARE(found.value("127.0.0.5").value("speed").toInt(), 57600);
        QCOMPARE(found.value("127.0.0.5").value("selector").toInt(), 0x9);
        QCOMPARE(found.value("127.0.0.2").value("id").toString(), QStringLiteral("V7"));
        QCOMPARE(found.value("127.0.0.2").value("firmware").toString(), QStringLiteral("6.5"));
        QCOMPARE(found.value("127.0.0.2").value("mac").toString(), QStringLiteral("02-56-51-37-00-01"));
        QCOMPARE(found.value("127.0.0.3").value("mac").toString(), QString());
        // One query each, and once more for each address that stayed silent.
        QVERIFY2(before.err.contains(
                     QStringLiteral("3 device servers answered of 254 addresses asked (505 datagrams")),
                 qPrintable(before.err));

        QVERIFY2(check.exitCode == 0, qPrintable(check.Describe()));
        QCOMPARE(TableLine(check.out, "127.0.0.2"),
                 QStringLiteral("127.0.0.2 19200 V7 6.5 02-56-51-37-00-01 N417W4 1.00.0000 19200"));
        QCOMPARE(TableLine(check.out, "127.0.0.3"),
                 QStringLiteral("127.0.0.3 9600 - - - no R/W (set back to 9600)"));
        QCOMPARE(TableLine(check.out, "127.0.0.5"),
                 QStringLiteral("127.0.0.5 57600 - - - N417W4 1.00.0000 19200"));
        QCOMPARE(TableLine(check.out, "127.0.0.4"), QString());
        QCOMPARE(ReadText(csv).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts),
                 QStringList(
                     {"address,speed,selector,id,firmware,mac,rw,model,rom_version,rw_speed,speed_set_back",
                      "127.0.0.2,19200,1,V7,6.5,02-56-51-37-00-01,yes,N417W4,1.00.0000,19200,",
                      "127.0.0.3,9600,2,,,,no,,,,yes", "127.0.0.5,57600,9,,,,yes,N417W4,1.00.0000,19200,"}));

        // The device server without an R/W is where it was, not at the search's last speed; the
        // others run at their R/W's speed now.
        QVERIFY2(after.exitCode == 0, qPrintable(after.Describe()));
        const auto later = JsonRows(after.out);
        QCOMPARE(later.value("127.0.0.3").value("speed").toInt(), 9600);
        QCOMPARE(later.value("127.0.0.2").value("speed").toInt(), 19200);
        QCOMPARE(later.value("127.0.0.5").value("speed").toInt(), 19200);

        // The hosts file holds the device servers with an R/W, as update reads it.
        QVERIFY2(update.exitCode == 0, qPrintable(update.Describe()));
        for (const char* address : {"127.0.0.2", "127.0.0.5"})
            QVERIFY2(update.out.contains(
                         QRegularExpression(QLatin1String(address) + QStringLiteral(":10777 +READY "))),
                     qPrintable(update.out));
        QVERIFY2(!update.out.contains(QStringLiteral("127.0.0.3:")), qPrintable(update.out));
        QVERIFY(ReadText(hosts).contains(QStringLiteral("# 127.0.0.3  no R/W\n")));

        QVERIFY2(nobody.exitCode == 1, qPrintable(nobody.Describe()));
        QVERIFY2(nobody.out.contains(
                     QStringLiteral("0 device servers answered of 11 addresses asked (22 datagrams")),
                 qPrintable(nobody.out));
    }

    // An interrupt while the R/Ws are searched one at a time: the running search ends and sets its
    // device server back, the next is not started, and the status says the run was stopped.
    void interruptedCheckSetsBack() {
        QTemporaryDir dir;
        QString failure;
        const QList<Step> steps =
            RunInNamespace(dir, kDevices, kFleet,
                           {{kSlash24 + QStringList{QStringLiteral("--check"), QStringLiteral("--parallel"),
                                                    QStringLiteral("1"), QStringLiteral("--debug")},
                             QStringLiteral("127.0.0.2: ")},
                            {kSlash24 + QStringList{QStringLiteral("--json")}}},
                           &failure);
        QVERIFY2(steps.size() == 2, qPrintable(failure));
        const Step& check = steps.at(0);
        QVERIFY2(check.exitCode == 3, qPrintable(check.Describe()));
        QVERIFY2(check.err.contains(QStringLiteral("interrupted: ")), qPrintable(check.err));
        QCOMPARE(TableLine(check.out, "127.0.0.3"),
                 QStringLiteral("127.0.0.3 9600 - - - no R/W (set back to 9600)"));
        QCOMPARE(TableLine(check.out, "127.0.0.5"), QStringLiteral("127.0.0.5 57600 - - - not checked"));
        const auto later = JsonRows(steps.at(1).out);
        QCOMPARE(later.value("127.0.0.3").value("speed").toInt(), 9600);
        QCOMPARE(later.value("127.0.0.5").value("speed").toInt(), 57600);
    }

    // Ranges refused before anything is sent: exit status 2 and a message that says why.
    void refusesRanges_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("locale");  // empty: the test's own
        QTest::newRow("/21") << QStringList{"scan", "127.0.0.0/21"}
                             << QStringLiteral(
                                    "2046 addresses are more than a /22 holds (1024): give --force")
                             << QString();
        QTest::newRow("two /22") << QStringList{"scan", "127.0.0.0/22", "127.0.4.0/22"}
                                 << QStringLiteral("2044 addresses are more than a /22 holds (1024)")
                                 << QString();
        QTest::newRow("a hosts file that widens it")
            << QStringList{"scan", "127.0.0.0-127.0.3.255", "--hosts", "@hosts"}
            << QStringLiteral("1025 addresses") << QString();
        QTest::newRow("not a range") << QStringList{"scan", "127.0.0.1-0"}
                                     << QStringLiteral(
                                            "not an address, a block (A/N) or a range (A-B): 127.0.0.1-0")
                                     << QString();
        QTest::newRow("nothing") << QStringList{"scan"}
                                 << QStringLiteral("scan needs a RANGE or --hosts FILE") << QString();
        QTest::newRow("nothing, in Japanese")
            << QStringList{"scan"} << QStringLiteral("scan には RANGE か --hosts FILE が必要です")
            << QStringLiteral("ja_JP.UTF-8");
        QTest::newRow("/21, in Japanese") << QStringList{"scan", "127.0.0.0/21"}
                                          << QStringLiteral(
                                                 "2046 アドレスは /22 の範囲（1024）を超えています: "
                                                 "すべてを検索するには --force を指定してください")
                                          << QStringLiteral("ja_JP.UTF-8");
        QTest::newRow("/16 even forced") << QStringList{"scan", "127.0.0.0/15", "--force"}
                                         << QStringLiteral("more than 65536 addresses") << QString();
    }
    void refusesRanges() {
        QFETCH(QStringList, args);
        QFETCH(QString, message);
        QFETCH(QString, locale);
        QTemporaryDir dir;
        const QString hosts = dir.filePath(QStringLiteral("hosts.txt"));
        QFile f(hosts);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("127.0.8.1\n");
        f.close();
        args.replaceInStrings(QStringLiteral("@hosts"), hosts);
        QString failure;
        const QList<Step> steps = RunInNamespace(dir, 0, {}, {args}, &failure, locale);
        QVERIFY2(steps.size() == 1, qPrintable(failure));
        QVERIFY2(steps.first().exitCode == 2, qPrintable(steps.first().Describe()));
        QVERIFY2(steps.first().err.contains(message), qPrintable(steps.first().err));
        QVERIFY(steps.first().out.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestScan)
#include "tst_scan.moc"
