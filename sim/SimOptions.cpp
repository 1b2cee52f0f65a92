/*
 * Registers the simulator's command-line options and turns a parsed command line into a SimOptions
 * value, plus a message for the first value that cannot be used. SimOptions::AddOptions and
 * SimOptions::FromParser pass each part (server, application, boot program, configuration port) to
 * its own struct. The server part is read and checked here. The tables below then check every
 * option, whichever part it belongs to, that must be a number, one of a few values or a short
 * text. AddOptions must run on the parser before it parses, and FromParser only runs the table
 * checks when it is given an error string.
 */
#include "SimOptions.h"

#include <QCommandLineParser>
#include <QStringList>

#include <climits>

#include "SimFrames.h"
#include "Types.h"
#include "proto/XPortFrames.h"

namespace {
const QString kOptListen = QStringLiteral("listen");
const QString kOptPort = QStringLiteral("port");
const QString kOptUdpPort = QStringLiteral("udp-port");
const QString kOptSerialRate = QStringLiteral("serial-rate");
const QString kOptRealTime = QStringLiteral("real-time");
const QString kOptTranscript = QStringLiteral("transcript");
const QString kOptFlashIn = QStringLiteral("flash-in");
const QString kOptFlashOut = QStringLiteral("flash-out");
// These two spellings also appear as literals in kNumberOptions, and both places must change
// together: otherwise the value is still read here but no longer checked as a number.
const QString kOptDropLinkAtByte = QStringLiteral("drop-link-at-byte");
const QString kOptPowerCutAtByte = QStringLiteral("power-cut-at-byte");

// SimSelectorBitRate falls back to this rate for a selector that has no speed of its own.
constexpr int kFactoryBitRate = 19200;

// The numbers every part of the simulator reads, checked here once: a value that is no number must be
// refused, not read as 0 (which would, for example, put a fault on the very first page).
enum class Number { Count, Hex, Ms, CountList };
// Each option has one row, and kind chooses both the test in IsNumber and the wording of the
// BadNumber message.
struct NumberOption {
    const char* name;
    Number kind;
};
constexpr NumberOption kNumberOptions[] = {
    {"rw-rate", Number::Count},
    {"cpu-type", Number::Count},
    {"refuse-block", Number::Count},
    {"refuse-page", Number::Count},
    {"drop-link-at-page", Number::Count},
    {"silent-after", Number::Hex},
    {"answer-delay", Number::Count},
    {"corrupt-page", Number::Count},
    {"app-rate-after-restart", Number::Count},
    {"page-program-ms", Number::Ms},
    {"block-erase-ms", Number::Ms},
    {"reset-server-at-page", Number::Count},
    {"power-cut-at-page", Number::Count},
    {"drop-link-at-byte", Number::Count},
    {"power-cut-at-byte", Number::Count},
    {"delay-command", Number::Hex},
    {"xport-devinfo-at", Number::CountList},
    {"xport-reset-delay", Number::Count},
};

// A negative Count fails toUInt, so "-1" is refused. "3000000000" parses but is above INT_MAX and
// is refused too, so a later toInt of the same text stays exact. Hex reads base 16 and accepts 00
// to FF, so "1FF" fails. Ms accepts any non-negative double, such as "0.5".
bool IsNumber(const QString& text, Number kind) {
    bool ok = false;
    switch (kind) {
        case Number::Count:
            return text.toUInt(&ok) <= uint(INT_MAX) && ok;
        case Number::Hex:
            return text.toUInt(&ok, 16) <= 0xFF && ok;
        case Number::Ms:
            return text.toDouble(&ok) >= 0 && ok;
        // Empty pieces are skipped, so "3,,5" checks only 3 and 5, and an empty or comma-only list
        // passes. Each piece is trimmed, so "3, 5" is accepted.
        case Number::CountList:
            for (const QString& v : text.split(QLatin1Char(','), Qt::SkipEmptyParts))
                if (!IsNumber(v.trimmed(), Number::Count))
                    return false;
            return true;
    }
    return false;
}

QString BadNumber(const QCommandLineParser& parser) {
    // This array is indexed by int(kind), so its order must follow the Number enumerators: Count,
    // Hex, Ms, CountList.
    static const char* const kWhat[] = {"a whole number from 0", "a hexadecimal byte (00 to FF)",
                                        "a number of milliseconds from 0",
                                        "whole numbers from 0, comma-separated"};
    // Returns the message for the first failing row in table order, or an empty string when every
    // option that is set passes.
    for (const NumberOption& o : kNumberOptions) {
        const QString name = QLatin1String(o.name);
        if (parser.isSet(name) && !IsNumber(parser.value(name), o.kind))
            return QStringLiteral("--%1 must be %2: %3")
                .arg(name, QLatin1String(kWhat[int(o.kind)]), parser.value(name));
    }
    return {};
}

// Values the simulated hardware has only a few of: anything else would start a device that no tool
// can find or that answers as no RX does.
struct ChoiceOption {
    const char* name;
    QList<int> values;
};
const ChoiceOption kChoiceOptions[] = {
    {"rw-rate", {9600, 19200, 38400, 115200}},  // the speeds the tool's search tries
    {"app-rate-after-restart", {0, 9600, 19200, 38400, 115200}},
    {"cpu-type", {kCpuRX231, kCpuRX630, kCpuRX63T}},
};

QString ValuesText(const QList<int>& values) {
    QStringList texts;
    for (const int v : values) texts << QString::number(v);
    return texts.join(QStringLiteral(", "));
}

// toInt must succeed and the result must equal one entry of the option's list. For example,
// --rw-rate 57600 is a valid number but is refused here.
QString BadChoice(const QCommandLineParser& parser) {
    for (const ChoiceOption& o : kChoiceOptions) {
        const QString name = QLatin1String(o.name);
        if (!parser.isSet(name))
            continue;
        bool ok = false;
        const int value = parser.value(name).toInt(&ok);
        if (!ok || !o.values.contains(value))
            return QStringLiteral("--%1 must be one of %2: %3")
                .arg(name, ValuesText(o.values), parser.value(name));
    }
    return {};
}

// Texts the R/W holds in fixed fields: longer ones would be cut without a word.
struct TextOption {
    const char* name;
    int maxLength;
    bool exact;
};
constexpr TextOption kTextOptions[] = {
    {"model-name", 9, false},
    {"rom-version", 9, false},
    {"new-rom-version", 9, false},
    {"id-code", 16, true},
};

// Every character must lie between space (0x20) and tilde (0x7E). An exact row needs precisely
// maxLength characters, so a 15-character --id-code fails. The other rows accept 0 to 9
// characters, the empty text included.
QString BadText(const QCommandLineParser& parser) {
    for (const TextOption& o : kTextOptions) {
        const QString name = QLatin1String(o.name);
        if (!parser.isSet(name))
            continue;
        const QString value = parser.value(name);
        bool printable = true;
        for (const QChar c : value) printable = printable && c.unicode() >= 0x20 && c.unicode() < 0x7F;
        const bool fits = o.exact ? value.size() == o.maxLength : value.size() <= o.maxLength;
        if (!printable || !fits)
            return QStringLiteral("--%1 must be %2 %3 printable ASCII characters: %4")
                .arg(name, o.exact ? QStringLiteral("exactly") : QStringLiteral("at most"))
                .arg(o.maxLength)
                .arg(value);
    }
    return {};
}

// port is written only on success, so a refused text leaves the caller's default in place. 0 is
// accepted and stored as is.
bool ParsePort(const QString& text, quint16& port) {
    bool ok = false;
    const uint value = text.toUInt(&ok);
    if (!ok || value > 65535)
        return false;
    port = quint16(value);
    return true;
}
}  // namespace

// Only the low four bits choose the speed, so 0x21 is read as 0x1. If the table returns a
// non-positive rate, the factory rate is used instead, so the result is always above 0.
int SimSelectorBitRate(int selector) {
    const int rate = SimFrames::SelectorBitRate(selector & 0x0F);
    return rate > 0 ? rate : kFactoryBitRate;
}

// FromParser converts the result back into a rate to tell a listed speed from an unlisted one.
int SimBitRateSelector(int bitRate) {
    return XPortFrames::SpeedSelector(XPortSpeedCodeFromRate(bitRate));
}

void SimServerOptions::AddOptions(QCommandLineParser& parser) {
    parser.addOption(
        {kOptListen,
         QStringLiteral("Address of the TCP tunnel and the UDP configuration port (default 127.0.0.2)."),
         QStringLiteral("address"), QStringLiteral("127.0.0.2")});
    parser.addOption({kOptPort, QStringLiteral("TCP tunnel port (default 10777; 0: any free port)."),
                      QStringLiteral("port"), QStringLiteral("10777")});
    parser.addOption({kOptUdpPort, QStringLiteral("UDP configuration port (default 30718; 0: none)."),
                      QStringLiteral("port"), QStringLiteral("30718")});
    parser.addOption(
        {kOptSerialRate,
         QStringLiteral(
             "Device server serial speed at power-on: 9600, 19200 (default), 38400, 57600 or 115200."),
         QStringLiteral("bps"), QStringLiteral("19200")});
    parser.addOption(
        {kOptRealTime,
         QStringLiteral("Real-time serial timing: bytes cross at bit rate / 10 per second, and the "
                        "boot program takes its programming and erase times.")});
    parser.addOption(
        {kOptTranscript,
         QStringLiteral("Write everything that crosses the serial line to this file (default: none)."),
         QStringLiteral("path")});
    parser.addOption(
        {kOptFlashIn,
         QStringLiteral("Load the flash content and its state from this file at start (default: an "
                        "erased flash)."),
         QStringLiteral("path")});
    parser.addOption(
        {kOptFlashOut,
         QStringLiteral("Save the flash content and its state to this file at exit (default: not "
                        "saved)."),
         QStringLiteral("path")});
    parser.addOption({kOptDropLinkAtByte,
                      QStringLiteral("Drop the TCP connection after the n-th byte the R/W received on its "
                                     "serial line (from 1, once); the R/W keeps its state."),
                      QStringLiteral("n")});
    parser.addOption({kOptPowerCutAtByte,
                      QStringLiteral("Cut the power of the R/W and the device server after the n-th byte "
                                     "the R/W received on its serial line (from 1, once); the flash "
                                     "keeps what was written."),
                      QStringLiteral("n")});
}

// Each failing check overwrites problem. When several server options are bad, the message
// therefore names the last of them in this order: listen, port, udp-port, serial-rate.
SimServerOptions SimServerOptions::FromParser(const QCommandLineParser& parser, QString* error) {
    SimServerOptions o;
    QString problem;
    if (parser.isSet(kOptListen) && !o.address.setAddress(parser.value(kOptListen)))
        problem = QStringLiteral("--listen must be an IP address: %1").arg(parser.value(kOptListen));
    if (parser.isSet(kOptPort) && !ParsePort(parser.value(kOptPort), o.port))
        problem = QStringLiteral("--port must be a port from 0 to 65535: %1").arg(parser.value(kOptPort));
    if (parser.isSet(kOptUdpPort) && !ParsePort(parser.value(kOptUdpPort), o.udpPort))
        problem =
            QStringLiteral("--udp-port must be a port from 0 to 65535: %1").arg(parser.value(kOptUdpPort));
    // A round trip decides whether the rate is valid: the rate becomes a selector and then a rate
    // again. An unlisted rate such as 12345 comes back as a different rate and is refused. A
    // non-number reads as 0, and no selector maps to 0.
    if (parser.isSet(kOptSerialRate)) {
        const int rate = parser.value(kOptSerialRate).toInt();
        o.selector = SimBitRateSelector(rate);
        if (SimSelectorBitRate(o.selector) != rate)
            problem = QStringLiteral("--serial-rate must be one of the device server's speeds %1: %2")
                          .arg(XPortSpeedRatesText(), parser.value(kOptSerialRate));
    }
    // The path options are read even when they are not set; the result is then an empty string,
    // which the fields treat as none.
    o.realTime = parser.isSet(kOptRealTime);
    o.transcriptPath = parser.value(kOptTranscript);
    o.flashIn = parser.value(kOptFlashIn);
    o.flashOut = parser.value(kOptFlashOut);
    // Checked as numbers with the others (BadNumber).
    for (auto [name, field] : {std::pair{kOptDropLinkAtByte, &SimServerOptions::dropLinkAtByte},
                               std::pair{kOptPowerCutAtByte, &SimServerOptions::powerCutAtByte}})
        if (parser.isSet(name))
            o.*field = parser.value(name).toInt();
    // error is written even when problem is empty, which clears any earlier text.
    // SimOptions::FromParser relies on this before running its own checks.
    if (error)
        *error = problem;
    return o;
}

void SimOptions::AddOptions(QCommandLineParser& parser) {
    SimServerOptions::AddOptions(parser);
    SimAppOptions::AddOptions(parser);
    SimBootOptions::AddOptions(parser);
    SimXPortOptions::AddOptions(parser);
}

// Only the server part fills error from checks of its own. The other parts report nothing here and
// are checked through the shared tables.
SimOptions SimOptions::FromParser(const QCommandLineParser& parser, QString* error) {
    SimOptions o;
    o.server = SimServerOptions::FromParser(parser, error);
    o.app = SimAppOptions::FromParser(parser);
    o.boot = SimBootOptions::FromParser(parser);
    o.xport = SimXPortOptions::FromParser(parser);
    // One switch for the whole simulator: the serial timing and the boot program's work times.
    o.boot.realTime = o.server.realTime;
    // Each check runs only while no message is set. A server error therefore hides the table
    // checks, and of the three tables only the first failing one is reported.
    for (const auto check : {BadNumber, BadChoice, BadText})
        if (error && error->isEmpty())
            *error = check(parser);
    return o;
}
