// The flash CRC inquiry over a real TCP link, against a scripted peer on 127.0.0.2.

#include <QTest>

#include "ScriptedPeer.h"
#include "controller/TFlashWrRXCont.h"
#include "image/EmbeddedImage.h"
#include "proto/HexText.h"

class TestFlashCrc : public QObject {
    Q_OBJECT
  private slots:
    // Each row gives the peer's answer to the single 0x9F request, whether CheckFlashCrc should
    // report a match with the loaded image, and the debug lines the memo must end with.
    void checkFlashCrc_data() {
        // The image CRC of the built-in image stands in as "%" in the answer.
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("equal");
        QTest::addColumn<QStringList>("log");
        QTest::newRow("9F + image CRC") << QByteArray("\x9F%", 2) << true << QStringList{QStringLiteral("%")};
        QTest::newRow("9F 12 34") << QByteArray::fromHex("9F1234") << false
                                  << QStringList{QStringLiteral("CRC Data: 0x1234")};
        // Only the two bytes after 0x9F are read as the CRC, so the extra 0x55 neither changes the
        // logged 0x000A nor causes a failure by itself.
        QTest::newRow("9F 00 0A 55 (extra byte)")
            << QByteArray::fromHex("9F000A55") << false << QStringList{QStringLiteral("CRC Data: 0x000A")};
        // A wrong first byte gives false without logging any CRC line.
        QTest::newRow("9E 12 34") << QByteArray::fromHex("9E1234") << false << QStringList();
        // With one CRC byte missing the call can only end by waiting out its time-out.
        QTest::newRow("9F 12 (time-out, real 1 s)") << QByteArray::fromHex("9F12") << false << QStringList();
    }
    void checkFlashCrc() {
        QFETCH(QByteArray, answer);
        QFETCH(bool, equal);
        QFETCH(QStringList, log);

        StringListMemo memo;
        TFlashWrRXCont cont(nullptr, &memo, tagMCUPara{}, nullptr);
        cont.LoadImageData(EmbeddedFirmwareImage());
        const quint16 crc = cont.ImageCrc();
        const int pct = int(answer.indexOf('%'));
        // The "%" becomes the image CRC, high byte first, so a CRC of 0x1234 would give the bytes
        // 9F 12 34.
        if (pct >= 0)
            answer.replace(pct, 1, QByteArray(1, char(crc >> 8)) + char(crc & 0xFF));
        log.replaceInStrings(QStringLiteral("%"), QStringLiteral("CRC Data: 0x") + Hex4(crc));

        ScriptedPeer peer(ScriptedPeer::InOrder({answer}));
        QVERIFY(peer.Port() != 0);
        cont.TCPIPPara.IPAddr = QStringLiteral("127.0.0.2");
        cont.TCPIPPara.CPortNum = peer.Port();
        QVERIFY(cont.OpenLink());
        // Debug display is switched on only after the link is open, and with both dumps off, so
        // the memo gets just the check's own lines.
        cont.DispDebugInfo = 1;
        cont.DispTxInfo = 0;
        cont.DispRecInfo = 0;

        QCOMPARE(bool(cont.CheckFlashCrc()), equal);
        // The request is the one byte 0x9F for every row, whatever the answer.
        QCOMPARE(peer.Received(), QByteArray("\x9F", 1));
        QCOMPARE(memo.Lines(), log);
    }
};

QTEST_GUILESS_MAIN(TestFlashCrc)
#include "tst_flashcrc.moc"
