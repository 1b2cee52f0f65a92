/*
 * Checks the fixed texts of the About box and of the dialog for write errors. Constructing
 * TAboutBox sets the global AboutBox to the new box, which the first slot asserts. The second slot
 * compares the help text line by line, full-width indents and the blank separator line included,
 * and checks that OK is the default button.
 */
#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include "dialogs/TAboutBox.h"
#include "dialogs/TConfErrDlg.h"

class TestSmallDialogs : public QObject {
    Q_OBJECT
  private slots:
    void aboutBox() {
        TAboutBox box(nullptr);
        QCOMPARE(box.windowTitle(), QStringLiteral("ﾊﾞｰｼﾞｮﾝ情報"));
        QCOMPARE(box.Version->text(), QStringLiteral("VQ7Update   Version 1.0.9.1"));
        QCOMPARE(box.ProductName->text(), QStringLiteral("VQ7ファームウェアアップデートツール"));
        // The constructor records the new box in the global AboutBox pointer.
        QCOMPARE(AboutBox, &box);
    }

    void confErrDlg() {
        TConfErrDlg dlg(nullptr);
        QCOMPARE(dlg.windowTitle(), QStringLiteral("書き込みエラー時の設定"));
        QCOMPARE(dlg.CBReWrite->text(), QStringLiteral("再書き込みを行う"));
        QCOMPARE(dlg.OKBtn->text(), QStringLiteral("設定"));
        QCOMPARE(dlg.CancelBtn->text(), QStringLiteral("キャンセル"));
        QVERIFY(dlg.OKBtn->isDefault());
        const QStringList lines{"書き込みに失敗した場合",
                                "　・上のチェックボックスにチェックをいれる",
                                "　・R/Wの電源を入れ直す",
                                "　・再度書き込みを行う",
                                "",
                                "ベリファイに失敗した場合",
                                "　・上のチェックボックスにチェックをいれない",
                                "　・R/Wの電源を入れ直す",
                                "　・再度書き込みを行う"};
        // The empty fifth line separates the advice for a failed write from that for a failed
        // verify.
        QCOMPARE(dlg.Memo1->toPlainText().split(QLatin1Char('\n')), lines);
    }
};

QTEST_MAIN(TestSmallDialogs)
#include "tst_smalldialogs.moc"
