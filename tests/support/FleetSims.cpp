/*
 * Starts simulated devices one per loopback address, all sharing the first device's port, and
 * fills each device's flash. Also turns a trait string into changes to a device's options.
 */
#include "FleetSims.h"

#include <QtGlobal>

QString FleetAddress(int i) {
    return QStringLiteral("127.0.0.%1").arg(2 + i);
}

FleetSims StartFleetSims(int count, const std::function<void(int, SimOptions&)>& adjust) {
    FleetSims sims;
    for (int i = 0; i < count; ++i) {
        SimOptions options = TestSimOptions();
        options.server.address = QHostAddress(FleetAddress(i));
        // Device 0 binds port 0 and is given a free port when it starts. The others reuse that
        // port on their own addresses, so their binds do not clash.
        if (i > 0)
            options.server.port = sims.front()->Port();  // one port for every host
        // Runs after the address and port are set, so adjust can override them.
        if (adjust)
            adjust(i, options);
        sims.push_back(std::make_unique<SimHarness>(options));
        // Returning empty destroys every device already started.
        if (!sims.back()->Start())
            return {};
        FillOldFirmware(sims.back()->Flash());
    }
    return sims;
}

void ApplyTraits(const QString& traits, SimOptions& o) {
    // "model=AB;noRw" gives two traits. Empty segments are skipped, and flag traits ignore any
    // value.
    for (const QString& trait : traits.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString name = trait.section(QLatin1Char('='), 0, 0);
        const QByteArray value = trait.section(QLatin1Char('='), 1).toLatin1();
        if (name == QLatin1String("refusePage")) {
            o.boot.refusePage = value.toInt();
        } else if (name == QLatin1String("romVersion")) {
            o.app.romVersion = value;
        } else if (name == QLatin1String("newRomVersion")) {
            o.boot.newRomVersion = value;
        } else if (name == QLatin1String("model")) {
            // Pads to 9 characters with spaces ("AB" becomes "AB" plus seven spaces). A longer
            // name is left as it is.
            o.app.modelName = value.leftJustified(9, ' ');
        } else if (name == QLatin1String("noRw")) {
            o.app.silent = true;
        } else if (name == QLatin1String("slowWrite")) {
            o.boot.realTime = true;
            o.boot.pageProgramMs = 2;
            o.boot.blockEraseMs = 0.5;
        } else {
            qFatal("unknown device trait %s", qPrintable(trait));
        }
    }
}
