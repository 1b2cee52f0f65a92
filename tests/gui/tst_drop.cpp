#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

#include "FormUnderTest.h"
#include "SimHarness.h"
#include "controller/TFlashWrRXCont.h"
#include "dialogs/TConfirm1Dlg.h"
#include "dialogs/TGuage1Dlg.h"
#include "image/EmbeddedImage.h"

namespace {

const QString kReadOk = QStringLiteral("OK: Read ROM Data");
const QString kReadNg = QStringLiteral("NG: Read ROM Data");

// What the image holds after the drop.
enum class Image { Unchanged, HexOverBuiltIn, MotOverBlank, Cleared };

// The files a drop may carry, written once into a temporary folder.
const QList<QPair<QString, QByteArray>> kFiles = {
    {QStringLiteral("new.mot"), "S00600004844521B\nS309FFFC000012345678E7\nS9030000FC\n"},
    {QStringLiteral("new.HEX"), ":02000004FFFCFF\r\n:04000000DEADBEEFC4\r\n:00000001FF\r\n"},
    {QStringLiteral("bad.hex"), ":02000004FFFCFF\n:04000000DEADBEEFC5\n:00000001FF\n"},
    {QStringLiteral("notes.txt"), "S309FFFC000012345678E7\n"},
};

QByteArray ExpectedImage(Image kind) {
    QByteArray image = EmbeddedFirmwareImage();
    switch (kind) {
        case Image::Unchanged:
            break;
        case Image::HexOverBuiltIn:
            image.replace(0, 4, QByteArray::fromHex("DEADBEEF"));
            break;
        case Image::MotOverBlank:
            image.fill(char(0xFF));
            image.replace(0, 4, QByteArray::fromHex("12345678"));
            break;
        case Image::Cleared:
            image.fill(char(0x00));
            break;
    }
    return image;
}

// Names are files of `dir`; anything with a scheme is taken as it stands.
QList<QUrl> Urls(const QDir& dir, const QStringList& items) {
    QList<QUrl> urls;
    for (const QString& item : items)
        urls << (item.contains(QLatin1String("://")) ? QUrl(item) : QUrl::fromLocalFile(dir.filePath(item)));
    return urls;
}

// Drops `items` on the window as the desktop would.
void Drop(QWidget* target, const QDir& dir, const QStringList& items) {
    QMimeData mime;
    mime.setUrls(Urls(dir, items));
    const QPointF centre = QPointF(target->rect().center());
    QDragEnterEvent enter(centre.toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QDropEvent drop(centre, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    // The load runs once the drop has been handed over.
    QCoreApplication::processEvents();
}

}  // namespace

Q_DECLARE_METATYPE(Image)

class TestDrop : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        for (const auto& [name, text] : kFiles) {
            QFile f(m_dir.filePath(name));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(text);
        }
    }

    void dragEnter_data() {
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("file") << QStringList{"new.mot"} << true;
        QTest::newRow("web address") << QStringList{"http://127.0.0.2/new.mot"} << false;
        QTest::newRow("nothing") << QStringList{} << false;
    }
    void dragEnter() {
        QFETCH(QStringList, items);
        QFETCH(bool, accepted);
        TRXProgAppForm form;
        QVERIFY(form.acceptDrops());
        QVERIFY(!form.SPTMemo->acceptDrops());  // a drop on the log reaches the window
        QMimeData mime;
        mime.setUrls(Urls(QDir(m_dir.path()), items));
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&form, &enter);
        QCOMPARE(enter.isAccepted(), accepted);
    }

    void drop_data() {
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<Image>("image");
        QTest::addColumn<bool>("loaded");
        QTest::addColumn<bool>("errorBox");
        QTest::newRow("new.mot") << QStringList{"new.mot"} << QStringList{kReadOk} << Image::MotOverBlank
                                 << true << false;
        QTest::newRow("new.HEX, new.mot") << QStringList{"new.HEX", "new.mot"} << QStringList{kReadOk}
                                          << Image::HexOverBuiltIn << true << false;
        QTest::newRow("notes.txt") << QStringList{"notes.txt"} << QStringList{kReadNg} << Image::Unchanged
                                   << true << false;
        QTest::newRow("bad.hex") << QStringList{"bad.hex"} << QStringList{kReadNg} << Image::Cleared << false
                                 << false;
        QTest::newRow("no file") << QStringList{} << QStringList{} << Image::Unchanged << true << false;
        QTest::newRow("web address") << QStringList{"http://127.0.0.2/new.mot"} << QStringList{}
                                     << Image::Unchanged << true << false;
        QTest::newRow("missing.mot") << QStringList{"missing.mot"} << QStringList{} << Image::Unchanged
                                     << true << true;
    }
    void drop() {
        QFETCH(QStringList, items);
        QFETCH(QStringList, lines);
        QFETCH(Image, image);
        QFETCH(bool, loaded);
        QFETCH(bool, errorBox);
        FormUnderTest t(SimPara(1), 1);
        Drop(&t.form, QDir(m_dir.path()), items);
        QCOMPARE(t.MemoLines(), lines);
        QVERIFY(FlashWrRXCont->ImageBuffer == ExpectedImage(image));
        QCOMPARE(bool(FlashWrRXCont->ImageLoaded), loaded);
        QCOMPARE(t.boxes.texts.size(), errorBox ? 1 : 0);
        if (errorBox)
            QVERIFY2(t.boxes.texts.first().contains(QLatin1String("missing.mot")),
                     qPrintable(t.boxes.texts.first()));
        if (!items.isEmpty() && !items.first().contains(QLatin1String("://")))
            QCOMPARE(t.form.DropFileName, m_dir.filePath(items.first()));
    }

    // After a file that did not load, the update command asks for an image and does nothing else.
    void noImageAfterFailedLoad() {
        FormUnderTest t(SimPara(1), 1);  // re-write mode: accepted without reaching any device
        QVERIFY(t.Show());
        QVERIFY(FlashWrRXCont->RWCheckOK);
        Drop(&t.form, QDir(m_dir.path()), {"bad.hex"});
        const int before = int(t.MemoLines().size());
        t.form.TB_Write->click();
        QCOMPARE(t.LinesFrom(before),
                 QStringList{QStringLiteral("ＲＯＭデータがありません。読み込んでから再実行してください")});
        QVERIFY(t.form.isEnabled());
        QVERIFY(t.form.TB_Write->isEnabled());
        QVERIFY(t.form.MnFarm->isEnabled());
        QVERIFY(!t.form.findChild<TConfirm1Dlg*>());
        QCOMPARE(t.form.ErrStage, 0);
        QVERIFY(t.boxes.texts.isEmpty());
    }

    // The start-up search leaves the window usable, but the update command and drops wait for its
    // end: used meanwhile they do nothing, not even a box; afterwards they work as ever.
    void commandsDuringSearch() {
        SimOptions o = TestSimOptions();
        o.app.bitRate = 38400;  // not found at the first speed: the search takes a while
        SimHarness sim(o);
        QVERIFY2(sim.Start(), qPrintable(sim.ErrorString()));
        FormUnderTest t(sim.Para(), 0);
        const QDir dir(m_dir.path());
        const auto useEveryWay = [&] {
            // Each time from the window itself, as a user turns to it (the search's wait window, or
            // a box just answered, had the focus).
            const auto turnTo = [&t] {
                t.form.activateWindow();
                return QTest::qWaitForWindowActive(&t.form);
            };
            QVERIFY(turnTo());
            t.form.TB_Write->click();
            QVERIFY(turnTo());
            QTest::keySequence(&t.form, QKeySequence(Qt::CTRL | Qt::Key_U));
            QVERIFY(turnTo());
            QTest::keySequence(&t.form, QKeySequence(Qt::Key_F9));
            Drop(&t.form, dir, {"new.mot"});
        };

        // From the event loop that the search's waits run, once its wait window is up.
        bool used = false, midSearch = false;
        QTimer look;
        connect(&look, &QTimer::timeout, this, [&] {
            const TGuage1Dlg* wait = t.form.findChild<TGuage1Dlg*>();
            if (used || !wait || !wait->isVisible())
                return;
            used = true;
            midSearch = !FlashWrRXCont->RWCheckOK;
            useEveryWay();
        });
        look.start(5);
        QVERIFY(t.Show());
        look.stop();
        QVERIFY(used && midSearch);
        QCOMPARE(t.boxes.texts, QStringList());
        QVERIFY(FlashWrRXCont->RWCheckOK);
        QCOMPARE(FlashWrRXCont->RWSpeedCode, 2);
        QVERIFY(!t.MemoLines().contains(kReadOk));
        QVERIFY(FlashWrRXCont->ImageBuffer == ExpectedImage(Image::Unchanged));

        // Afterwards: the error box of an R/W not accepted, three times, and the file loads.
        FlashWrRXCont->RWCheckOK = 0;
        FlashWrRXCont->ErrorMessage = QStringLiteral("R/Wモジュールが見つかりませんでした。");
        useEveryWay();
        QCOMPARE(t.boxes.texts, QStringList(3, FlashWrRXCont->ErrorMessage));
        QCOMPARE(t.MemoLines().last(), kReadOk);
        QVERIFY(FlashWrRXCont->ImageBuffer == ExpectedImage(Image::MotOverBlank));
    }

  private:
    QTemporaryDir m_dir;
};

QTEST_MAIN(TestDrop)
#include "tst_drop.moc"
