#include "HostRun.h"

#include <QDir>
#include <QElapsedTimer>

#include "CliUi.h"
#include "controller/TFlashWrRXCont.h"
#include "image/EmbeddedImage.h"
#include "workflow/FirmUpdate.h"

std::unique_ptr<TFlashWrRXCont> MakeController(const Options& o, CliUi& ui, const QByteArray* image) {
    auto cont = std::make_unique<TFlashWrRXCont>(nullptr, &ui, tagMCUPara{}, &ui);
    cont->DispDebugInfo = o.debug;
    cont->DispTxInfo = o.tx;
    cont->DispRecInfo = o.rx;
    cont->HiddenLog = ui.HiddenLog();
    if (o.socketTimeout > 0)
        cont->SocketTimeout = o.socketTimeout;
    if (o.testPauseMs >= 0)
        cont->ShortenPauses(o.testPauseMs);
    cont->LoadImageData(EmbeddedFirmwareImage());
    cont->MCUPara = o.para;
    cont->SetTarget(o.para.CPUType, o.para.RomSize);
    if (image)
        cont->LoadImageData(*image);
    return cont;
}

bool LoadFile(TFlashWrRXCont& cont, CliUi& ui, const QString& path) {
    const bool ok = cont.LoadImageFile(path);  // an unreadable file throws
    ui.AddLog(ok ? QStringLiteral("OK: Read ROM Data") : QStringLiteral("NG: Read ROM Data"), 1);
    return ok;
}

namespace {
// The R/W's fixed-width texts without their padding.
QString Text(const char* field) {
    return QString::fromLatin1(field).trimmed();
}
}  // namespace

void RunHost(const Options& o, CliUi& ui, const HostEntry& host, const QByteArray* image, HostResult& r,
             XPortEndpoint* udp) {
    QElapsedTimer clock;
    clock.start();
    r.host = host;
    r.start = QDateTime::currentDateTime();
    r.failedStage = QStringLiteral("check");
    if (!o.logDir.isEmpty() && !ui.OpenLogFile(LogFilePath(o.logDir, r)))
        ui.Message(QStringLiteral("cannot write a log file in %1").arg(o.logDir));
    auto cont = MakeController(o, ui, image);
    cont->SetXPortEndpoint(udp);
    tagTCPIPPara para;
    para.IPMode = 0;
    para.CPortNum = host.port;
    para.IPAddr = host.address;
    ui.SetConnection(para, o.rewrite);
    const auto finish = [&] {
        r.end = QDateTime::currentDateTime();
        r.seconds = clock.elapsed() / 1000.0;
    };
    // A failed check reports itself (message or log lines); the update is then not tried.
    cont->CheckRW();
    if (cont->RWCheckOK) {
        r.model = Text(cont->ModelName);
        r.romBefore = Text(cont->RomVersion);
        if (o.command == QLatin1String("check")) {
            r.ok = true;
        } else {
            r.failedStage = QStringLiteral("update");
            const FirmUpdateResult u = RunFirmUpdate(*cont, ui, o.settings);
            r.ok = u.ran && u.ok;
            if (r.ok)
                r.romAfter = Text(cont->RomVersion);
            r.failedStage = !u.ran ? QStringLiteral("image") : u.failedStage;
        }
    }
    if (r.ok)
        r.failedStage.clear();
    finish();
}

QString LogFilePath(const QString& dir, const HostResult& r) {
    return QDir(dir).filePath(
        QStringLiteral("%1_%2.log").arg(r.host.address, r.start.toString(QStringLiteral("yyyyMMdd-HHmmss"))));
}

namespace {
// The stage column holds Japanese names: pad it by display columns, as the stage result lines are.
QString StageColumn(const QString& stage) {
    return StageResultLine(stage, true).chopped(4);
}

QString OrDash(const QString& text) {
    return text.isEmpty() ? QStringLiteral("-") : text;
}
}  // namespace

QString SummaryTable(const QList<HostResult>& results, double wallSeconds) {
    const bool full = wallSeconds >= 0;
    const auto row = [full](const QString& host, const QString& result, const QString& stage,
                            const QString& before, const QString& after, const QString& time) {
        QString line = QStringLiteral("%1  %2  %3  ").arg(host, -21).arg(result, -6).arg(StageColumn(stage));
        if (full)
            line += QStringLiteral("%1  %2  ").arg(before, -10).arg(after, -10);
        return line + time + QLatin1Char('\n');
    };
    QString table =
        QLatin1Char('\n') + row(QStringLiteral("host"), QStringLiteral("result"), QStringLiteral("stage"),
                                QStringLiteral("before"), QStringLiteral("after"), QStringLiteral("time"));
    for (const HostResult& r : results)
        table +=
            row(r.Label(), r.ok ? QStringLiteral("OK") : QStringLiteral("NG"), OrDash(r.failedStage),
                OrDash(r.romBefore), OrDash(r.romAfter), QStringLiteral("%1s").arg(r.seconds, 0, 'f', 1));
    if (full)
        table += QStringLiteral("total %1s\n").arg(wallSeconds, 0, 'f', 1);
    return table;
}

namespace {
QString CsvField(const QString& text) {
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')) &&
        !text.contains(QLatin1Char('\n')))
        return text;
    return QLatin1Char('"') + QString(text).replace(QLatin1String("\""), QLatin1String("\"\"")) +
           QLatin1Char('"');
}
}  // namespace

QByteArray ReportCsv(const QList<HostResult>& results) {
    const QString kTime = QStringLiteral("yyyy-MM-dd HH:mm:ss");
    QString text = QStringLiteral(
        "host,port,model,rom_version_before,rom_version_after,result,failed_stage,start,end,seconds\r\n");
    for (const HostResult& r : results) {
        const QStringList fields{r.host.address,
                                 QString::number(r.host.port),
                                 r.model,
                                 r.romBefore,
                                 r.romAfter,
                                 r.ok ? QStringLiteral("OK") : QStringLiteral("NG"),
                                 r.failedStage,
                                 r.start.toString(kTime),
                                 r.end.toString(kTime),
                                 QString::number(r.seconds, 'f', 1)};
        QStringList quoted;
        for (const QString& f : fields) quoted << CsvField(f);
        text += quoted.join(QLatin1Char(',')) + QStringLiteral("\r\n");
    }
    return QByteArrayLiteral("\xEF\xBB\xBF") + text.toUtf8();
}
