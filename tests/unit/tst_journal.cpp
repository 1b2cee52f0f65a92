// The update journal: lines that survive a cut, a torn tail skipped, the newest state per device
// server, what counts as an unfinished update, processes that append and rotate at once, and
// reading that ends whatever lies at the journal's place.

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>

#include <cstdlib>
#include <memory>

#include "journal/UpdateJournal.h"
#include "platform/FileLock.h"

namespace {

// Set in a copy of this program started as another process that uses the journal: the journal's
// path, what it does (kAppendMany, kAppendOne, kHoldLock) and its name in the records.
constexpr char kChildJournal[] = "VQ7_JOURNAL_CHILD";
constexpr char kChildRole[] = "VQ7_JOURNAL_ROLE";
constexpr char kChildName[] = "VQ7_JOURNAL_NAME";
const QString kAppendMany = QStringLiteral("many");
const QString kAppendOne = QStringLiteral("one");
const QString kHoldLock = QStringLiteral("hold");
// Lines each appending process writes.
constexpr int kLinesEach = 150;
constexpr int kChildTimeoutMs = 60000;

JournalRecord Record(const QString& host, int port, const char* stage, const QString& result = {}) {
    JournalRecord r;
    r.time = QDateTime::currentDateTime();
    r.host = host;
    r.port = port;
    r.run = QStringLiteral("run-") + host;
    r.stage = QLatin1String(stage);
    r.model = QStringLiteral("N417W4");
    r.romBefore = QStringLiteral("1.00.0000");
    r.speedCode = 2;
    r.imageCrc = 0xBEEF;
    r.imageSize = 262144;
    r.imageName = QStringLiteral("built-in");
    r.result = result;
    return r;
}

QByteArray ReadFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void AppendRaw(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::Append));
    f.write(bytes);
}

// The size past which the journal of two appending processes rotates once, and only once: every
// line stays in one of the two files.
qint64 RotateBytes() {
    const qint64 line = QJsonDocument(Record(QStringLiteral("127.0.0.2"), 10777, kJournalWrite).ToJson())
                            .toJson(QJsonDocument::Compact)
                            .size();
    return line * kLinesEach * 6 / 5;
}

std::unique_ptr<QProcess> StartChild(const QString& journal, const QString& role, const QString& name) {
    auto p = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kChildJournal), journal);
    env.insert(QString::fromLatin1(kChildRole), role);
    env.insert(QString::fromLatin1(kChildName), name);
    p->setProcessEnvironment(env);
    p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p->start(QCoreApplication::applicationFilePath(), {});
    return p;
}

// Waits for the child's next line: empty when it ended first or did not say it in time.
QByteArray NextLine(QProcess& p) {
    QElapsedTimer clock;
    clock.start();
    while (!p.canReadLine() && p.state() != QProcess::NotRunning && clock.elapsed() < kChildTimeoutMs)
        p.waitForReadyRead(100);
    return p.readLine().trimmed();
}

// The child has ended: maybe already, while its output was read (then waiting says false).
bool Ended(QProcess& p) {
    return p.state() == QProcess::NotRunning || p.waitForFinished(kChildTimeoutMs);
}

// The other process: appends its lines (their run ids are its name and a number), appends one,
// or holds the journal's lock until told to let it go or to vanish without letting go.
int RunChild() {
    UpdateJournal journal(qEnvironmentVariable(kChildJournal));
    journal.SetRotateBytes(RotateBytes());
    const QString role = qEnvironmentVariable(kChildRole);
    const QString name = qEnvironmentVariable(kChildName);
    QTextStream out(stdout);
    if (role == kHoldLock) {
        FileLock lock(journal.LockPath());
        out << (lock.Lock(1000) ? "locked" : "refused") << Qt::endl;
        const QString line = QTextStream(stdin).readLine();
        if (line == QLatin1String("vanish"))
            std::_Exit(0);  // nothing let go: the system frees it
        return 0;
    }
    out << "appending" << Qt::endl;
    const int count = role == kAppendOne ? 1 : kLinesEach;
    for (int i = 0; i < count; ++i) {
        JournalRecord r = Record(QStringLiteral("127.0.0.2"), 10777, kJournalWrite);
        r.run = QStringLiteral("%1-%2").arg(name).arg(i);
        if (!journal.Append(r))
            return 1;
    }
    out << "appended" << Qt::endl;
    return 0;
}

}  // namespace

class TestJournal : public QObject {
    Q_OBJECT
  private slots:
    void roundTrip() {
        QTemporaryDir dir;
        UpdateJournal journal(dir.filePath(QStringLiteral("sub/journal.jsonl")));  // the folder is made
        JournalRecord r = Record(QStringLiteral("127.0.0.2"), 10777, kJournalEnd, QStringLiteral("NG"));
        r.failedStage = QStringLiteral("ライト");
        r.rewrite = true;
        QVERIFY(journal.Append(r));
        const QList<JournalRecord> all = journal.ReadAll();
        QCOMPARE(all.size(), 1);
        const JournalRecord& back = all.first();
        QCOMPARE(back.time.toMSecsSinceEpoch(), r.time.toMSecsSinceEpoch());
        QCOMPARE(back.host, r.host);
        QCOMPARE(back.port, r.port);
        QCOMPARE(back.stage, r.stage);
        QCOMPARE(back.speedCode, 2);
        QCOMPARE(back.imageCrc, quint16(0xBEEF));
        QCOMPARE(back.imageSize, qint64(262144));
        QCOMPARE(back.failedStage, r.failedStage);
        QVERIFY(back.rewrite);
        // One line each, never the ID code or anything but the record.
        QCOMPARE(ReadFile(journal.Path()).count('\n'), 1);
    }

    // A kill or a power cut of the PC leaves half a line: it is skipped with a warning, and the
    // next line still stands whole on a line of its own.
    void tornLineSkipped() {
        QTemporaryDir dir;
        UpdateJournal journal(dir.filePath(QStringLiteral("journal.jsonl")));
        QVERIFY(journal.Append(Record(QStringLiteral("127.0.0.2"), 10777, kJournalWrite)));
        AppendRaw(journal.Path(), "{\"time\":\"2026-12-13T05:00:00.000\",\"host\":\"127.0.0.2\",\"po");
        QStringList warnings;
        QCOMPARE(journal.ReadAll(&warnings).size(), 1);
        QCOMPARE(warnings.size(), 1);
        QVERIFY(warnings.first().contains(QStringLiteral(":2:")));

        QVERIFY(
            journal.Append(Record(QStringLiteral("127.0.0.2"), 10777, kJournalEnd, QStringLiteral("OK"))));
        warnings.clear();
        const QList<JournalRecord> all = journal.ReadAll(&warnings);
        QCOMPARE(all.size(), 2);
        QCOMPARE(all.last().result, QStringLiteral("OK"));
        QCOMPARE(warnings.size(), 1);
    }

    void lastStates() {
        QTemporaryDir dir;
        UpdateJournal journal(dir.filePath(QStringLiteral("journal.jsonl")));
        const QString a = QStringLiteral("127.0.0.2"), b = QStringLiteral("127.0.0.3");
        QVERIFY(journal.Append(Record(a, 10777, kJournalProgMode)));
        QVERIFY(journal.Append(Record(b, 10777, kJournalErase)));
        QVERIFY(journal.Append(Record(a, 10777, kJournalWrite)));
        QVERIFY(journal.Append(Record(a, 9004, kJournalEnd, QStringLiteral("OK"))));  // another port
        const QList<JournalRecord> last = journal.LastStates();
        QCOMPARE(last.size(), 3);
        QCOMPARE(last[0].port, 9004);  // newest first
        QCOMPARE(last[1].host, a);
        QCOMPARE(last[1].stage, QLatin1String(kJournalWrite));
        QCOMPARE(last[2].host, b);
        QCOMPARE(journal.LastState(b, 10777)->stage, QLatin1String(kJournalErase));
        QVERIFY(!journal.LastState(b, 9004));
    }

    // Past its size the file moves aside once; what moved still counts when reading.
    void rotation() {
        QTemporaryDir dir;
        UpdateJournal journal(dir.filePath(QStringLiteral("journal.jsonl")));
        journal.SetRotateBytes(1000);
        for (int i = 0; i < 12; ++i)
            QVERIFY(journal.Append(Record(QStringLiteral("127.0.0.%1").arg(2 + i), 10777, kJournalSetup)));
        QVERIFY(QFile::exists(dir.filePath(QStringLiteral("journal.1.jsonl"))));
        QVERIFY(QFileInfo(journal.Path()).size() <= 1000 + 400);
        const QList<JournalRecord> all = journal.ReadAll();
        QVERIFY(all.size() > 3);
        QCOMPARE(all.last().host, QStringLiteral("127.0.0.13"));
    }

    void unwritable() {
        QTemporaryDir dir;
        AppendRaw(dir.filePath(QStringLiteral("file")), "x");
        UpdateJournal journal(dir.filePath(QStringLiteral("file/journal.jsonl")));  // a file in the way
        QString error;
        QVERIFY(!journal.Append(Record(QStringLiteral("127.0.0.2"), 10777, kJournalSetup), &error));
        QVERIFY(!error.isEmpty());
        QVERIFY(journal.ReadAll().isEmpty());
    }

    // Two processes append and rotate at once: every line of each is there once, whole, in one
    // of the two files.
    void twoProcessesAppendAndRotate() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("journal.jsonl"));
        auto a = StartChild(path, kAppendMany, QStringLiteral("a"));
        auto b = StartChild(path, kAppendMany, QStringLiteral("b"));
        for (auto* p : {a.get(), b.get()}) {
            QVERIFY(Ended(*p));
            QCOMPARE(p->exitCode(), 0);
        }
        UpdateJournal journal(path);
        journal.SetRotateBytes(RotateBytes());
        QVERIFY(QFile::exists(dir.filePath(QStringLiteral("journal.1.jsonl"))));
        QStringList warnings;
        const QList<JournalRecord> all = journal.ReadAll(&warnings);
        QCOMPARE(warnings, QStringList());
        QSet<QString> runs;
        for (const JournalRecord& r : all) runs.insert(r.run);
        QCOMPARE(all.size(), 2 * kLinesEach);
        QCOMPARE(runs.size(), 2 * kLinesEach);
    }

    // An append waits while another process holds the journal's lock; the lock is free again
    // once its holder lets it go, or ends without doing so.
    void appendWaitsForTheLock_data() {
        QTest::addColumn<QString>("holderEnds");
        QTest::newRow("the holder lets go") << QStringLiteral("close");
        QTest::newRow("the holder vanishes") << QStringLiteral("vanish");
    }
    void appendWaitsForTheLock() {
        QFETCH(QString, holderEnds);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("journal.jsonl"));
        auto holder = StartChild(path, kHoldLock, QString());
        QCOMPARE(NextLine(*holder), QByteArray("locked"));
        auto appender = StartChild(path, kAppendOne, QStringLiteral("late"));
        QCOMPARE(NextLine(*appender), QByteArray("appending"));
        // Held meanwhile: nothing may have been written. (A slow start only makes this weaker.)
        QVERIFY(!appender->waitForFinished(300));
        QVERIFY(!QFile::exists(path) || ReadFile(path).isEmpty());

        holder->write(holderEnds.toLatin1() + '\n');
        QVERIFY(Ended(*holder));
        QCOMPARE(NextLine(*appender), QByteArray("appended"));
        QVERIFY(Ended(*appender));
        const QList<JournalRecord> all = UpdateJournal(path).ReadAll();
        QCOMPARE(all.size(), 1);
        QCOMPARE(all.first().run, QStringLiteral("late-0"));
    }

    // A lock file that was left over (empty, or with another program's text) refuses nobody.
    void leftOverLockFile() {
        QTemporaryDir dir;
        UpdateJournal journal(dir.filePath(QStringLiteral("journal.jsonl")));
        AppendRaw(journal.LockPath(), "12345\nsomething\n");
        QVERIFY(journal.Append(Record(QStringLiteral("127.0.0.2"), 10777, kJournalSetup)));
        QCOMPARE(journal.ReadAll().size(), 1);
    }

    // Reading ends and stays small whatever lies there: only the newest part of a huge file, no
    // line past the limit kept, no wait on a pipe or a device.
    void hugeFileReadFromItsNewestPart() {
        QTemporaryDir dir;
        UpdateJournal journal(dir.filePath(QStringLiteral("journal.jsonl")));
        const QByteArray first = QJsonDocument(Record(QStringLiteral("127.0.0.9"), 1, kJournalSetup).ToJson())
                                     .toJson(QJsonDocument::Compact) +
                                 '\n';
        AppendRaw(journal.Path(), first);
        // Far more than is ever read, then one whole record at the end.
        QFile f(journal.Path());
        QVERIFY(f.open(QIODevice::Append));
        const QByteArray block(1024 * 1024, 'x');
        for (int i = 0; i < 40; ++i) QCOMPARE(f.write(block), block.size());
        f.write("\n");
        f.close();
        QVERIFY(
            journal.Append(Record(QStringLiteral("127.0.0.2"), 10777, kJournalEnd, QStringLiteral("OK"))));
        QStringList warnings;
        const QList<JournalRecord> all = journal.ReadAll(&warnings);
        QCOMPARE(all.size(), 1);
        QCOMPARE(all.first().host, QStringLiteral("127.0.0.2"));
        QVERIFY(warnings.join(QLatin1Char('|')).contains(QStringLiteral("only the newest")));
    }

    void overlongLineSkipped() {
        QTemporaryDir dir;
        UpdateJournal journal(dir.filePath(QStringLiteral("journal.jsonl")));
        AppendRaw(journal.Path(), QByteArray(1024 * 1024, '{') + '\n');
        QVERIFY(journal.Append(Record(QStringLiteral("127.0.0.2"), 10777, kJournalSetup)));
        QStringList warnings;
        QCOMPARE(journal.ReadAll(&warnings).size(), 1);
        QCOMPARE(warnings.size(), 1);
        QVERIFY(warnings.first().contains(QStringLiteral(":1:")));
    }

    void notAFile_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("a pipe") << QStringLiteral("fifo");
        QTest::newRow("an endless device") << QStringLiteral("device");
    }
    void notAFile() {
#ifndef Q_OS_UNIX
        QSKIP("pipes and devices at a file's place are made here on Unix");
#else
        QFETCH(QString, kind);
        QTemporaryDir dir;
        UpdateJournal journal(dir.filePath(QStringLiteral("journal.jsonl")));
        if (kind == QLatin1String("fifo"))
            QCOMPARE(QProcess::execute(QStringLiteral("mkfifo"), {journal.Path()}), 0);
        else
            QVERIFY(QFile::link(QStringLiteral("/dev/zero"), journal.Path()));
        QStringList warnings;
        QVERIFY(journal.ReadAll(&warnings).isEmpty());
        QCOMPARE(warnings.size(), 1);
#endif
    }

    void unfinished_data() {
        QTest::addColumn<QString>("stage");
        QTest::addColumn<QString>("result");
        QTest::addColumn<bool>("unfinished");
        QTest::newRow("cut before program mode is asked") << "progmode"
                                                          << "" << true;
        QTest::newRow("cut while writing") << "write"
                                           << "" << true;
        QTest::newRow("cut at the restart") << "restart"
                                            << "" << true;
        QTest::newRow("ended NG") << "end"
                                  << "NG" << true;
        QTest::newRow("ended OK") << "end"
                                  << "OK" << false;
    }
    void unfinished() {
        QFETCH(QString, stage);
        QFETCH(QString, result);
        QFETCH(bool, unfinished);
        JournalRecord r = Record(QStringLiteral("127.0.0.2"), 10777, "setup", result);
        r.stage = stage;
        QCOMPARE(IsUnfinished(r), unfinished);
    }

    // Lines that are JSON but no record of ours say nothing about any R/W.
    void foreignLines_data() {
        QTest::addColumn<QByteArray>("line");
        QTest::newRow("not an object") << QByteArray("[1,2]");
        QTest::newRow("no host") << QByteArray(
            "{\"time\":\"2026-12-13T05:00:00.000\",\"port\":1,\"stage\":\"write\"}");
        QTest::newRow("unknown stage")
            << QByteArray("{\"time\":\"2026-12-13T05:00:00.000\",\"host\":\"h\",\"port\":1,\"stage\":\"x\"}");
        QTest::newRow("no time") << QByteArray("{\"host\":\"h\",\"port\":1,\"stage\":\"write\"}");
    }
    void foreignLines() {
        QFETCH(QByteArray, line);
        QVERIFY(!JournalRecord::FromJson(line));
    }
};

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsSet(kChildJournal))
        return RunChild();
    TestJournal test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_journal.moc"
