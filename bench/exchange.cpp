// The cost of one request/answer exchange of the link: SendData of one byte, WaitRxByte of its
// one-byte answer, against the in-process device server on 127.0.0.2 with an echoing device behind
// it and no serial timing. Prints the median and a few other figures in ms.

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>

#include <algorithm>
#include <vector>

#include "SimDeviceServer.h"
#include "controller/LogMemo.h"
#include "controller/TFlashWrRXCont.h"

namespace {
constexpr int kMinExchanges = 500;

// Answers every byte with itself, at the device server's speed.
class EchoDevice : public SimUartDevice {
  public:
    explicit EchoDevice(SimUartOutput* out) : m_out(out) {}
    int UartBitRate() const override { return 19200; }
    void OnByte(quint8 byte, int) override { m_out->Transmit(QByteArray(1, char(byte))); }

  private:
    SimUartOutput* m_out;
};

double At(const std::vector<double>& sorted, double fraction) {
    return sorted[size_t(fraction * double(sorted.size() - 1) + 0.5)];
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
    parser.process(app);
    const int count = qMax(kMinExchanges, parser.value(QStringLiteral("count")).toInt());

    SimServerOptions options;
    options.port = 0;
    options.udpPort = 0;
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

    std::vector<double> ms;
    ms.reserve(size_t(count));
    int failures = 0;
    QElapsedTimer clock;
    for (int i = 0; i < count; ++i) {
        const quint8 byte = quint8(i);
        clock.start();
        cont.SendData(&byte, 1);
        if (!cont.WaitRxByte(byte, 1000))
            ++failures;
        ms.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    const SimSerialLine::Counters& crossed = server.Line().GetCounters();
    out << "exchanges " << count << ", failed " << failures << ", bytes to the device "
        << crossed.bytesToDevice << ", from it " << crossed.bytesFromDevice << Qt::endl;
    out << QStringLiteral("median %1 ms, p10 %2 ms, p90 %3 ms, min %4 ms, max %5 ms")
               .arg(At(ms, 0.5), 0, 'f', 3)
               .arg(At(ms, 0.1), 0, 'f', 3)
               .arg(At(ms, 0.9), 0, 'f', 3)
               .arg(ms.front(), 0, 'f', 3)
               .arg(ms.back(), 0, 'f', 3)
        << Qt::endl;
    return failures == 0 ? 0 : 1;
}
