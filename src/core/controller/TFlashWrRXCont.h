#pragma once

// The R/W controller: the link to the device server, the R/W's application commands, the
// firmware image, the RX boot-mode protocol and the device server's serial speed. One class, its
// implementation split by concern:
//   TFlashWrRXCont.cpp            construction, log line
//   TFlashWrRXCont_Link.cpp       TCP link, receive ring, waits, bit-rate synchronisation
//   TFlashWrRXCont_RwCommands.cpp R/W application commands, search, start-up check
//   TFlashWrRXCont_Image.cpp      target range, image buffer, file loading, CRC
//   TFlashWrRXCont_Boot.cpp       boot-mode commands
//   TFlashWrRXCont_BootSetup.cpp  bit-rate matching, device/clock/bit-rate selection, ID code
//   TFlashWrRXCont_Flash.cpp      erase, program, verify, restart
//   TFlashWrRXCont_XPort.cpp      device server serial speed over UDP
//   TFlashWrRXCont_Resume.cpp     finding a boot program that an update cut off left waiting
// The byte-level work lives in proto/ (pure functions), so these methods stay thin.

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>

#include "Types.h"
#include "controller/ControllerUi.h"
#include "controller/LogMemo.h"
#include "platform/EventWait.h"
#include "proto/RxRing.h"

class QTcpSocket;
class XPortEndpoint;

class TFlashWrRXCont : public QObject {
    Q_OBJECT
  public:
    // Shows the current page address (empty function: no address display).
    using AddrText = std::function<void(const QString&)>;

    TFlashWrRXCont(QObject* owner, LogMemo* logMemo, const tagMCUPara& settings, ControllerUi* ui);
    ~TFlashWrRXCont() override;

    ControllerUi* Ui() const { return m_ui; }
    void SetUi(ControllerUi* ui);  // nullptr installs a UI that shows nothing

    // ---------------------------------------------------------------- device link
    int IsLinkOpen() const;
    int OpenLink();
    int WaitLinkState(int wantOpen);
    int SendData(const quint8* bytes, int count);
    int SendData(const QByteArray& bytes) {
        return SendData(reinterpret_cast<const quint8*>(bytes.constData()), int(bytes.size()));
    }
    int RxCount() const;
    quint8 RxByte();
    void RxFlush();
    int WaitRxCount(int timeoutMs, int n);
    int WaitRxByte(quint8 expected, int timeoutMs);
    int WaitRxFrame(quint8 firstByte, int timeoutMs, int& outLen, quint8* buf);
    int WaitRxLongFrame(quint8 firstByte, int timeoutMs, int& outLen);
    int SyncBitRate();
    // The first half of bit-rate matching: 0x00 bytes until the boot program echoes one.
    int SyncZeroEcho();
    void AddLog(const QString& text, int force);
    void WatchStart();
    int WatchElapsed(quint32 ms);
    // Closes the link (if open) and waits for it; used before a device-server speed change.
    void CloseLink();
    QTcpSocket* ClientSocket1() const { return m_socket; }

    int DispDebugInfo = 0;
    int DispTxInfo = 1;
    int DispRecInfo = 1;
    int SocketTimeout = 10000;
    // Receives the lines the debug switch holds back from the memo (a log file that keeps everything).
    LogMemo* HiddenLog = nullptr;
    tagTCPIPPara TCPIPPara;
    RxRing Rx;  // RxBuf with RxWritePos / RxReadPos
    static constexpr int kRespBufSize = 1280;
    quint8 RespBuf[kRespBufSize] = {};

    // ---------------------------------------------------------------- R/W application commands
    int CheckRW();
    int FindRW(int showProgress, int quiet);
    int ProbeRW();
    int DousaModeSet(int flag, quint8 b1, quint8 b2, quint8 b3, quint16 value16);
    int ReadRomVersion(int logResult);
    int ReadModelName(int logResult);
    int CheckModelName(int logResult);
    void CheckRWModule();
    int SetProgMode();
    void ShowErrorBox();

    char RomVersion[10] = {};
    char ModelName[10] = {};
    int RWCheckOK = 0;
    int ReWriteMode = 0;
    int RWSpeedCode = 0;
    QString ErrorMessage;

    // ---------------------------------------------------------------- an update that was cut off
    // Asked when the search found no R/W (not in re-write mode, not after a cancel): may return 1
    // after setting ReWriteMode, when an R/W waits in its boot program to be re-written.
    std::function<int(TFlashWrRXCont&)> RecoverNotFound;
    // Whether a boot program waits behind the device server: bit-rate matching's first 0x00 at
    // 19,200 bit/s, then its status inquiry there and at 115,200 bit/s (an application takes
    // neither for a command). Leaves the link closed and the boot program where it stood.
    int ProbeBootProgram();
    // Where AttachBootProgram left the boot program: nowhere (not found, or it could not be
    // brought on), with its bit rate selected (the ID check comes next), or in its program/erase
    // command wait (straight on to the erase: no transition, no ID code).
    enum AttachResult { kAttachNone = 0, kAttachSetUp = 1, kAttachProgErase = 2 };
    // After matching failed in a re-write: finds the boot program that a cut-off update left
    // behind (at 19,200 bit/s during its set-up, at 115,200 after it) by its status inquiry, and
    // goes on from the state it reports: the rest of the set-up, or the end of an open
    // programming or erase sequence.
    AttachResult AttachBootProgram();
    // The application's speed before the cut, from the journal (-1: not known): where a re-write
    // reads the version back first.
    int AppSpeedCode = -1;
    int Resumed = 0;  // re-write mode came from the recovery, not from the user's setting

    // ---------------------------------------------------------------- firmware image
    void SetTarget(int cpuType, int romSize);
    void InitImage();
    int LoadImageFile(const QString& path);  // throws std::runtime_error when the file cannot be read
    int LoadHexFile(const QString& path);
    int LoadMotFile(const QString& path);
    // `path`: the file the lines come from, named when it holds no data for the range.
    int ParseHex(const QList<QByteArray>& lines, const QString& path);
    int ParseMot(const QList<QByteArray>& lines, const QString& path);
    quint16 ImageCrc() const;
    int CheckFlashCrc();
    static quint32 HexToInt(const QByteArray& text);
    // Copies `data` into the buffer from position 0 (the embedded image) and sets ImageLoaded.
    void LoadImageData(const QByteArray& data);

    int CPUType = 5;
    int RomSize = 11;
    char DeviceCode[5] = "8a02";
    quint32 RomStart = 0xFFFC0000u;
    quint32 RomEnd = 0xFFFFFFFFu;
    quint32 CrcEnd = 0xFFFFBFFFu;
    QByteArray ImageBuffer;  // byte i holds address RomStart + i
    int ImagePos = 0;        // read position of ImageBuffer
    quint8 ImageLoaded = 0;
    // Where the image came from, for the journal: the file's name, or "built-in".
    QString ImageName = QStringLiteral("built-in");

    // ---------------------------------------------------------------- boot-mode commands
    static quint8 BootSum(const quint8* bytes, int count);
    int BootSimpleCmd(quint8 code, quint8 ack);
    int BootInquiry(quint8 code, quint8 respCode, quint8* buf, int& outLen);
    int WaitLockBitStatus(int timeoutMs, quint8& outStatus);

    int SelectDevice(const char* code4);
    int SelectClockMode(quint8 mode);
    int SelectBitRate(quint16 bitRate100, quint16 freq100, quint8 ratio1, quint8 ratio2);
    int EnterProgErase(quint8& outStatus);
    int CheckIDCode(const quint8* id16);
    int Program256(quint32 address, const quint8* data);
    int EraseBlock(quint8 blockNo);
    int EraseBlockAt(quint32 address);
    int ReadMemory(quint8 area, quint32 address, quint32 size, int& outLen, int altCode);
    int ReadLockBit(quint32 address, quint8& outStatus);
    int ProgLockBit(quint32 address);
    void BootRestart();

    // Inquiries: `buf` holds at least 258 bytes and receives the whole answer frame.
    int InqSupportDevice(quint8* buf, int& outLen);  // 0x20
    int InqClockMode(quint8* buf, int& outLen);      // 0x21
    int InqMulRatio(quint8* buf, int& outLen);       // 0x22
    int InqOpFreq(quint8* buf, int& outLen);         // 0x23
    int InqUserBootArea(quint8* buf, int& outLen);   // 0x24
    int InqUserArea(quint8* buf, int& outLen);       // 0x25
    int InqProgSize(quint8* buf, int& outLen);       // 0x27
    int InqDataArea(quint8* buf, int& outLen);       // 0x2A
    int InqDataAreaInfo(quint8* buf, int& outLen);   // 0x2B
    int SumUserBoot(quint8* buf, int& outLen);       // 0x4A
    int SumUserArea(quint8* buf, int& outLen);       // 0x4B
    int InqBootStatus(quint8* buf, int& outLen);     // 0x4F
    int SumDataArea(quint8* buf, int& outLen);       // 0x61
    // Single-byte commands acknowledged by 0x06.
    int SelUserBootProg();  // 0x42
    int SelUserProg();      // 0x43
    int SelErase();         // 0x48
    int BlankUserBoot();    // 0x4C
    int BlankUserArea();    // 0x4D
    int DisableLockBit();   // 0x75
    int EnableLockBit();    // 0x7A

    // ---------------------------------------------------------------- boot-mode setup
    int BootSetup();
    // The set-up after bit-rate matching, from the step the boot program waits for (its status:
    // device, clock mode or bit-rate selection).
    int BootSetupFrom(quint8 state);
    int IDCodeCheck(int progMode);
    int TryIDCodes(int first, quint8 status);
    int TryIDCode(int first, quint8 status);

    tagMCUPara MCUPara;  // the controller's copy of the settings
    static const quint8 IDCode1[16];
    static const quint8 IDCode2[16];

    // ---------------------------------------------------------------- erase, program, verify
    int EraseUserArea(int progMode);
    int ProgramUserArea(const AddrText& addrText, int progMode);
    int VerifyUserArea(const AddrText& addrText, int progMode);
    static int PageNotBlank(const quint8* data, int count);
    int PageCount(int progMode) const;
    // Of the first `total` pages of the image, those that are not erased (only they are sent).
    int PagesToSend(int total) const;

    quint8 PageBuf[1280] = {};

    // ---------------------------------------------------------------- device server speed
    int SetXPortSpeed(int speedCode, const QString& address);
    // The same exchange with a selector as the record holds it (low 4 bits of record byte 17), for
    // putting back a speed read from the device server, also one no speed code selects.
    int SetXPortSelector(quint8 selector, const QString& address);
    // The UDP endpoint every speed change goes through (not owned; a fleet run's shared one);
    // nullptr: each change binds a socket of its own.
    void SetXPortEndpoint(XPortEndpoint* endpoint) { m_xportEndpoint = endpoint; }
    // Nonzero when the device server answered the change over its configuration port.
    int ChangeLinkSpeed(int speedCode);

    int DumpSw = 0;           // hexadecimal dumps of UDP datagrams; nothing switches it on
    int UdpTimeoutMs = 1000;  // answers of the device server's configuration port
    int UdpReopenMs = 3000;   // how long the port is tried again after the exchange
    // The fixed pauses of a speed change and of the boot-mode set-up, which the device server and
    // the MCU need. The program keeps these values; tests shorten them (ShortenPauses).
    int UdpOpenPauseMs = 200;   // after every bind of the configuration port
    int UdpWritePauseMs = 100;  // between the configuration reply and the write
    int UdpAckPauseMs = 1000;   // after an accepted write, while the device server restarts
    int SyncPauseMs = 100;      // before bit-rate matching, and again when no 0x00 was echoed
    int BitRatePauseMs = 100;   // after the new bit rate, before the device server follows
    // Sets every fixed pause above to `ms`: for tests and simulations only.
    void ShortenPauses(int ms);

  private slots:
    void ClientSocket1Connect();
    void ClientSocket1Disconnect();
    void ClientSocket1Read();
    void ClientSocket1Error();

  private:
    // The boot program's state by its status inquiry at the link's speed; -1: no answer.
    int AskBootState(bool completeCutFrame);
    // Looks for the boot program at 19,200 bit/s (the link's speed on entry), then at 115,200;
    // its state, the link left at the speed that answered, or -1.
    int LocateBootProgram();
    // Waits until the answers still coming have stopped, then drops them.
    void DrainAnswers();
    // Throws away everything received before a request: the ring, the socket's buffer and what the
    // system holds whose read notification has not come yet.
    void DropStaleBytes();
    // Sends without throwing anything away first (the repeats of bit-rate matching).
    int Transmit(const quint8* bytes, int count);
    // Waits for events for at most `maxMs`, returning early when bytes arrive or the link state
    // changes. Replaces a blind 10 ms sleep: the same poll loop, without the idle time.
    void PumpWait(int maxMs);
    // The poll loop of every receive wait: stopwatch already started; tests `ready` after each
    // wait step until it holds or `timeoutMs` has passed.
    bool PollUntil(int timeoutMs, const std::function<bool()>& ready);
    void SetStatus(const QString& text);
    void SetGaugeValue(int percent);
    void ResetImageBuffer(quint8 fill);

    LogMemo* m_memo = nullptr;
    ControllerUi* m_ui = nullptr;
    NullControllerUi m_nullUi;
    QTcpSocket* m_socket = nullptr;  // ClientSocket1
    EventWait* m_wait = nullptr;
    quint32 m_watchStart = 0;
    bool m_readQueued = false;
    XPortEndpoint* m_xportEndpoint = nullptr;
};

// The one controller of the program, reachable program-wide (settings dialog, workflow, test menu).
extern TFlashWrRXCont* FlashWrRXCont;
