// Two copies of the tool on one UDP configuration port: the second is refused as a port held by
// another program is, in this process or another (whatever its temporary folder), and told which
// process holds it, while a stand-in device server still fits beside. Nothing a holder leaves
// behind refuses a later copy.

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "TestSupport.h"
#include "proto/XPortFrames.h"
#include "xport/ConfigurationPort.h"
#include "xport/ConfigurationPortGuard.h"
#include "xport/TXPortUDP.h"
#include "xport/XPortSharedEndpoint.h"
#include "xport/XPortSocketEndpoint.h"

namespace {
// Set in a copy of this program started as the tool's other copy: what it does (kHold, kQuery) and
// on which port.
constexpr char kChildRole[] = "VQ7_PORTLOCK_CHILD";
constexpr char kChildPort[] = "VQ7_PORTLOCK_PORT";
const QString kHold = QStringLiteral("hold");
const QString kQuery = QStringLiteral("query");
// A held port's answers to the test: opened or not; the line that ends it closing or vanishing.
const QString kOpened = QStringLiteral("open");
const QString kRefused = QStringLiteral("refused");
const QString kClose = QStringLiteral("close");
const QString kVanish = QStringLiteral("vanish");
const QString kAnswered = QStringLiteral("answered");

const QString kOpenError = QStringLiteral("接続エラー");
const QString kTimeOver = QStringLiteral("レスポンス待ち　タイムオーバー");
constexpr int kAnswerTimeoutMs = 300;  // the refused query waits it out
constexpr int kChildTimeoutMs = 10000;

enum class Kind { OwnSocket, Shared, OtherProcess };

struct Query {
    bool answered = false;
    QStringList lines;  // the log's lines, when not answered
};

// One configuration query to the device server on 127.0.0.2, as a speed change begins it.
Query QueryThrough(XPortEndpoint* shared) {
    StringListMemo memo;
    TXPortUDP udp(nullptr, &memo, shared);
    udp.SetOpenPauseMs(kTestPauseMs);
    udp.SetAnswerTimeoutMs(kAnswerTimeoutMs);
    udp.SendCmd(QString::fromLatin1(kSimAddress), XPortFrames::kCmdQuery);
    const bool answered = udp.WaitRecv(XPortFrames::kReplyLen);
    return {answered, answered ? QStringList() : memo.Lines()};
}

// Every copy gets a temporary folder of its own: which one it has must not matter.
std::unique_ptr<QProcess> StartChild(const QString& role) {
    static QTemporaryDir childTemp;
    auto p = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kChildRole), role);
    env.insert(QString::fromLatin1(kChildPort), QString::number(TestUdpPort()));
    env.insert(QStringLiteral("TMPDIR"), childTemp.path());
    p->setProcessEnvironment(env);
    p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p->start(QCoreApplication::applicationFilePath(), {});
    return p;
}

// Its standard output up to its end, while this process keeps handling events (the simulator
// answers here); empty when it does not end in time.
QStringList RunToEnd(QProcess& p) {
    QEventLoop loop;
    QObject::connect(&p, &QProcess::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(kChildTimeoutMs, &loop, &QEventLoop::quit);
    if (p.state() != QProcess::NotRunning)
        loop.exec();
    if (p.state() != QProcess::NotRunning) {
        p.kill();
        p.waitForFinished();
        return {};
    }
    return QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

Query QueryAs(Kind kind) {
    switch (kind) {
        case Kind::OwnSocket:
            return QueryThrough(nullptr);
        case Kind::Shared: {
            XPortSharedEndpoint shared;
            shared.Start(kTestPauseMs);  // refused: every change through it says so
            return QueryThrough(&shared);
        }
        case Kind::OtherProcess: {
            auto child = StartChild(kQuery);
            const QStringList out = RunToEnd(*child);
            return {out == QStringList{kAnswered}, out == QStringList{kAnswered} ? QStringList() : out};
        }
    }
    return {};
}

// The copy that came first, holding the port until it lets go.
class FirstCopy {
  public:
    bool Open(Kind kind) {
        switch (kind) {
            case Kind::OwnSocket: {
                auto own = std::make_unique<XPortSocketEndpoint>();
                own->SetOpenPauseMs(0);
                if (!own->Open())
                    return false;
                m_own = std::move(own);
                return true;
            }
            case Kind::Shared:
                m_shared = std::make_unique<XPortSharedEndpoint>();
                return m_shared->Start(0);
            case Kind::OtherProcess:
                m_child = StartChild(kHold);
                return m_child->waitForReadyRead(kChildTimeoutMs) &&
                       m_child->readLine().trimmed() == kOpened.toLatin1();
        }
        return false;
    }
    qint64 Pid() const { return m_child ? m_child->processId() : 0; }
    // Closes the port; a process may instead end without letting go, as when it is killed.
    bool LetGo(bool vanish) {
        if (m_own)
            return m_own->Close();
        if (m_shared) {
            m_shared->Stop();
            return true;
        }
        m_child->write((vanish ? kVanish : kClose).toLatin1() + '\n');
        return m_child->waitForFinished(kChildTimeoutMs) && m_child->exitCode() == 0;
    }

  private:
    std::unique_ptr<XPortSocketEndpoint> m_own;
    std::unique_ptr<XPortSharedEndpoint> m_shared;
    std::unique_ptr<QProcess> m_child;
};

// The other copy: holds the port until told to close it or to vanish, or answers one query.
int RunChild() {
    XPortFrames::SetPort(quint16(qEnvironmentVariableIntValue(kChildPort)));
    QTextStream out(stdout);
    if (qEnvironmentVariable(kChildRole) == kQuery) {
        const Query q = QueryThrough(nullptr);
        out << (q.answered ? QStringList{kAnswered} : q.lines).join(QLatin1Char('\n')) << Qt::endl;
        return 0;
    }
    XPortSocketEndpoint endpoint;
    endpoint.SetOpenPauseMs(0);
    out << (endpoint.Open() ? kOpened : kRefused) << Qt::endl;
    const QString line = QTextStream(stdin).readLine();
    if (line == kVanish)
        std::_Exit(0);  // nothing let go: the system frees it
    return endpoint.Close() ? 0 : 1;
}

}  // namespace

class TestUdpPortLock : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase() { SKIP_WHERE_UDP_PORT_IS_EXCLUSIVE(); }

    void secondCopy_data() {
        QTest::addColumn<Kind>("first");
        QTest::addColumn<Kind>("second");
        QTest::addColumn<bool>("vanish");
        QTest::newRow("own socket, then own socket") << Kind::OwnSocket << Kind::OwnSocket << false;
        QTest::newRow("own socket, then shared") << Kind::OwnSocket << Kind::Shared << false;
        QTest::newRow("shared, then own socket") << Kind::Shared << Kind::OwnSocket << false;
        QTest::newRow("shared, then shared") << Kind::Shared << Kind::Shared << false;
        QTest::newRow("own socket, then another process") << Kind::OwnSocket << Kind::OtherProcess << false;
        QTest::newRow("another process, then own socket") << Kind::OtherProcess << Kind::OwnSocket << false;
        QTest::newRow("another process gone without closing, then shared")
            << Kind::OtherProcess << Kind::Shared << true;
    }
    // The second is refused while the first holds the port, and sends nothing;
    // once the first lets go (or is gone), the second talks to the device server beside them.
    void secondCopy() {
        QFETCH(Kind, first);
        QFETCH(Kind, second);
        QFETCH(bool, vanish);
        QList<QByteArray> received;
        SimXPortConfig sim({}, [](int) {});
        QVERIFY(sim.Start(QHostAddress(QString::fromLatin1(kSimAddress)), TestUdpPort()));
        connect(&sim, &SimXPortConfig::DatagramReceived, &sim, [&](const QByteArray& d) { received << d; });
        FirstCopy holder;
        QVERIFY(holder.Open(first));

        const Query refused = QueryAs(second);

        QVERIFY(!refused.answered);
        QCOMPARE(refused.lines, (QStringList{kOpenError, kTimeOver}));
        QVERIFY(received.isEmpty());
        // Another process is named; this one knows its own endpoints.
        const QString program = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
        QCOMPARE(ConfigurationPortGuard::Holder(),
                 first == Kind::OtherProcess ? QStringLiteral("%1, PID %2").arg(program).arg(holder.Pid())
                                             : QString());

        QVERIFY(holder.LetGo(vanish));
        QCOMPARE(ConfigurationPortGuard::Holder(), QString());
        const Query after = QueryAs(second);
        QVERIFY2(after.answered, qPrintable(after.lines.join(QLatin1Char('|'))));
        QCOMPARE(received, QList<QByteArray>{QByteArray::fromHex("000000F8")});
    }

    // A single R/W's speed changes each bind a socket of their own, close it and bind it again to
    // check it can still be had: every change lets the port and its guard go at its end.
    void speedChangesOneAfterAnother() {
        SimXPortOptions options;
        options.resetDelayMs = 0;
        SimXPortConfig sim(options, [](int) {});
        QVERIFY(sim.Start(QHostAddress(QString::fromLatin1(kSimAddress)), TestUdpPort()));
        TestController t;
        for (int speed : {kSpeed115200, kSpeed38400, kSpeed19200}) {
            QVERIFY(t.cont.SetXPortSpeed(speed, QString::fromLatin1(kSimAddress)));
            QCOMPARE(ConfigurationPortGuard::Holder(), QString());
        }
        QCOMPARE(t.memo.Lines(), QStringList());
    }

    // A run's own hold on the guard lets its speed changes in, one endpoint at a time.
    void wholeRunHoldLetsItsOwnChangesIn() {
        SimXPortConfig sim({}, [](int) {});
        QVERIFY(sim.Start(QHostAddress(QString::fromLatin1(kSimAddress)), TestUdpPort()));
        ConfigurationPortGuard run;
        QVERIFY(run.Acquire());
        for (int i = 0; i < 2; ++i) {
            const Query q = QueryThrough(nullptr);
            QVERIFY2(q.answered, qPrintable(q.lines.join(QLatin1Char('|'))));
        }
        run.Release();
    }

    // What a former way of keeping copies apart left in the temporary folder (an empty file,
    // another program's text, the record of a process long gone) refuses nobody.
    void filesLeftBehindRefuseNobody_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("foreign text") << QByteArray("not a lock\n");
        QTest::newRow("a process gone") << QByteArray("999999\nvq7update-cli\nhost\n");
    }
    void filesLeftBehindRefuseNobody() {
        QFETCH(QByteArray, content);
        QFile left(
            QDir(QDir::tempPath()).filePath(QStringLiteral("vq7update-udp-%1.lock").arg(TestUdpPort())));
        QVERIFY(left.open(QIODevice::WriteOnly | QIODevice::Truncate));
        left.write(content);
        left.close();
        SimXPortConfig sim({}, [](int) {});
        QVERIFY(sim.Start(QHostAddress(QString::fromLatin1(kSimAddress)), TestUdpPort()));
        const Query own = QueryThrough(nullptr);
        const Query other = QueryAs(Kind::OtherProcess);
        left.remove();
        QVERIFY2(own.answered, qPrintable(own.lines.join(QLatin1Char('|'))));
        QVERIFY2(other.answered, qPrintable(other.lines.join(QLatin1Char('|'))));
    }
};

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsSet(kChildRole))
        return RunChild();
    TestUdpPortLock test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_udpportlock.moc"
