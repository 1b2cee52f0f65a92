// Input nobody should send: firmware files that are huge, junk, folders or missing, and device
// answers or datagrams longer than any buffer. Each ends in a clear failure, never a crash, and a
// file that could not be read leaves the loaded image alone.

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <stdexcept>

#include "TestController.h"
#include "image/EmbeddedImage.h"
#include "xport/TXPortUDP.h"

namespace {
// Far above what reading and rejecting any of these files takes; only a hang trips it.
constexpr qint64 kBoundMs = 30000;

enum class Kind { Huge, Junk, Folder, Missing };
}  // namespace

Q_DECLARE_METATYPE(Kind)

class TestBadInput : public QObject {
    Q_OBJECT
  private slots:
    void imageFile_data() {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message");  // part of the exception's text; empty: no exception
        QTest::newRow("100 MiB .HEX") << Kind::Huge << "big.HEX" << QStringLiteral("64 MiB");
        QTest::newRow("100 MiB .MOT") << Kind::Huge << "big.mot" << QStringLiteral("64 MiB");
        QTest::newRow("binary junk .HEX") << Kind::Junk << "junk.hex" << QString();
        QTest::newRow("binary junk .MOT") << Kind::Junk << "junk.MOT" << QString();
        QTest::newRow("folder .HEX") << Kind::Folder << "dir.HEX" << QStringLiteral("フォルダです。");
        QTest::newRow("missing .MOT") << Kind::Missing << "gone.MOT" << QStringLiteral("読み込めません");
    }
    void imageFile() {
        QFETCH(Kind, kind);
        QFETCH(QString, name);
        QFETCH(QString, message);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(name);
        if (kind == Kind::Huge) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            QVERIFY(f.resize(100ll << 20));  // sparse: costs no disk
        } else if (kind == Kind::Junk) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            QByteArray junk(4 << 20, Qt::Uninitialized);
            QRandomGenerator rng(7);
            rng.fillRange(reinterpret_cast<quint32*>(junk.data()), junk.size() / 4);
            QCOMPARE(f.write(junk), junk.size());
        } else if (kind == Kind::Folder) {
            QVERIFY(QDir(dir.path()).mkdir(name));
        }

        TestController t;
        t.cont.LoadImageData(EmbeddedFirmwareImage());
        const QByteArray before = t.cont.ImageBuffer;
        QElapsedTimer clock;
        clock.start();
        QString thrown;
        int ok = -1;
        try {
            ok = t.cont.LoadImageFile(path);
        } catch (const std::exception& e) {
            thrown = QString::fromUtf8(e.what());
        }
        QVERIFY(clock.elapsed() < kBoundMs);
        if (message.isEmpty()) {
            // Parsed and refused: the half-read image is never taken for a loaded one.
            QCOMPARE(ok, 0);
            QVERIFY(!t.cont.ImageLoaded);
        } else {
            QVERIFY2(thrown.contains(message) && thrown.contains(path), qPrintable(thrown));
            QVERIFY(t.cont.ImageLoaded);
            QVERIFY(t.cont.ImageBuffer == before);
        }
    }

    // A long answer that announces more than the response buffer holds is refused at once.
    void longAnswerBeyondBuffer() {
        TestController t;
        const quint8 head[] = {0x52, 0x00, 0x10, 0x00, 0x00};  // 1 MiB announced
        QByteArray answer(reinterpret_cast<const char*>(head), sizeof head);
        answer += QByteArray(8000, '\x5A');
        t.cont.Rx.Write(reinterpret_cast<const quint8*>(answer.constData()), int(answer.size()));
        int len = 0;
        QVERIFY(!t.cont.WaitRxLongFrame(0x52, 3000, len));
        QVERIFY(len <= TFlashWrRXCont::kRespBufSize);
    }

    // More bytes than the receive ring holds: the rest is dropped, nothing is overwritten.
    void ringOverflow() {
        TestController t;
        const QByteArray flood(100000, '\x06');
        const int stored =
            t.cont.Rx.Write(reinterpret_cast<const quint8*>(flood.constData()), int(flood.size()));
        QVERIFY(stored < flood.size());
        QCOMPARE(t.cont.Rx.Count(), stored);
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
