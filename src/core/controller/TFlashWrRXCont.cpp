/*
 * Builds the controller, wires its socket to the link slots and the event wait, sets target and
 * image from the settings, and routes log, status, gauge and error output to the memo and the UI.
 */
#include "controller/TFlashWrRXCont.h"

#include <QTcpSocket>

TFlashWrRXCont* FlashWrRXCont = nullptr;

TFlashWrRXCont::TFlashWrRXCont(QObject* owner, LogMemo* logMemo, const tagMCUPara& settings, ControllerUi* ui)
    : QObject(owner), MCUPara(settings), m_memo(logMemo) {
    SetUi(ui);
    m_wait = new EventWait(this);
    m_socket = new QTcpSocket(this);
    connect(m_socket, &QTcpSocket::connected, this, &TFlashWrRXCont::ClientSocket1Connect);
    connect(m_socket, &QTcpSocket::disconnected, this, &TFlashWrRXCont::ClientSocket1Disconnect);
    connect(m_socket, &QTcpSocket::readyRead, this, &TFlashWrRXCont::ClientSocket1Read);
    connect(m_socket, &QTcpSocket::errorOccurred, this, &TFlashWrRXCont::ClientSocket1Error);
    // Any socket state change wakes the wait, so waits on the link state return early instead of
    // sleeping out a full step.
    connect(m_socket, &QTcpSocket::stateChanged, m_wait, &EventWait::Wake);

    SocketTimeout = 10000;
    RWCheckOK = 0;
    ReWriteMode = 0;
    SetTarget(MCUPara.CPUType, MCUPara.RomSize);
    InitImage();
}

TFlashWrRXCont::~TFlashWrRXCont() {
    // Clears the program-wide pointer only when it points here, so another controller's
    // registration survives.
    if (FlashWrRXCont == this)
        FlashWrRXCont = nullptr;
    m_socket->abort();
}

void TFlashWrRXCont::SetUi(ControllerUi* ui) {
    // Null installs the member UI that shows nothing, so the status, gauge and error-box calls
    // never test m_ui.
    m_ui = ui ? ui : &m_nullUi;
}

void TFlashWrRXCont::AddLog(const QString& text, int force) {
    // A line the rule holds back still reaches the hidden log, where there is one.
    if (!AddLogLine(m_memo, text, DispDebugInfo, force) && HiddenLog)
        HiddenLog->Append(text);
}

void TFlashWrRXCont::SetStatus(const QString& text) {
    m_ui->SetStatusText(text);
}
void TFlashWrRXCont::SetGaugeValue(int percent) {
    m_ui->SetGauge(percent);
}
void TFlashWrRXCont::ShowErrorBox() {
    m_ui->ShowErrorBox(ErrorMessage);
}
