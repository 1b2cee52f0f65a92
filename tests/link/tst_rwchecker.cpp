// The search of the R/W behind several device servers at once (RwChecker), against in-process
// simulators on 127.0.0.2 up, all through one configuration endpoint: what it finds, and the speed a
// device server without an R/W is left at, also one no speed code of the tool selects.

#include <QEventLoop>
#include <QTest>
#include <QTimer>

#include <memory>
#include <vector>

#include "SimHarness.h"
#include "TestController.h"
#include "controller/TFlashWrRXCont.h"
#include "scan/RwChecker.h"
#include "xport/XPortSharedEndpoint.h"

namespace {

constexpr int kRunTimeoutMs = 60000;

// One device server of the table and what the search behind it must end with.
struct Device {
    const char* name;
    int selector;           // the device server's selector at the start
    int knownSelector;      // the one the check is told (-1: none)
    bool rw;                // an R/W behind it
    QByteArray model;       // its model name
    bool found;             // expected
    QString expectedModel;  //   its model, trailing blanks cut
    int bitRate;            //   the speed it answered at
    bool putBack;           //   no R/W: set back
    int selectorAfter;      // the device server's selector at the end
};

const Device kDevices[] = {
    {"R/W, device server at 38400", 0x0, 0x0, true, "N417W4   ", true, "N417W4", 19200, false, 0x1},
    {"another model", 0x1, 0x1, true, "X200     ", true, "X200", 19200, false, 0x1},
    {"no R/W, device server at 9600", 0x2, 0x2, false, "N417W4   ", false, "", 0, true, 0x2},
    {"no R/W, a selector without a speed code", 0x3, 0x3, false, "N417W4   ", false, "", 0, true, 0x3},
    {"no R/W, its selector not told", 0x9, -1, false, "N417W4   ", false, "", 0, false, 0x8},
};
constexpr int kCount = int(std::size(kDevices));

QString Address(int i) {
    return QStringLiteral("127.0.0.%1").arg(2 + i);
}

}  // namespace

class TestRwChecker : public QObject {
    Q_OBJECT
  private slots:
    void searchesAtOnceAndSetsBack() {
        SKIP_WHERE_UDP_PORT_IS_EXCLUSIVE();
        std::vector<std::unique_ptr<SimHarness>> sims;
        QList<RwCheckTarget> targets;
        for (int i = 0; i < kCount; ++i) {
            const Device& d = kDevices[i];
            SimOptions o = TestSimOptions();
            o.server.address = QHostAddress(Address(i));
            o.app.silent = !d.rw;
            o.app.modelName = d.model;
            sims.push_back(std::make_unique<SimHarness>(o));
            QVERIFY2(sims.back()->Start(), qPrintable(sims.back()->ErrorString()));
            sims.back()->XPort()->SetSelector(d.selector);
            targets.append({Address(i), sims.back()->Port(), d.knownSelector});
        }
        XPortSharedEndpoint endpoint;
        QVERIFY(endpoint.Start(kTestPauseMs));
        RwChecker checker(&endpoint);
        checker.SetSetup([](TFlashWrRXCont& c) { c.ShortenPauses(kTestPauseMs); });
        QList<RwCheckResult> results(kCount);
        QList<bool> started(kCount, false);
        connect(&checker, &RwChecker::CheckStarted, this, [&](int i) { started[i] = true; });
        connect(&checker, &RwChecker::Checked, this, [&](int i, const RwCheckResult& r) { results[i] = r; });
        QEventLoop loop;
        bool cancelled = true;
        connect(&checker, &RwChecker::Finished, &loop, [&](bool c) {
            cancelled = c;
            loop.quit();
        });
        QTimer::singleShot(kRunTimeoutMs, &loop, &QEventLoop::quit);
        checker.Start(targets, kCount);
        loop.exec();

        QVERIFY(!cancelled);
        QVERIFY(!checker.IsRunning());
        for (int i = 0; i < kCount; ++i) {
            const Device& d = kDevices[i];
            const RwCheckResult& r = results.at(i);
            const QByteArray what = QByteArray(d.name) + ": " + r.log.join(QLatin1Char('\n')).toUtf8();
            QVERIFY2(started.at(i), d.name);
            QVERIFY2(r.found == d.found, what.constData());
            QCOMPARE(r.model, d.expectedModel);
            QCOMPARE(r.romVersion, d.found ? QStringLiteral("1.00.0000") : QString());
            QCOMPARE(r.bitRate, d.bitRate);
            QVERIFY2(r.putBack == d.putBack, what.constData());
            QVERIFY2(sims.at(size_t(i))->XPort()->Selector() == d.selectorAfter,
                     qPrintable(QStringLiteral("%1: selector %2")
                                    .arg(d.name)
                                    .arg(sims.at(size_t(i))->XPort()->Selector())));
        }
    }

    // Cancelled while the first of three searches runs (one at a time): that one ends, no other
    // starts, and Finished says so.
    void cancelledDuringASearch() {
        XPortSharedEndpoint endpoint;
        QVERIFY(endpoint.Start(kTestPauseMs));
        RwChecker checker(&endpoint);
        QList<int> checked;
        connect(&checker, &RwChecker::Checked, this, [&](int i) { checked << i; });
        QEventLoop loop;
        bool cancelled = false;
        connect(&checker, &RwChecker::Finished, &loop, [&](bool c) {
            cancelled = c;
            loop.quit();
        });
        QTimer::singleShot(kRunTimeoutMs, &loop, &QEventLoop::quit);
        // Nothing answers there: each speed change gives up soon.
        checker.SetSetup([&checker](TFlashWrRXCont& c) {
            c.ShortenPauses(kTestPauseMs);
            c.UdpTimeoutMs = 20;
            checker.Cancel();
        });
        checker.Start({{Address(0), 1, -1}, {Address(1), 1, -1}, {Address(2), 1, -1}}, 1);
        loop.exec();
        QVERIFY(cancelled);
        QCOMPARE(checked, QList<int>{0});
    }
};

QTEST_GUILESS_MAIN(TestRwChecker)
#include "tst_rwchecker.moc"
