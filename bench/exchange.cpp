// The cost of one request/answer exchange of the link: SendData of one byte, WaitRxByte of its
// one-byte answer, against the in-process device server on 127.0.0.2 with an echoing device behind
// it. Without --real-time the bytes cross at once; with it they take their serial time at
// 115,200 bit/s, and that wire time (two bytes) is taken off each exchange. For comparison, the same
// exchange with a plain sleep-then-test loop (pump, sleep 10 ms, test, pump) in the same run.
// Prints the median and a few other figures in ms.

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>

#include <algorithm>
#include <vector>

#include "SimDeviceServer.h"
#include "controller/LogMemo.h"
#include "controller/TFlashWrRXCont.h"
#include "platform/Ticks.h"

namespace {
constexpr int kMinExchanges = 500;
constexpr int kBenchBitRate = 115200;
constexpr int kLiteralStepMs = 10;

// Answers every byte with itself, at the device server's speed.
class EchoDevice : public SimUartDevice {
  public:
    explicit EchoDevice(SimUartOutput* out) : m_out(out) {}
    int UartBitRate() const override { return kBenchBitRate; }
    void OnByte(quint8 byte, int) override { m_out->Transmit(QByteArray(1, char(byte))); }

  private:
    SimUartOutput* m_out;
};

double At(const std::vector<double>& sorted, double fraction) {
    return sorted[size_t(fraction * double(sorted.size() - 1) + 0.5)];
}

// WaitRxByte as a plain polling loop: pump, sleep 10 ms, test, pump, until the time-out.
int LiteralWaitRxByte(TFlashWrRXCont& cont, quint8 expected, int timeoutMs) {
    const quint32 start = Ticks::Now();
    do {
        QCoreApplication::processEvents();
        Ticks::SleepMs(kLiteralStepMs);
        if (cont.RxCount() >= 1)
            return cont.RxByte() == expected;
        QCoreApplication::processEvents();
    } while (!Ticks::Elapsed(start, Ticks::Now(), quint32(timeoutMs)));
    return 0;
}

struct Figures {
    std::vector<double> ms;  // sorted
    int failures = 0;
};

// `count` exchanges through `wait`; each time less `wireMs`.
template <typename Wait>
Figures Time(TFlashWrRXCont& cont, int count, double wireMs, Wait wait) {
    Figures f;
    f.ms.reserve(size_t(count));
    QElapsedTimer clock;
    for (int i = 0; i < count; ++i) {
        const quint8 byte = quint8(i);
        clock.start();
        cont.SendData(&byte, 1);
        if (!wait(byte))
            ++f.failures;
        f.ms.push_back(double(clock.nsecsElapsed()) / 1e6 - wireMs);
    }
    std::sort(f.ms.begin(), f.ms.end());
    return f;
}

QString Line(const QString& name, const Figures& f) {
    return QStringLiteral(
               "%1: %2 exchanges, failed %3; median %4 ms, p10 %5 ms, p90 %6 ms, min %7 ms, max %8 ms")
        .arg(name)
        .arg(f.ms.size())
        .arg(f.failures)
        .arg(At(f.ms, 0.5), 0, 'f', 3)
        .arg(At(f.ms, 0.1), 0, 'f', 3)
        .arg(At(f.ms, 0.9), 0, 'f', 3)
        .arg(f.ms.front(), 0, 'f', 3)
        .arg(f.ms.back(), 0, 'f', 3);
}
}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Median cost of a 1-byte request / 1-byte answer exchange."));
    parser.addHelpOption();
    parser.addOption({QStringLiteral("count"), QStringLiteral("Exchanges to time (at least 500)."),
                      QStringLiteral("n"), QStringLiteral("1000")});
    parser.addOption({QStringLiteral("literal-count"),
                      QStringLiteral("Exchanges to time with the plain 10 ms loop (0: none)."),
                      QStringLiteral("n"), QStringLiteral("100")});
    parser.addOption({QStringLiteral("real-time"),
                      QStringLiteral("Serial timing at 115200 bit/s; the wire time is subtracted.")});
    parser.process(app);
    const int count = qMax(kMinExchanges, parser.value(QStringLiteral("count")).toInt());
    const int literalCount = qMax(0, parser.value(QStringLiteral("literal-count")).toInt());
    const bool realTime = parser.isSet(QStringLiteral("real-time"));

    SimServerOptions options;
    options.port = 0;
    options.udpPort = 0;
    options.realTime = realTime;
    options.selector = SimBitRateSelector(kBenchBitRate);
    SimDeviceServer server(options, SimXPortOptions{});
    server.Transcript().SetKeepInMemory(false);
    EchoDevice echo(&server.Line());
    server.SetDevice(&echo);
    QTextStream out(stdout);
    if (!server.Start()) {
        out << "device server: " << server.ErrorString() << Qt::endl;
        return 1;
    }

    StringListMemo memo;
    TFlashWrRXCont cont(nullptr, &memo, tagMCUPara{}, nullptr);
    cont.DispDebugInfo = cont.DispTxInfo = cont.DispRecInfo = 0;
    cont.TCPIPPara.IPAddr = server.Address().toString();
    cont.TCPIPPara.CPortNum = server.Port();
    if (!cont.OpenLink()) {
        out << "the link did not open" << Qt::endl;
        return 1;
    }

    // One request byte and one answer byte on the wire.
    const double wireMs = realTime ? 2 * SimSerialLine::ByteTimeMs(kBenchBitRate) : 0.0;
    const Figures event = Time(cont, count, wireMs, [&](quint8 b) { return cont.WaitRxByte(b, 1000); });
    Figures literal;
    if (literalCount > 0)
        literal =
            Time(cont, literalCount, wireMs, [&](quint8 b) { return LiteralWaitRxByte(cont, b, 1000); });
    const SimSerialLine::Counters& crossed = server.Line().GetCounters();
    out << (realTime ? "serial timing 115200 bit/s, wire time per exchange " : "no serial timing, wire time ")
        << QString::number(wireMs, 'f', 3) << " ms (subtracted); bytes to the device "
        << crossed.bytesToDevice << ", from it " << crossed.bytesFromDevice << Qt::endl;
    out << Line(QStringLiteral("WaitRxByte"), event) << Qt::endl;
    if (literalCount > 0)
        out << Line(QStringLiteral("10 ms loop"), literal) << Qt::endl;
    return event.failures + literal.failures == 0 ? 0 : 1;
}
