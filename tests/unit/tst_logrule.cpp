// The log rule: unforced lines only with debug display on, nothing without a memo; a memo that
// already holds 1,000 lines is cleared before the next line.

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "TestController.h"

namespace {
// Appends `lines` numbered lines ("old 0", "old 1", …) so each case starts with the memo at a
// chosen size; zero appends nothing.
void Fill(StringListMemo& memo, int lines) {
    for (int i = 0; i < lines; ++i) memo.Append(QStringLiteral("old %1").arg(i));
}
}  // namespace

class TestLogRule : public QObject {
    Q_OBJECT
  private slots:
    void appendLogLine_data() {
        QTest::addColumn<int>("before");
        QTest::addColumn<int>("after");
        QTest::newRow("0 lines") << 0 << 1;
        // The clear depends on the count before the append, so 999 grows to 1000 without a clear.
        QTest::newRow("999 lines") << 999 << 1000;
        // A memo already at 1,000 is cleared before the new line is added, so it ends with just
        // "new": 1000 → 1.
        QTest::newRow("1000 lines") << 1000 << 1;
        QTest::newRow("1500 lines") << 1500 << 1;
    }
    void appendLogLine() {
        QFETCH(int, before);
        QFETCH(int, after);
        StringListMemo memo;
        Fill(memo, before);
        AppendLogLine(&memo, QStringLiteral("new"));
        QCOMPARE(memo.LineCount(), after);
        // Every row ends with "new" last, so the incoming line is never lost to the clear.
        QCOMPARE(memo.Lines().last(), QStringLiteral("new"));
    }

    void addLogLine_data() {
        QTest::addColumn<int>("debug");
        QTest::addColumn<int>("force");
        QTest::addColumn<bool>("memo");
        QTest::addColumn<bool>("shown");
        QTest::newRow("debug off, unforced") << 0 << 0 << true << false;
        QTest::newRow("debug off, forced") << 0 << 1 << true << true;
        QTest::newRow("debug on, unforced") << 1 << 0 << true << true;
        QTest::newRow("debug on, forced") << 1 << 1 << true << true;
        // Without a memo even a forced line is not shown, and AddLogLine returns false.
        QTest::newRow("no memo, debug on, forced") << 1 << 1 << false << false;
    }
    void addLogLine() {
        QFETCH(int, debug);
        QFETCH(int, force);
        QFETCH(bool, memo);
        QFETCH(bool, shown);
        StringListMemo lines;
        QCOMPARE(AddLogLine(memo ? &lines : nullptr, QStringLiteral("line"), debug, force), shown);
        // The local memo is only passed in when `memo` is true, so in the no-memo row it must stay
        // empty.
        QCOMPARE(lines.Lines(), shown ? QStringList{QStringLiteral("line")} : QStringList());
    }

    void controllerAddLog_data() {
        QTest::addColumn<int>("debug");
        QTest::addColumn<int>("force");
        QTest::addColumn<int>("before");
        QTest::addColumn<int>("after");
        QTest::newRow("debug off, unforced") << 0 << 0 << 0 << 0;
        QTest::newRow("debug off, forced") << 0 << 1 << 0 << 1;
        QTest::newRow("debug on, unforced") << 1 << 0 << 0 << 1;
        // A dropped line does not clear a full memo; a written one does.
        QTest::newRow("debug off, unforced, memo at 1000") << 0 << 0 << 1000 << 1000;
        // A forced line on a full memo clears it first, then writes: 1000 → 1.
        QTest::newRow("debug off, forced, memo at 1000") << 0 << 1 << 1000 << 1;
    }
    void controllerAddLog() {
        QFETCH(int, debug);
        QFETCH(int, force);
        QFETCH(int, before);
        QFETCH(int, after);
        TestController t;
        Fill(t.memo, before);
        t.cont.DispDebugInfo = debug;
        t.cont.AddLog(QStringLiteral("line"), force);
        QCOMPARE(t.memo.LineCount(), after);
        // When nothing was written the memo may be empty (0 → 0), and last() on an empty list is
        // not allowed, so the check is guarded.
        if (after != before)
            QCOMPARE(t.memo.Lines().last(), QStringLiteral("line"));
    }

    // A controller given no memo drops its lines, forced ones too, and its work goes on: loading
    // a file logs its CRC forced.
    void controllerWithoutMemo() {
        QTemporaryDir dir;
        QFile file(dir.filePath(QStringLiteral("fw.hex")));
        QVERIFY(file.open(QIODevice::WriteOnly) &&
                file.write(":02000004FFFCFF\n:0100000000FF\n:00000001FF\n") > 0);
        file.close();
        // All pointer arguments are null, so there is no memo to log into.
        TFlashWrRXCont cont(nullptr, nullptr, tagMCUPara{}, nullptr);
        cont.DispDebugInfo = 1;
        // LoadImageFile still returns 1 and sets ImageLoaded, so dropping the forced CRC line does
        // not stop the load.
        QCOMPARE(cont.LoadImageFile(file.fileName()), 1);
        QCOMPARE(cont.ImageLoaded, quint8(1));
    }
};

QTEST_GUILESS_MAIN(TestLogRule)
#include "tst_logrule.moc"
