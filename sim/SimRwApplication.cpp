/*
 * Models the serial protocol of the R/W's application firmware. It gathers received bytes,
 * recognises a complete request at the end of its buffer and answers it through the shared UART
 * output, with faults from SimAppOptions shortening or withholding answers. The options are
 * registered and read here, and the running state lives in a shared Impl. An accepted program-mode
 * request calls the enterBoot callback after its answer has been sent. Reset clears the parser
 * state at power-on, while ClearFaults turns the fault flags off and keeps the speed, model name
 * and version.
 */
#include "SimRwApplication.h"

#include <QCommandLineParser>

#include "SimFrames.h"
#include "proto/RwFrame.h"

namespace {
// Result code of a request the application turns down (unknown command, wrong access code).
constexpr quint8 kRefused = 0x31;
// Longest request: header, 255 data bytes, ETX, SUM, CR. Older bytes can no longer start one.
constexpr int kMaxFrameLen = RwFrame::kOverhead + 0xFF;

// SimOptions' number, choice and text tables use the same names as literals, so rw-rate,
// model-name and rom-version are validated there.
const QString kOptRate = QStringLiteral("rw-rate");
const QString kOptModel = QStringLiteral("model-name");
const QString kOptVersion = QStringLiteral("rom-version");
const QString kOptIgnoreFirst = QStringLiteral("rw-ignore-first-mode-set");
const QString kOptShort = QStringLiteral("rw-short-answers");
const QString kOptSilent = QStringLiteral("rw-silent");
const QString kOptNoModel = QStringLiteral("rw-no-model-name");
const QString kOptIgnoreProg = QStringLiteral("rw-ignore-prog-mode");

// The application's texts are always nine characters: shorter ones are padded with blanks.
QByteArray Text9(const QByteArray& text) {
    return text.left(RwFrame::kTextLen).leftJustified(RwFrame::kTextLen, ' ');
}
}  // namespace

void SimAppOptions::AddOptions(QCommandLineParser& parser) {
    parser.addOption({kOptRate,
                      QStringLiteral("R/W application bit rate: 9600, 19200 (default), 38400 or 115200."),
                      QStringLiteral("bps"), QStringLiteral("19200")});
    parser.addOption({kOptModel,
                      QStringLiteral("Model name the R/W reports, up to 9 characters (default N417W4)."),
                      QStringLiteral("text"), QStringLiteral("N417W4   ")});
    parser.addOption({kOptVersion,
                      QStringLiteral("ROM version the R/W reports before an update (default 1.00.0000)."),
                      QStringLiteral("text"), QStringLiteral("1.00.0000")});
    parser.addOption({kOptIgnoreFirst, QStringLiteral("The first operating-mode set gets no answer.")});
    parser.addOption({kOptShort, QStringLiteral("Answers one byte shorter than the tool waits for.")});
    parser.addOption({kOptSilent, QStringLiteral("The R/W answers at no speed at all.")});
    parser.addOption({kOptNoModel, QStringLiteral("The model-name read gets no answer.")});
    parser.addOption({kOptIgnoreProg, QStringLiteral("The program-mode request is ignored.")});
}

// Values are taken without checks: a non-number rw-rate reads as 0, and the texts are converted to
// Latin-1. SimOptions::FromParser rejects such values afterwards through its tables.
SimAppOptions SimAppOptions::FromParser(const QCommandLineParser& parser) {
    SimAppOptions o;
    if (parser.isSet(kOptRate))
        o.bitRate = parser.value(kOptRate).toInt();
    if (parser.isSet(kOptModel))
        o.modelName = parser.value(kOptModel).toLatin1();
    if (parser.isSet(kOptVersion))
        o.romVersion = parser.value(kOptVersion).toLatin1();
    o.ignoreFirstModeSet = parser.isSet(kOptIgnoreFirst);
    o.shortAnswers = parser.isSet(kOptShort);
    o.silent = parser.isSet(kOptSilent);
    o.noModelName = parser.isSet(kOptNoModel);
    o.ignoreProgMode = parser.isSet(kOptIgnoreProg);
    return o;
}

struct SimRwApplication::Impl {
    SimAppOptions options;
    SimUartOutput* out = nullptr;
    std::function<void()> enterBoot;
    QByteArray received;  // bytes since the last complete request, line noise included
    bool firstModeSetIgnored = false;

    // `toolWaitsFor`: the answer length the tool waits for, which the short-answer fault undercuts.
    void Answer(quint8 result, const QByteArray& data, int toolWaitsFor) {
        QByteArray frame = RwFrame::Build(result, data);
        // truncate keeps toolWaitsFor - 1 bytes, and a frame that is already that short is left as
        // is.
        if (options.shortAnswers)
            frame.truncate(toolWaitsFor - 1);
        out->Transmit(frame);
    }

    // request is a whole frame found by SimFrames::FindRwFrameAtEnd. Byte 2 is the command, byte 3
    // is the data length, and the data starts after the header. select is the first data byte, or
    // 0 when there is no data.
    void Handle(const QByteArray& request) {
        const quint8 code = quint8(request.at(2));
        const QByteArray data = request.mid(RwFrame::kHeaderLen, quint8(request.at(3)));
        const quint8 select = data.isEmpty() ? 0 : quint8(data.at(0));
        // The mode-set branch is tested first, so any Set with seven data bytes whose select has
        // no bit outside kModeFlag lands here.
        if (code == RwFrame::kCmdSet && data.size() == 7 && (select & ~RwFrame::kModeFlag) == 0) {
            // Only the first mode set after a Reset is dropped. ClearFaults leaves this flag
            // unchanged.
            if (options.ignoreFirstModeSet && !firstModeSetIgnored) {
                firstModeSetIgnored = true;
                return;
            }
            Answer(RwFrame::kAccepted, {}, RwFrame::kModeSetAnswerLen);
        } else if (code == RwFrame::kCmdSet && select == RwFrame::kSelProgMode) {
            if (options.ignoreProgMode)
                return;
            // The access code is compared with everything after the select byte, so a request with
            // an extra or a missing byte is refused.
            if (data.mid(1) != RwFrame::kProgModeAccessCode) {
                Answer(kRefused, {}, RwFrame::kProgModeAnswerLen);
                return;
            }
            Answer(RwFrame::kAccepted, {}, RwFrame::kProgModeAnswerLen);
            // The answer goes out before the callback runs, and received is cleared so that no
            // application bytes are left over.
            received.clear();
            if (enterBoot)
                enterBoot();
        } else if (code == RwFrame::kCmdRead && select == RwFrame::kSelRomVersion) {
            Answer(RwFrame::kAccepted, char(select) + Text9(options.romVersion), RwFrame::kTextAnswerLen);
        } else if (code == RwFrame::kCmdRead && select == RwFrame::kSelModelName) {
            if (options.noModelName)
                return;
            Answer(RwFrame::kAccepted, char(select) + Text9(options.modelName), RwFrame::kTextAnswerLen);
        } else {
            Answer(kRefused, {}, RwFrame::kModeSetAnswerLen);
        }
    }
};

SimRwApplication::SimRwApplication(const SimAppOptions& options, SimUartOutput* out,
                                   std::function<void()> enterBoot)
    : d(std::make_shared<Impl>()) {
    d->options = options;
    d->out = out;
    d->enterBoot = std::move(enterBoot);
}

int SimRwApplication::UartBitRate() const {
    return d->options.bitRate;
}

void SimRwApplication::SetBitRate(int bitRate) {
    d->options.bitRate = bitRate;
}

void SimRwApplication::SetRomVersion(const QByteArray& version9) {
    d->options.romVersion = version9;
}

QByteArray SimRwApplication::RomVersion() const {
    // The text is padded or cut on the way out, while SetRomVersion stores it exactly as given.
    return Text9(d->options.romVersion);
}

// A silent application keeps no bytes at all, so nothing heard while silent can complete a request
// later.
void SimRwApplication::OnByte(quint8 byte) {
    if (d->options.silent)
        return;
    d->received.append(char(byte));
    if (d->received.size() > kMaxFrameLen)
        d->received.remove(0, d->received.size() - kMaxFrameLen);
    const int start = SimFrames::FindRwFrameAtEnd(d->received);
    if (start < 0)
        return;
    const QByteArray request = d->received.mid(start);
    // The whole buffer is cleared, including any line noise before the frame, so the next request
    // starts from an empty buffer.
    d->received.clear();
    d->Handle(request);
}

void SimRwApplication::Reset() {
    d->received.clear();
    d->firstModeSetIgnored = false;
}

void SimRwApplication::SetSilent(bool silent) {
    d->options.silent = silent;
}

// A default SimAppOptions turns every fault flag off, including silent when SetSilent had turned
// it on.
void SimRwApplication::ClearFaults() {
    SimAppOptions clean;
    clean.bitRate = d->options.bitRate;
    clean.modelName = d->options.modelName;
    clean.romVersion = d->options.romVersion;
    d->options = clean;
}
