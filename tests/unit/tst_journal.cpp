// The update journal: lines that survive a cut, a torn tail skipped, the newest state per device
// server, and what counts as an unfinished update.

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include "journal/UpdateJournal.h"

namespace {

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

QTEST_MAIN(TestJournal)
#include "tst_journal.moc"
