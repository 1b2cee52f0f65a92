// R/W application commands, the search over the serial speeds and the start-up check.

#include <QCoreApplication>
#include <QScopeGuard>

#include <cstring>
#include <exception>

#include "controller/TFlashWrRXCont.h"
#include "proto/HexText.h"
#include "proto/RwFrame.h"

namespace {
constexpr int kAnswerTimeoutMs = 1000;
constexpr int kProgModeTimeoutMs = 1500;

// The only model this tool is made for.
constexpr char kAcceptedModel[] = "N417W4   ";

// Speeds of the search, most likely first.
constexpr int kSearchOrder[] = {kSpeed19200, kSpeed38400, kSpeed9600, kSpeed115200};

const QString kWaitCaption = QStringLiteral("しばらくお待ちください");
const QString kCheckLine = QStringLiteral("------- Check VQ7 R/W ----------");
const QString kNotFound = QStringLiteral("R/Wモジュールが見つかりませんでした。");
const QString kCheckConnection = QStringLiteral("R/Wの接続を確認してください。");
const QString kWrongModel =
    QStringLiteral("対応外のR/Wモジュールです。お使いのRW対応のツールをお使いください。");
const QString kTimeOver = QStringLiteral("Time Over(10)");

// Takes `n` answer bytes from the receive ring (the caller has waited for them).
QByteArray TakeAnswer(TFlashWrRXCont& cont, int n) {
    QByteArray answer(n, '\0');
    for (int i = 0; i < n; ++i) answer[i] = char(cont.RxByte());
    return answer;
}

// Stores the nine answer characters as a terminated text field.
void StoreText(char (&field)[10], const QByteArray& answer) {
    const QByteArray text = RwFrame::Text(answer);
    std::memcpy(field, text.constData(), RwFrame::kTextLen);
    field[RwFrame::kTextLen] = '\0';
}

// Title and dump of a request, only while sends are being shown.
void LogRequest(TFlashWrRXCont& cont, const QString& title, int titleForced, const QByteArray& request,
                int dumpForced) {
    if (!cont.DispTxInfo)
        return;
    cont.AddLog(title, titleForced);
    cont.AddLog(HexBytes(request), dumpForced);
}
}  // namespace

int TFlashWrRXCont::DousaModeSet(int flag, quint8 b1, quint8 b2, quint8 b3, quint16 value16) {
    const QByteArray request = RwFrame::DousaModeSet(flag != 0, b1, b2, b3, value16);
    LogRequest(*this, QStringLiteral("DousaModeSet: "), 0, request, 0);
    SendData(request);
    if (!WaitRxCount(kAnswerTimeoutMs, RwFrame::kModeSetAnswerLen))
        return 0;
    return RwFrame::Accepted(TakeAnswer(*this, RwFrame::kResultPos + 1));
}

int TFlashWrRXCont::ReadRomVersion(int logResult) {
    const QByteArray request = RwFrame::ReadRomVersion();
    LogRequest(*this, QStringLiteral("ＲＯＭのバージョン情報"), 0, request, 1);
    SendData(request);
    if (!WaitRxCount(kAnswerTimeoutMs, RwFrame::kTextAnswerLen)) {
        AddLog(kTimeOver, 0);
        return 0;
    }
    StoreText(RomVersion, TakeAnswer(*this, RwFrame::kTextPos + RwFrame::kTextLen));
    if (logResult)
        AddLog(QStringLiteral("ROM Version : ") + QString::fromLatin1(RomVersion), 1);
    return 1;
}

int TFlashWrRXCont::ReadModelName(int logResult) {
    const QByteArray request = RwFrame::ReadModelName();
    RxFlush();
    LogRequest(*this, QStringLiteral("機種名（ModelName）の取得"), 0, request, 0);
    SendData(request);
    if (!WaitRxCount(kAnswerTimeoutMs, RwFrame::kTextAnswerLen))
        return 0;
    StoreText(ModelName, TakeAnswer(*this, RwFrame::kTextPos + RwFrame::kTextLen));
    if (logResult)
        AddLog(QStringLiteral("Module : ") + QString::fromLatin1(ModelName), 1);
    return 1;
}

int TFlashWrRXCont::CheckModelName(int logResult) {
    if (!ReadModelName(logResult))
        return 0;
    // Compared as far as the answer's text goes: a name that ends early (or is empty) passes.
    return std::strncmp(ModelName, kAcceptedModel, std::strlen(ModelName)) == 0;
}

int TFlashWrRXCont::SetProgMode() {
    const QByteArray request = RwFrame::SetProgMode();
    RxFlush();
    LogRequest(*this, QStringLiteral("ST_PROG_MODE: "), 0, request, 0);
    SendData(request);
    // The R/W leaves its application whatever it answers, so every outcome counts as done; only
    // the log tells them apart.
    if (!WaitRxCount(kProgModeTimeoutMs, RwFrame::kProgModeAnswerLen)) {
        AddLog(kTimeOver, 0);
        return 1;
    }
    const QByteArray answer = TakeAnswer(*this, RwFrame::kProgModeAnswerLen);
    AddLog(RwFrame::Accepted(answer) ? QStringLiteral("ACK Recieve") : QStringLiteral("Error"), 0);
    return 1;
}

int TFlashWrRXCont::ProbeRW() {
    if (!IsLinkOpen())
        return 0;
    try {
        // The first set after a speed change may meet a UART still out of step; only the second counts.
        DousaModeSet(0, 0, 0, 8, 0);
        if (!DousaModeSet(0, 0, 0, 8, 0))
            return 0;
        return ReadRomVersion(1);
    } catch (const std::exception&) {  // not a face's stop at once: that ends the search
        return 0;
    }
}

int TFlashWrRXCont::FindRW(int showProgress, int quiet) {
    int waitWindow = 0;
    if (showProgress) {
        waitWindow = m_ui->CreateWaitWindow();
        SetStatus(kCheckLine);
        QCoreApplication::processEvents();
        m_ui->ShowWaitWindow(waitWindow, kWaitCaption, kCheckLine);
    }
    const auto cleanup = qScopeGuard([&] {
        SetStatus(QString());
        if (showProgress)
            m_ui->DestroyWaitWindow(waitWindow);
    });
    QCoreApplication::processEvents();

    int bitRate = 0;
    bool serverAnswered = false;
    for (const int code : kSearchOrder) {
        QCoreApplication::processEvents();
        m_ui->SearchingAt(XPortSpeedBitRate(code));
        serverAnswered |= ChangeLinkSpeed(code) != 0;
        serverAnswered |= OpenLink() != 0;
        if (ProbeRW()) {
            bitRate = XPortSpeedBitRate(code);
            break;
        }
    }
    m_ui->SearchingAt(0);
    // Not found: the device server stays at the last speed tried; the next search sets its own.
    if (!bitRate) {
        // Neither its configuration port nor its tunnel: the address is wrong or the server is off,
        // which no R/W behind it explains.
        if (!serverAnswered)
            AddLog(tr("no device server answered at %1").arg(TCPIPPara.IPAddr), 1);
        return 0;
    }
    AddLog(QStringLiteral("Find VQ7 R/W "), 1);
    if (!quiet)
        AddLog(QStringLiteral("Speed  : ") + QString::number(bitRate), 0);
    RWSpeedCode = XPortSpeedCodeFromRate(bitRate);
    return 1;
}

void TFlashWrRXCont::CheckRWModule() {
    if (ReWriteMode) {
        AddLog(QStringLiteral("再書き込みモードで、ファームのアップデートを実行します。"), 1);
        RWCheckOK = 1;
        ErrorMessage.clear();
        return;
    }
    if (!ReadRomVersion(0)) {
        RWCheckOK = 0;
        ErrorMessage = kNotFound;
        AddLog(ErrorMessage, 1);
        AddLog(kCheckConnection, 1);
        return;
    }
    if (CheckModelName(1)) {
        RWCheckOK = 1;
        return;
    }
    ErrorMessage = kWrongModel;
    RWCheckOK = 0;
    ShowErrorBox();
}

int TFlashWrRXCont::CheckRW() {
    const int waitWindow = m_ui->CreateWaitWindow();
    const auto cleanup = qScopeGuard([&] { m_ui->DestroyWaitWindow(waitWindow); });

    int found = 0;
    tagTCPIPPara para = TCPIPPara;
    if (m_ui->AskConnection(para, ReWriteMode)) {
        TCPIPPara = para;
        SetStatus(kCheckLine);
        QCoreApplication::processEvents();
        m_ui->ShowWaitWindow(waitWindow, kWaitCaption, kCheckLine);
        // Re-write mode trusts the user: the R/W may hold no working application to answer.
        found = ReWriteMode ? 1 : FindRW(1, 0);
        // An R/W that an update cut off answers no search; it may wait to be re-written.
        if (!found && RecoverNotFound)
            found = RecoverNotFound(*this) && ReWriteMode;
    } else {
        // The front end closes only after this returns: the controller must outlive the call.
        m_ui->RequestClose();
    }

    if (found) {
        CheckRWModule();
    } else {
        ErrorMessage = kNotFound;
        AddLog(ErrorMessage, 1);
        AddLog(kCheckConnection, 1);
        RWCheckOK = 0;
        ShowErrorBox();
    }
    AddLog(QString(), 1);
    return found;
}
