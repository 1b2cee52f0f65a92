// The millisecond tick counter is 32 bits wide and wraps after about 49.7 days: every wait measures
// modulo 2^32, so a wait that spans the wrap ends neither early nor never.

#include <QTest>

#include "TestController.h"
#include "platform/Ticks.h"

class TestTicks : public QObject {
    Q_OBJECT
  private slots:
    void elapsed_data() {
        QTest::addColumn<quint32>("start");
        QTest::addColumn<quint32>("now");
        QTest::addColumn<quint32>("ms");
        QTest::addColumn<bool>("elapsed");
        QTest::newRow("999 of 1000") << 1000u << 1999u << 1000u << false;
        QTest::newRow("1000 of 1000") << 1000u << 2000u << 1000u << true;
        QTest::newRow("0 of 0") << 5u << 5u << 0u << true;
        QTest::newRow("across the wrap, 512 of 1000") << 0xFFFFFE00u << 0x00000100u << 1000u << false;
        QTest::newRow("across the wrap, 1000 of 1000") << 0xFFFFFE00u << 0x000001E8u << 1000u << true;
        QTest::newRow("last tick to first, 1 of 1") << 0xFFFFFFFFu << 0u << 1u << true;
        QTest::newRow("last tick to first, 1 of 2") << 0xFFFFFFFFu << 0u << 2u << false;
    }
    void elapsed() {
        QFETCH(quint32, start);
        QFETCH(quint32, now);
        QFETCH(quint32, ms);
        QFETCH(bool, elapsed);
        QCOMPARE(Ticks::Elapsed(start, now, ms), elapsed);
    }

    // The controller's stopwatch on a counter that wraps while it runs.
    void controllerWatchAcrossTheWrap() {
        quint32 now = 0xFFFFFF00u;
        Ticks::SetSource([&now] { return now; });
        TestController t;
        t.cont.WatchStart();
        now = 0x000002E7u;  // 999 ms later
        const int early = t.cont.WatchElapsed(1000);
        now = 0x000002E8u;
        const int due = t.cont.WatchElapsed(1000);
        Ticks::SetSource({});
        QCOMPARE(early, 0);
        QVERIFY(due);
    }
};

QTEST_GUILESS_MAIN(TestTicks)
#include "tst_ticks.moc"
