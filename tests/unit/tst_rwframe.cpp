/*
 * Data-driven checks of RwFrame: Qt Test feeds each row of a _data slot to the slot of the same
 * name through QFETCH. Request rows compare a builder's whole frame, byte for byte, with a fixed
 * hex sequence. Answer rows check that Accepted and Text read their flag and text, including from
 * a frame with no data and from one cut short.
 */
#include <QTest>

#include "proto/RwFrame.h"

namespace {
// Turns a hex literal into raw bytes, so an expected frame can be split over adjacent string
// literals, as several rows below do.
QByteArray Hex(const char* text) {
    return QByteArray::fromHex(text);
}
}  // namespace

class TestRwFrame : public QObject {
    Q_OBJECT
  private slots:
    void requests_data() {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("ReadModelName") << RwFrame::ReadModelName() << Hex("02004F019303E80D");
        QTest::newRow("ReadRomVersion") << RwFrame::ReadRomVersion() << Hex("02004F02900003E60D");
        QTest::newRow("DousaModeSet(0,0,0,8,0)") << RwFrame::DousaModeSet(false, 0, 0, 8, 0)
                                                 << Hex("02004E0700000008010000"
                                                        "03630D");
        QTest::newRow("DousaModeSet(1,1,2,3,0x1234)") << RwFrame::DousaModeSet(true, 1, 2, 3, 0x1234)
                                                      << Hex("02004E0710010203011234"
                                                             "03B70D");
        // The sum of this one passes 0xFF: only its low byte is sent.
        QTest::newRow("SetProgMode(305182946)") << RwFrame::SetProgMode()
                                                << Hex("02004E0A9B"
                                                       "333035313832393436"
                                                       "03CE0D");
    }
    void requests() {
        QFETCH(QByteArray, request);
        QFETCH(QByteArray, expected);
        // Comparing the spaced hex forms instead of the raw bytes makes a failure print both
        // frames as readable byte lists.
        QCOMPARE(request.toHex(' '), expected.toHex(' '));
    }

    void answerFields_data() {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QByteArray>("text");
        // The text comes back with its trailing blanks kept: all nine bytes placed between the two
        // hex parts.
        QTest::newRow("30 93 N417W4   ")
            << Hex("0200300A93") + "N417W4   " + Hex("03000D") << true << QByteArray("N417W4   ");
        QTest::newRow("31, no data") << Hex("0200310003360D") << false << QByteArray();
        // A frame cut off after two bytes must still give false and an empty text.
        QTest::newRow("02 00 only") << Hex("0200") << false << QByteArray();
    }
    void answerFields() {
        QFETCH(QByteArray, answer);
        QFETCH(bool, accepted);
        QFETCH(QByteArray, text);
        QCOMPARE(RwFrame::Accepted(answer), accepted);
        QCOMPARE(RwFrame::Text(answer), text);
    }
};

QTEST_GUILESS_MAIN(TestRwFrame)
#include "tst_rwframe.moc"
