// The real main window through one whole update, for memory figures: the connection question is
// answered with the given simulator address (never one proposed from this machine's adapters),
// the update command runs once the start-up check has found the R/W, and the program then prints
// its resident size now and at its peak and ends. Message boxes are answered as they open.

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QPlainTextEdit>
#include <QTextStream>
#include <QTimer>

#include "TRXProgAppForm.h"
#include "dialogs/TAboutBox.h"
#include "proto/XPortFrames.h"

namespace {
constexpr int kStartUpLimitMs = 120000;

// "VmRSS:  1234 kB" and its like from /proc/self/status, in KiB; -1 where there is none.
long StatusKiB(const char* field) {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray key = QByteArray(field) + ':';
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toLong();
    return -1;
}
}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("One whole update in the main window, then memory figures."));
    parser.addHelpOption();
    parser.addOption({QStringLiteral("host"), QStringLiteral("Simulator address (loopback)."),
                      QStringLiteral("A"), QStringLiteral("127.0.0.2")});
    parser.addOption({QStringLiteral("port"), QStringLiteral("Simulator TCP port."), QStringLiteral("P"),
                      QStringLiteral("10777")});
    parser.addOption({QStringLiteral("udp-port"), QStringLiteral("Simulator UDP configuration port."),
                      QStringLiteral("U"), QStringLiteral("30718")});
    parser.process(app);
    QTextStream out(stdout);
    const QHostAddress host(parser.value(QStringLiteral("host")));
    if (!host.isLoopback()) {
        out << "gui_update: only a loopback address will do" << Qt::endl;
        return 2;
    }
    XPortFrames::SetPort(quint16(parser.value(QStringLiteral("udp-port")).toUInt()));

    TRXProgAppForm form;
    new TAboutBox(&form);
    tagTCPIPPara para;
    para.IPAddr = host.toString();
    para.CPortNum = parser.value(QStringLiteral("port")).toInt();
    form.ConnectionQuestion = [para](tagTCPIPPara& asked, int& reWriteMode) {
        asked = para;
        reWriteMode = 0;
        return true;
    };
    QStringList boxes;
    QTimer answerBoxes;
    QObject::connect(&answerBoxes, &QTimer::timeout, [&boxes] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            boxes << modal->windowTitle();
            modal->close();
        }
    });
    answerBoxes.start(50);

    form.show();
    QElapsedTimer clock;
    clock.start();
    while (!form.windowTitle().endsWith(TRXProgAppForm::kCaptionSuffix) && clock.elapsed() < kStartUpLimitMs)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    const long startRss = StatusKiB("VmRSS");
    form.TB_WriteClick();  // returns once the update has ended
    const QString log = form.SPTMemo->toPlainText();
    const bool ok = log.contains(QStringLiteral("アップデートが正常に終了しました。"));
    out << "update " << (ok ? "OK" : "NG") << " in " << clock.elapsed() << " ms (with the start-up check); "
        << "message boxes answered: " << boxes.size() << Qt::endl;
    out << "VmRSS after the start-up check " << startRss << " KiB, after the update " << StatusKiB("VmRSS")
        << " KiB, peak (VmHWM) " << StatusKiB("VmHWM") << " KiB" << Qt::endl;
    return ok ? 0 : 1;
}
