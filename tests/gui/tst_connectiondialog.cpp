/*
 * Tests the connection dialog TSetIPAddr1Dlg by building it from adapter tables parsed out of
 * text, then checking several results: the proposed address, which octet edits are locked, the
 * highlighted grid row, the port and mode controls, and what OK writes into TCPIPPara. Helpers
 * read the four octet spin boxes back as a dotted string and as a lock pattern, sample a cell's
 * painted colour from a grab of the grid, and click grid rows by 1-based number. One case reaches
 * the dialog through the main window's start-up against the simulator, with the adapter source
 * swapped for the test's list. Another answers the nested confirmation dialog from inside its
 * modal loop.
 */
#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <functional>

#include "FormUnderTest.h"
#include "SimHarness.h"
#include "controller/TFlashWrRXCont.h"
#include "dialogs/TConfErrDlg.h"
#include "dialogs/TRadioGroup.h"
#include "dialogs/TSetIPAddr1Dlg.h"
#include "platform/Platform.h"

// The connection dialog with address tables handed in by the test: nothing here reads this
// machine's adapters, and the only address ever connected to is the simulator's on 127.0.0.2.
namespace {

// "192.168.5.10/255.255.255.0;10.1.2.5/255.255.0.0"
QList<Ipv4Adapter> Table(const QString& text) {
    // Rows are split on ';' with empty parts dropped, so an empty string or a trailing ';' adds no
    // adapter and an empty text gives an empty list.
    QList<Ipv4Adapter> list;
    const QStringList rows = text.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (const QString& row : rows) {
        // Each row must contain a '/', because parts.at(1) is read without a check.
        const QStringList parts = row.split(QLatin1Char('/'));
        list.append({AddressFromText(parts.at(0)), AddressFromText(parts.at(1))});
    }
    return list;
}

QString Octets(const TSetIPAddr1Dlg& dlg) {
    QStringList parts;
    for (int i = 0; i < 4; ++i) parts << QString::number(dlg.OctetEdit(i)->value());
    return parts.join(QLatin1Char('.'));
}

// "1110": which octet edits are disabled.
QString Fixed(const TSetIPAddr1Dlg& dlg) {
    QString s;
    // '1' marks a disabled octet edit and '0' an enabled one, so "1110" means only the last octet
    // can be typed.
    for (int i = 0; i < 4; ++i) s += dlg.OctetEdit(i)->isEnabled() ? QLatin1Char('0') : QLatin1Char('1');
    return s;
}

QColor CellColour(TSetIPAddr1Dlg& dlg, int row) {
    QTableWidget* grid = dlg.StringGrid1;
    // The row is 1-based like the dialog's SelectedRow, hence row - 1. Column 1 is sampled a few
    // pixels in from its bottom-right corner, from a grab of the viewport, so the colour actually
    // painted counts rather than any item data.
    const QRect cell = grid->visualRect(grid->model()->index(row - 1, 1));
    return grid->viewport()->grab().toImage().pixelColor(cell.right() - 4, cell.bottom() - 3);
}

void ClickRow(TSetIPAddr1Dlg& dlg, int row) {
    QTableWidget* grid = dlg.StringGrid1;
    // Clicks the centre of column 0 of a 1-based row. The row must lie inside the viewport for
    // visualRect to hit it, which is why moreAdaptersThanRows scrolls first.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                      grid->visualRect(grid->model()->index(row - 1, 0)).center());
}

// Runs `act` on the modal dialog that `open` brings up, from inside its event loop.
void WhileModal(const std::function<void()>& open, const std::function<void(QWidget*)>& act) {
    // The zero-delay timer fires only once an event loop runs, and open() enters the dialog's own
    // modal loop, so act finds that dialog as the active modal widget. A failing QVERIFY here
    // returns from the lambda only.
    QTimer::singleShot(0, [act] {
        QWidget* modal = QApplication::activeModalWidget();
        QVERIFY(modal);
        act(modal);
    });
    open();
}

// The highlight colour of the selected row; compared exactly against sampled pixels.
const QColor kAqua(0, 255, 255);

}  // namespace

class TestConnectionDialog : public QObject {
    Q_OBJECT
  private slots:
    // Creation, the connect step and OK, for the address tables a PC may have.
    void proposal_data() {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("previous");
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("fixed");
        // The address after the connect step and OK; "shown" is the address before them.
        QTest::addColumn<QString>("address");  // after the connect step and OK
        QTest::addColumn<int>("port");

        // One /24 adapter and nothing previous: row 1 is selected with its own address and only
        // the last octet editable. The connect step then sets that octet to 1 and the port to
        // 9004.
        QTest::newRow("192.168.5.10/24, no previous address") << "192.168.5.10/255.255.255.0"
                                                              << "" << 1 << "192.168.5.10"
                                                              << "1110"
                                                              << "192.168.5.1" << 9004;
        // A previous address inside the adapter's /24 is shown as it stands. The connect step then
        // replaces its last octet with 170 and sets the port to 10777.
        QTest::newRow("10.1.2.200 in 10.1.2.5/24") << "10.1.2.5/255.255.255.0"
                                                   << "10.1.2.200" << 1 << "10.1.2.200"
                                                   << "1110"
                                                   << "10.1.2.170" << 10777;
        // A /16 mask locks two octets ("1100"), and here the connect step leaves the address as it
        // was.
        QTest::newRow("172.16.5.9/16, no previous address") << "172.16.5.9/255.255.0.0"
                                                            << "" << 1 << "172.16.5.9"
                                                            << "1100"
                                                            << "172.16.5.9" << 10777;
        QTest::newRow("two matches: the later wins")
            << "192.168.1.2/255.255.255.0;10.1.2.5/255.255.255.0;10.1.7.7/255.255.0.0"
            << "10.1.2.9" << 3 << "10.1.2.9"
            << "1100"
            << "10.1.2.170" << 10777;
        QTest::newRow("mask 0.0.0.0 never matches") << "192.168.9.9/255.255.255.0;10.1.2.5/0.0.0.0"
                                                    << "10.1.2.200" << 1 << "192.168.9.9"
                                                    << "1110"
                                                    << "192.168.9.1" << 9004;
        QTest::newRow("127.0.0.1 not listed") << "127.0.0.1/255.0.0.0;172.20.1.1/255.255.255.0"
                                              << "" << 1 << "172.20.1.1"
                                              << "1110"
                                              << "172.20.1.1" << 10777;
        // A /32 mask locks all four octets.
        QTest::newRow("mask 255.255.255.255") << "192.168.3.4/255.255.255.255"
                                              << "" << 1 << "192.168.3.4"
                                              << "1111"
                                              << "192.168.3.1" << 9004;
        QTest::newRow("fourth octet never compared") << "10.1.2.5/255.255.255.255"
                                                     << "10.1.2.99" << 1 << "10.1.2.99"
                                                     << "1111"
                                                     << "10.1.2.170" << 10777;
        // "10.1.2" has only three parts and is treated as no previous address, so the adapter's
        // own address is shown.
        QTest::newRow("previous address not an address") << "10.1.2.5/255.255.255.0"
                                                         << "10.1.2" << 1 << "10.1.2.5"
                                                         << "1110"
                                                         << "10.1.2.170" << 10777;
        // An empty table gives row 0 (no selection), all zeros and nothing locked; the connect
        // step keeps 0.0.0.0.
        QTest::newRow("no adapter, no previous address") << ""
                                                         << "" << 0 << "0.0.0.0"
                                                         << "0000"
                                                         << "0.0.0.0" << 10777;
        // Only loopback is present, so no row is listed; the previous address is shown unlocked,
        // and the connect step still rewrites its last octet to 170.
        QTest::newRow("no adapter, previous 10.9.8.7") << "127.0.0.1/255.0.0.0"
                                                       << "10.9.8.7" << 0 << "10.9.8.7"
                                                       << "0000"
                                                       << "10.9.8.170" << 10777;
    }
    void proposal() {
        QFETCH(QString, table);
        QFETCH(QString, previous);
        QFETCH(int, row);
        QFETCH(QString, shown);
        QFETCH(QString, fixed);
        QFETCH(QString, address);
        QFETCH(int, port);

        int reWrite = 0;
        // Positional arguments: 1234 returns as TCPIPPara.SPortNum, 0 is the IP mode (modeRule
        // passes 1), and 5000 shows as the client port. reWrite is an int variable the dialog may
        // change (see reWrite()).
        TSetIPAddr1Dlg dlg(nullptr, 1234, 0, 5000, previous, reWrite, Table(table));
        // Shown so the grid is laid out; CellColour and the row geometry depend on painted
        // positions.
        dlg.show();
        QCOMPARE(dlg.SelectedRow, row);
        QCOMPARE(Octets(dlg), shown);
        QCOMPARE(Fixed(dlg), fixed);
        QCOMPARE(dlg.Ed_CPortNum->value(), 5000);

        // The grid: header, then the listed adapters in table order, 127.0.0.1 left out.
        QTableWidget* grid = dlg.StringGrid1;
        QCOMPARE(grid->horizontalHeaderItem(0)->text(), QStringLiteral("IP Address"));
        QCOMPARE(grid->horizontalHeaderItem(1)->text(), QStringLiteral("NET MASK"));
        // The grid always has four rows here, even with fewer adapters; moreAdaptersThanRows shows
        // that six adapters give six.
        QCOMPARE(grid->rowCount(), 4);
        const QList<Ipv4Adapter> listed = ListedAdapters(Table(table));
        for (int k = 0; k < 4; ++k) {
            const QTableWidgetItem* cell = grid->item(k, 0);
            // A missing item counts as empty text, so rows past the listed adapters must be blank
            // or absent.
            QCOMPARE(cell ? cell->text() : QString(),
                     k < listed.size() ? AddressText(listed.at(k).address) : QString());
        }
        // Only the selected row is aqua; with row 0 no cell is.
        for (int r = 1; r <= 4; ++r) QCOMPARE(CellColour(dlg, r) == kAqua, r == row);

        // The connect step disables the mode choice and the server port, enables the client port,
        // and selects speed item 1.
        dlg.ApplyConnectStep();
        QVERIFY(!dlg.RGIPMode->isEnabled());
        QVERIFY(dlg.Ed_CPortNum->isEnabled());
        QVERIFY(!dlg.Ed_SPortNum->isEnabled());
        QCOMPARE(dlg.RGRSSpeed->ItemIndex(), 1);
        dlg.OKBtn->click();
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        QCOMPARE(dlg.TCPIPPara.IPAddr, address);
        QCOMPARE(dlg.TCPIPPara.CPortNum, port);
        QCOMPARE(dlg.TCPIPPara.IPMode, 0);
        QCOMPARE(dlg.TCPIPPara.SPortNum, 1234);
    }

    // The window's own way to the dialog at start-up: the adapters from the address source (the
    // test's list), the dialog answered with OK for the simulator's address and port, or Cancel,
    // which closes the window without contacting anything.
    void throughTheWindow_data() {
        QTest::addColumn<bool>("ok");
        QTest::newRow("OK") << true;
        QTest::newRow("Cancel") << false;
    }
    void throughTheWindow() {
        QFETCH(bool, ok);
        const QList<Ipv4Adapter> adapters = Table(QStringLiteral("127.0.0.2/255.0.0.0"));
        Platform::SetAdapterSource([adapters] { return adapters; });
        // Clears the adapter source on every exit from the test, including an early return from a
        // failed QVERIFY.
        const auto restore = qScopeGuard([] { Platform::SetAdapterSource({}); });
        SimHarness sim;
        QVERIFY2(sim.Start(), qPrintable(sim.ErrorString()));
        FormUnderTest t(sim.Para(), 0);
        t.form.ConnectionQuestion = nullptr;  // the real dialog

        QList<Ipv4Adapter> listed;
        int dialogs = 0;
        QTimer answer;
        // Polls every 10 ms for the modal dialog. The "answered" property stops a second answer
        // while the first OK or Cancel is still being processed, and dialogs counts how many
        // distinct dialogs appeared.
        answer.setInterval(10);
        connect(&answer, &QTimer::timeout, this, [&] {
            auto* dlg = qobject_cast<TSetIPAddr1Dlg*>(QApplication::activeModalWidget());
            if (!dlg || dlg->property("answered").toBool())
                return;
            dlg->setProperty("answered", true);
            ++dialogs;
            listed = dlg->Adapters;
            if (!ok)
                return dlg->CancelBtn->click();
            // Types the simulator's address octet by octet, then its port, so OK connects only
            // there.
            const QStringList octets = QString::fromLatin1(kSimAddress).split(QLatin1Char('.'));
            for (int i = 0; i < 4; ++i) dlg->OctetEdit(i)->setValue(octets[i].toInt());
            dlg->Ed_CPortNum->setValue(sim.Port());
            dlg->OKBtn->click();
        });
        answer.start();

        if (ok) {
            QVERIFY(t.Show());
            // On OK the controller must report the R/W check passed and hold the simulator's
            // address and port.
            QVERIFY(FlashWrRXCont && FlashWrRXCont->RWCheckOK);
            QCOMPARE(FlashWrRXCont->TCPIPPara.IPAddr, QString::fromLatin1(kSimAddress));
            QCOMPARE(FlashWrRXCont->TCPIPPara.CPortNum, int(sim.Port()));
        } else {
            t.form.show();
            // Cancel must close the window within 5 s. Afterwards every transcript entry must be
            // an Event whose text does not start with "connection".
            QVERIFY(QTest::qWaitFor([&] { return !t.form.isVisible(); }, 5000));
            for (const SimTranscript::Entry& e : sim.Transcript().Entries())
                QVERIFY2(
                    e.kind == SimTranscript::Kind::Event && !e.text.startsWith(QLatin1String("connection")),
                    qPrintable(e.text));
        }
        // Exactly one dialog, in both cases.
        QCOMPARE(dialogs, 1);
        QCOMPARE(listed, adapters);
    }

    void modeRule() {
        int reWrite = 0;
        // IP mode 1 selects radio item 1, which enables the server port and disables the client
        // port; clicking item 0 swaps them.
        TSetIPAddr1Dlg dlg(nullptr, 2000, 1, 3000, QString(), reWrite, {});
        QCOMPARE(dlg.RGIPMode->ItemIndex(), 1);
        QVERIFY(dlg.Ed_SPortNum->isEnabled());
        QVERIFY(!dlg.Ed_CPortNum->isEnabled());
        dlg.RGIPMode->Button(0)->click();
        QVERIFY(!dlg.Ed_SPortNum->isEnabled());
        QVERIFY(dlg.Ed_CPortNum->isEnabled());
        QCOMPARE(dlg.Ed_SPortNum->maximum(), 64000);
        QCOMPARE(dlg.Ed_CPortNum->maximum(), 64000);
    }

    void rowClick() {
        int reWrite = 0;
        TSetIPAddr1Dlg dlg(nullptr, 0, 0, 0, QStringLiteral("192.168.5.77"), reWrite,
                           Table(QStringLiteral("192.168.5.10/255.255.255.0;172.16.5.9/255.255.0.0")));
        dlg.show();
        dlg.ApplyConnectStep();
        QCOMPARE(Octets(dlg), QStringLiteral("192.168.5.1"));

        ClickRow(dlg, 2);
        QCOMPARE(dlg.SelectedRow, 2);
        // A clicked row replaces the address with that adapter's, even after the connect step.
        QCOMPARE(Octets(dlg), QStringLiteral("172.16.5.9"));  // the adapter's own, no adjustment
        QCOMPARE(Fixed(dlg), QStringLiteral("1100"));
        QVERIFY(CellColour(dlg, 2) == kAqua);
        QVERIFY(CellColour(dlg, 1) != kAqua);

        // Row 3 holds no adapter, so the selection and address stay on row 2.
        ClickRow(dlg, 3);  // no adapter there: nothing changes
        QCOMPARE(dlg.SelectedRow, 2);
        QCOMPARE(Octets(dlg), QStringLiteral("172.16.5.9"));
    }

    void moreAdaptersThanRows() {
        QString table;
        for (int k = 1; k <= 6; ++k) table += QStringLiteral("10.0.%1.5/255.255.255.0;").arg(k);
        int reWrite = 0;
        TSetIPAddr1Dlg dlg(nullptr, 0, 0, 0, QString(), reWrite, Table(table));
        dlg.show();
        QCOMPARE(dlg.StringGrid1->rowCount(), 6);
        // Row 6 lies below the visible area until scrolled; ClickRow needs it on screen.
        dlg.StringGrid1->scrollToBottom();
        ClickRow(dlg, 6);
        QCOMPARE(dlg.SelectedRow, 6);
        QCOMPARE(Octets(dlg), QStringLiteral("10.0.6.5"));
    }

    void okWithZeroAddress() {
        int reWrite = 0;
        TSetIPAddr1Dlg dlg(nullptr, 0, 0, 0, QStringLiteral("10.9.8.7"), reWrite, {});
        for (int i = 0; i < 4; ++i) dlg.OctetEdit(i)->setValue(0);
        dlg.OKBtn->click();
        QCOMPARE(dlg.TCPIPPara.IPAddr, QStringLiteral("0.0.0.0"));
    }

    // The re-write button: the flag changes only on "設定", and the caption with it.
    void reWrite_data() {
        QTest::addColumn<int>("flag");
        QTest::addColumn<bool>("tick");
        QTest::addColumn<bool>("confirm");
        QTest::addColumn<int>("flagAfter");
        QTest::addColumn<QString>("caption");
        const QString plain = QStringLiteral("ＰＣ側のＴＣＰ／ＩＰの設定");
        const QString reWriteCaption = QStringLiteral("ＰＣ側のＴＣＰ／ＩＰの設定（再書込みモード）");
        // Ticking the box and confirming sets the flag to 1 and adds the re-write suffix to the
        // caption; cancelling leaves the flag as passed in.
        QTest::newRow("ticked, 設定") << 0 << true << true << 1 << reWriteCaption;
        QTest::newRow("cleared, 設定") << 1 << false << true << 0 << plain;
        QTest::newRow("cleared, キャンセル") << 1 << false << false << 1 << plain;
        QTest::newRow("ticked, キャンセル") << 0 << true << false << 0 << plain;
    }
    void reWrite() {
        QFETCH(int, flag);
        QFETCH(bool, tick);
        QFETCH(bool, confirm);
        QFETCH(int, flagAfter);
        QFETCH(QString, caption);

        // Passed as a variable the dialog writes back, so its value after the confirmation dialog
        // can be checked.
        int reWriteFlag = flag;
        TSetIPAddr1Dlg dlg(nullptr, 0, 0, 0, QString(), reWriteFlag, {});
        QCOMPARE(dlg.windowTitle(), QStringLiteral("ＰＣ側のＴＣＰ／ＩＰの設定"));
        bool shownTicked = false;
        // MnBtErr opens TConfErrDlg modally; the checkbox's initial state is recorded before the
        // tick is set and the dialog is answered.
        WhileModal([&] { dlg.MnBtErr->click(); },
                   [&](QWidget* modal) {
                       auto* conf = qobject_cast<TConfErrDlg*>(modal);
                       QVERIFY(conf);
                       shownTicked = conf->CBReWrite->isChecked();
                       conf->CBReWrite->setChecked(tick);
                       (confirm ? conf->OKBtn : conf->CancelBtn)->click();
                   });
        // The checkbox starts ticked exactly when the flag passed in is non-zero.
        QCOMPARE(shownTicked, flag != 0);
        QCOMPARE(reWriteFlag, flagAfter);
        QCOMPARE(dlg.windowTitle(), caption);
    }
};

QTEST_MAIN(TestConnectionDialog)
#include "tst_connectiondialog.moc"
