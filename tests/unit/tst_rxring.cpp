/*
 * Checks RxRing's circular byte store: writes and reads that wrap past kSize, writes that stop at
 * capacity, and Flush, which empties the ring and sets both positions back to zero.
 */
#include <QTest>

#include "proto/RxRing.h"

class TestRxRing : public QObject {
    Q_OBJECT
private slots:
    void wrapsPastTheEnd() {
        RxRing ring;
        // Starting three slots before the end puts three of the six bytes at the end and three at
        // the start, which leaves WritePos at 3.
        ring.SetPositions(RxRing::kSize - 3, RxRing::kSize - 3);
        const quint8 data[] = {1, 2, 3, 4, 5, 6};
        QCOMPARE(ring.Write(data, 6), 6);
        QCOMPARE(ring.WritePos(), 3);
        QCOMPARE(ring.Count(), 6);
        for (quint8 expected : data) QCOMPARE(ring.Take(), expected);
        QCOMPARE(ring.ReadPos(), 3);
        QCOMPARE(ring.Count(), 0);
    }
    void dropsWhatDoesNotFit() {
        RxRing ring;
        QByteArray big(RxRing::kSize + 100, 'x');
        const int stored = ring.Write(reinterpret_cast<const quint8*>(big.constData()), int(big.size()));
        // The ring holds at most kSize - 1 bytes, and Write returns how many it stored. Once the
        // ring is full it stores nothing more and keeps the oldest bytes.
        QCOMPARE(stored, RxRing::kSize - 1);
        QCOMPARE(ring.Count(), RxRing::kSize - 1);
        const quint8 more = 'y';
        QCOMPARE(ring.Write(&more, 1), 0);
        QCOMPARE(ring.Peek(0), quint8('x'));
    }
    void flushEmptiesAndRewinds() {
        RxRing ring;
        const quint8 data[] = {9, 8};
        ring.Write(data, 2);
        ring.Take();
        ring.Flush();
        QCOMPARE(ring.Count(), 0);
        QCOMPARE(ring.ReadPos(), 0);
        QCOMPARE(ring.WritePos(), 0);
    }
};

QTEST_GUILESS_MAIN(TestRxRing)
#include "tst_rxring.moc"
