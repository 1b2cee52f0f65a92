// Input nobody should send: firmware files of random bytes, and device answers or datagrams longer
// than any buffer. Each ends in a clear failure, never a crash. (Files that cannot be read at all
// are the image loader's own rows.)

#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include "TestController.h"
#include "image/EmbeddedImage.h"
#include "xport/TXPortUDP.h"

namespace {
// Far above what reading and rejecting the file takes; only a hang trips it.
constexpr qint64 kBoundMs = 30000;
}  // namespace

class TestBadInput : public QObject {
    Q_OBJECT
  private slots:
    // Random bytes named as a firmware file: parsed and refused, the half-read image never taken
    // for a loaded one.
    void junkImageFile_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("binary junk .HEX") << "junk.hex";
        QTest::newRow("binary junk .MOT") << "junk.MOT";
    }
    void junkImageFile() {
        QFETCH(QString, name);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QFile f(dir.filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        QByteArray junk(4 << 20, Qt::Uninitialized);
        QRandomGenerator rng(7);
        rng.fillRange(reinterpret_cast<quint32*>(junk.data()), junk.size() / 4);
        QCOMPARE(f.write(junk), junk.size());
        f.close();

        TestController t;
        t.cont.LoadImageData(EmbeddedFirmwareImage());
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(t.cont.LoadImageFile(f.fileName()), 0);
        QVERIFY(clock.elapsed() < kBoundMs);
        QVERIFY(!t.cont.ImageLoaded);
    }

    // A long answer announcing more than the response buffer holds, though it would fit the ring,
    // with every byte and a right checksum there: refused, and left unread in the ring.
    void longAnswerBeyondBuffer() {
        TestController t;
        constexpr quint32 kAnnounced = 4000;
        static_assert(kAnnounced + 6 > TFlashWrRXCont::kRespBufSize && kAnnounced + 6 < RxRing::kSize);
        QByteArray answer = QByteArray(1, char(0x52)) + QByteArray::fromHex("00000FA0");
        QCOMPARE(quint32(quint8(answer[3])) << 8 | quint8(answer[4]), kAnnounced);
        answer += QByteArray(int(kAnnounced), '\x5A');
        const auto* bytes = reinterpret_cast<const quint8*>(answer.constData());
        answer += char(TFlashWrRXCont::BootSum(bytes, int(answer.size())));
        QCOMPARE(t.cont.Rx.Write(reinterpret_cast<const quint8*>(answer.constData()), int(answer.size())),
                 int(answer.size()));
        int len = 0;
        QVERIFY(!t.cont.WaitRxLongFrame(0x52, 1000, len));
        QCOMPARE(len, 0);
        QCOMPARE(t.cont.RxCount(), int(answer.size()));
    }

    // Datagrams up to the largest UDP payload, from the device server's address and another.
    void datagramBeyondBuffer_data() {
        QTest::addColumn<int>("size");
        QTest::addColumn<QString>("peer");
        QTest::newRow("1025 from the device server") << 1025 << "127.0.0.2";
        QTest::newRow("65507 from the device server") << 65507 << "127.0.0.2";
        QTest::newRow("65507 from elsewhere") << 65507 << "127.0.0.3";
    }
    void datagramBeyondBuffer() {
        QFETCH(int, size);
        QFETCH(QString, peer);
        TestController t;
        TXPortUDP udp(nullptr, &t.memo);
        QByteArray datagram(size, '\xF7');
        datagram[3] = char(0xF7);  // looks like device information
        udp.IdUDPServer1UDPRead(datagram, QHostAddress(peer));
        QVERIFY(udp.RecvLen <= TXPortUDP::kRecvBufSize);
    }
};

QTEST_MAIN(TestBadInput)
#include "tst_badinput.moc"
