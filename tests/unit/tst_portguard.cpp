// The one-copy guard of the UDP configuration port between processes, as the system keeps it
// (on Windows too, under Wine): another process that holds it refuses this one and is named; a
// holder that ends, however it ends, frees it; holders in one process share it; a process in
// another network namespace has a port, and so a guard, of its own.

#include <QFileInfo>
#include <QProcess>
#include <QTest>
#include <QTextStream>

#include <cstdlib>
#include <memory>

#include "SimHarness.h"
#include "platform/NamedGuard.h"
#include "platform/Platform.h"
#include "proto/XPortFrames.h"
#include "xport/ConfigurationPortGuard.h"

namespace {

// Set in a copy of this program started as the other process: the port whose guard it holds.
constexpr char kChildPort[] = "VQ7_PORTGUARD_PORT";
constexpr int kChildTimeoutMs = 20000;

struct Holder {
    std::unique_ptr<QProcess> process;
    QByteArray said;  // "held" or "refused"
};

Holder StartHolder(quint16 port, const QStringList& wrapper = {}) {
    Holder h;
    h.process = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kChildPort), QString::number(port));
    h.process->setProcessEnvironment(env);
    h.process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const QString self = QCoreApplication::applicationFilePath();
    if (wrapper.isEmpty())
        h.process->start(self, {});
    else
        h.process->start(wrapper.first(), wrapper.mid(1) + QStringList{self});
    if (h.process->waitForReadyRead(kChildTimeoutMs))
        h.said = h.process->readLine().trimmed();
    return h;
}

// Holds the guard until its input says "close" (lets go) or anything else (ends without).
int RunChild() {
    XPortFrames::SetPort(quint16(qEnvironmentVariableIntValue(kChildPort)));
    ConfigurationPortGuard guard;
    QTextStream out(stdout);
    out << (guard.Acquire() ? "held" : "refused") << Qt::endl;
    const QString line = QTextStream(stdin).readLine();
    if (line != QLatin1String("close"))
        std::_Exit(0);
    guard.Release();
    return 0;
}

bool End(QProcess& p, const QByteArray& how) {
    p.write(how + '\n');
    return p.waitForFinished(kChildTimeoutMs) && p.exitCode() == 0;
}

}  // namespace

class TestPortGuard : public QObject {
    Q_OBJECT
  private slots:
    // A port of this process's own (TestUdpPort sets it), away from other test programs'.
    void initTestCase() { TestUdpPort(); }

    void heldByAnotherProcess_data() {
        QTest::addColumn<QByteArray>("end");
        QTest::newRow("it lets go") << QByteArray("close");
        QTest::newRow("it ends without letting go") << QByteArray("vanish");
    }
    void heldByAnotherProcess() {
        QFETCH(QByteArray, end);
        Holder other = StartHolder(TestUdpPort());
        QCOMPARE(other.said, QByteArray("held"));
        ConfigurationPortGuard guard;
        QVERIFY(!guard.Acquire());
        QCOMPARE(ConfigurationPortGuard::Holder(),
                 QStringLiteral("%1, PID %2")
                     .arg(QFileInfo(QCoreApplication::applicationFilePath()).fileName())
                     .arg(other.process->processId()));

        QVERIFY(End(*other.process, end));
        QCOMPARE(ConfigurationPortGuard::Holder(), QString());
        QVERIFY(guard.Acquire());
    }

    // Every holder of this process shares it; it is let go with the last, and only another port's
    // guard is another's.
    void sharedWithinTheProcess() {
        auto first = std::make_unique<ConfigurationPortGuard>();
        ConfigurationPortGuard second;
        QVERIFY(first->Acquire());
        QVERIFY(second.Acquire());
        QCOMPARE(StartHolder(TestUdpPort()).said, QByteArray("refused"));
        first.reset();
        QCOMPARE(StartHolder(TestUdpPort()).said, QByteArray("refused"));
        Holder otherPort = StartHolder(quint16(TestUdpPort() + 1));
        QCOMPARE(otherPort.said, QByteArray("held"));
        QVERIFY(End(*otherPort.process, "close"));
        second.Release();
        Holder after = StartHolder(TestUdpPort());
        QCOMPARE(after.said, QByteArray("held"));
        QVERIFY(End(*after.process, "close"));
    }

    // Many refused copies asking who holds it (each speed change of the holder's run tidies
    // up after them): the holder is still named to the last.
    void manyAskWhoHolds() {
        ConfigurationPortGuard run;
        QVERIFY(run.Acquire());
        // The system's name of the guard, as the README gives it.
        const QString name = QStringLiteral("vq7update-udp-%1").arg(TestUdpPort());
        for (int i = 0; i < 200; ++i) {
            ConfigurationPortGuard speedChange;
            QVERIFY(speedChange.Acquire());
            QCOMPARE(Platform::NamedGuard::Holder(name),
                     Platform::ProcessDescription(QCoreApplication::applicationPid()));
        }
    }

    // A copy in a network namespace of its own has a port 30718 of its own: nothing to keep apart.
    void anotherNetworkNamespace() {
#ifndef Q_OS_LINUX
        QSKIP("network namespaces are Linux's");
#else
        if (QProcess::execute(QStringLiteral("unshare"), {QStringLiteral("-rn"), QStringLiteral("true")}) !=
            0)
            QSKIP("no private network namespace can be made here (unshare -rn)");
        ConfigurationPortGuard guard;
        QVERIFY(guard.Acquire());
        Holder elsewhere = StartHolder(TestUdpPort(), {QStringLiteral("unshare"), QStringLiteral("-rn")});
        QCOMPARE(elsewhere.said, QByteArray("held"));
        QVERIFY(End(*elsewhere.process, "close"));
#endif
    }
};

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsSet(kChildPort))
        return RunChild();
    TestPortGuard test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_portguard.moc"
