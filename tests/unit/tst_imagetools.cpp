// Firmware files written by the common tools (srec_cat, objcopy) load to exactly the bytes of the
// binary they were made from.

#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "controller/TFlashWrRXCont.h"

namespace {

// Fills the buffer with seeded random words, so each test row rebuilds the same image; the size
// must be a multiple of 4 or the last bytes stay zero.
QByteArray RandomImage(qsizetype size, quint32 seed) {
    QByteArray data(size, '\0');
    QRandomGenerator rng(seed);
    rng.fillRange(reinterpret_cast<quint32*>(data.data()), size / 4);
    // Blank stretches as a real image has them.
    data.replace(size / 3, 4096, QByteArray(4096, char(0xFF)));
    return data;
}

bool Run(const QString& program, const QStringList& args, QString* error) {
    QProcess p;
    p.start(program, args);
    // A run that takes more than 60 s, crashes or exits non-zero counts as a failure, and the
    // message carries the command line and the tool's stderr.
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        *error = program + QLatin1Char(' ') + args.join(QLatin1Char(' ')) + QLatin1String(": ") +
                 QString::fromLocal8Bit(p.readAllStandardError());
        return false;
    }
    return true;
}

}  // namespace

class TestImageTools : public QObject {
    Q_OBJECT
  private slots:
    void toolFiles_data() {
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QString>("ext");
        QTest::addColumn<int>("romSize");
        QTest::addColumn<quint32>("start");
        for (const char* tool : {"srec_cat", "objcopy"}) {
            for (const char* ext : {".mot", ".hex"}) {
                // Two tools times two formats times two sizes gives eight rows; romSize is handed
                // unchanged to the loader's tagMCUPara.
                QTest::addRow("%s %s 256K at FFFC0000", tool, ext) << tool << ext << 11 << 0xFFFC0000u;
                QTest::addRow("%s %s 2M at FFE00000", tool, ext) << tool << ext << 18 << 0xFFE00000u;
            }
        }
    }
    void toolFiles() {
        QFETCH(QString, tool);
        QFETCH(QString, ext);
        QFETCH(int, romSize);
        QFETCH(quint32, start);
        // Skips rather than fails on machines where the tool is not on PATH.
        if (QStandardPaths::findExecutable(tool).isEmpty())
            QSKIP("tool not installed");

        // The image ends exactly at the top of the 32-bit address space: 0x100000000 - 0xFFFC0000
        // = 0x40000 = 262144 bytes, and 0x100000000 - 0xFFE00000 = 0x200000 bytes.
        const qsizetype size = qsizetype(0x100000000ull - start);
        const QByteArray binary = RandomImage(size, start ^ quint32(ext.size()));
        QTemporaryDir dir;
        const QString bin = dir.filePath(QStringLiteral("fw.bin"));
        const QString out = dir.filePath(QStringLiteral("fw") + ext);
        {
            QFile f(bin);
            QVERIFY(f.open(QIODevice::WriteOnly) && f.write(binary) == size);
        }
        // For example, 0xFFFC0000 becomes "0xfffc0000", the base address both tools place the
        // binary at.
        const QString addr = QStringLiteral("0x") + QString::number(start, 16);
        QStringList args;
        if (tool == QLatin1String("srec_cat")) {
            args = QStringList{bin,  QStringLiteral("-binary"), QStringLiteral("-offset"),
                               addr, QStringLiteral("-o"),      out};
            // S3 records; Intel HEX with type 04 records.
            args += ext == QLatin1String(".mot")
                        ? QStringList{QStringLiteral("-Motorola"), QStringLiteral("-Address_Length=4")}
                        : QStringList{QStringLiteral("-Intel")};
        } else {
            args = QStringList{QStringLiteral("-I"), QStringLiteral("binary"), QStringLiteral("-O")};
            args += ext == QLatin1String(".mot")
                        ? QStringList{QStringLiteral("srec"), QStringLiteral("--srec-forceS3")}
                        : QStringList{QStringLiteral("ihex")};
            // objcopy reads raw binary as starting at address 0, so --change-addresses moves it up
            // to start.
            args += QStringList{QStringLiteral("--change-addresses"), addr, bin, out};
        }
        QString error;
        QVERIFY2(Run(tool, args, &error), qPrintable(error));

        tagMCUPara para;
        para.RomSize = romSize;
        StringListMemo memo;
        TFlashWrRXCont cont(nullptr, &memo, para, nullptr);
        cont.DispDebugInfo = 1;
        QVERIFY(cont.LoadImageFile(out));
        // The loaded buffer must match byte for byte, including the 0xFF run, so no fill or
        // reordering is tolerated.
        QVERIFY(cont.ImageBuffer == binary);
        QCOMPARE(cont.ImageLoaded, quint8(1));
        // The memo must hold the completion line with the exact byte count, for example 262144 for
        // the 256K rows.
        QVERIFY(memo.Lines().contains(QStringLiteral("プログラムデータ読み込み終了[%1Bytes]").arg(size)));
    }
};

QTEST_GUILESS_MAIN(TestImageTools)
#include "tst_imagetools.moc"
