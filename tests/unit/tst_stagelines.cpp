/*
 * Checks two text helpers from FirmUpdate. StageResultLine pads a stage name to a fixed display
 * width before the OK or NG mark. FailureGuidance returns the closing advice lines for the stage
 * that failed.
 */
#include <QTest>

#include "workflow/FirmUpdate.h"

class TestStageLines : public QObject {
    Q_OBJECT
private slots:
    void resultLine_data() {
        QTest::addColumn<QString>("stage");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("line");
        // Padding counts display columns: two for a full-width character and one for half-width
        // kana or ASCII. So 書込設定 is 8 columns plus 3 blanks, ID照合 6 plus 5 and ｲﾚｰｽ 4 plus 7, each
        // reaching 11 before the colon.
        QTest::newRow("書込設定 OK") << QStringLiteral("書込設定") << true << QStringLiteral("書込設定   : OK");
        QTest::newRow("ID照合 NG") << QStringLiteral("ID照合") << false << QStringLiteral("ID照合     : NG");
        QTest::newRow("イレース OK") << QStringLiteral("イレース") << true << QStringLiteral("イレース   : OK");
        QTest::newRow("ライト NG") << QStringLiteral("ライト") << false << QStringLiteral("ライト     : NG");
        QTest::newRow("ベリファイ NG") << QStringLiteral("ベリファイ") << false << QStringLiteral("ベリファイ : NG");
        QTest::newRow("half-width kana") << QStringLiteral("ｲﾚｰｽ") << true << QStringLiteral("ｲﾚｰｽ       : OK");
    }
    void resultLine() {
        QFETCH(QString, stage);
        QFETCH(bool, ok);
        QFETCH(QString, line);
        QCOMPARE(StageResultLine(stage, ok), line);
    }
    void guidance_data() {
        QTest::addColumn<int>("errStage");
        QTest::addColumn<int>("lines");
        QTest::addColumn<QString>("last");
        const QString again = QStringLiteral("再度ソフトを起動し、もう一度書き込みを行ってください。");
        // Stage 0 gets three lines and every other stage gets two; only stage 3 ends with a
        // different last line.
        QTest::newRow("0") << 0 << 3 << again;
        QTest::newRow("1") << 1 << 2 << again;
        QTest::newRow("2") << 2 << 2 << again;
        QTest::newRow("3") << 3 << 2
                           << QStringLiteral("再度ソフトを起動し、［再書込み行う］にチェックを入れてもう一度書き込みを行ってください。");
        QTest::newRow("4") << 4 << 2 << again;
    }
    void guidance() {
        QFETCH(int, errStage);
        QFETCH(int, lines);
        QFETCH(QString, last);
        const QStringList g = FailureGuidance(errStage);
        QCOMPARE(g.size(), lines);
        QCOMPARE(g.last(), last);
        // The power-cycle line is always second to last: the middle one of three for stage 0, the
        // first of two otherwise.
        QCOMPARE(g.at(lines - 2), QStringLiteral("ソフトを終了し、R/Wの電源を入れ直してください。"));
    }
};

QTEST_GUILESS_MAIN(TestStageLines)
#include "tst_stagelines.moc"
