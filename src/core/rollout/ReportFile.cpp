#include "ReportFile.h"

#include "proto/CsvText.h"

namespace {
const QString kTime = QStringLiteral("yyyy-MM-dd HH:mm:ss");
}  // namespace

QString ReportFile::Header() {
    return CsvLine({QStringLiteral("host"), QStringLiteral("port"), QStringLiteral("model"),
                    QStringLiteral("rom_version_before"), QStringLiteral("rom_version_after"),
                    QStringLiteral("result"), QStringLiteral("failed_stage"), QStringLiteral("start"),
                    QStringLiteral("end"), QStringLiteral("seconds"), QStringLiteral("image_crc"),
                    QStringLiteral("image_sha256"), QStringLiteral("expected_version")});
}

QString ReportFile::Row(const HostResult& r) const {
    const bool started = !r.start.isNull();
    return CsvLine({r.host.address, QString::number(r.host.port), r.model, r.romBefore, r.romAfter,
                    OutcomeText(r.outcome), r.stage, started ? r.start.toString(kTime) : QString(),
                    started ? r.end.toString(kTime) : QString(),
                    started ? QString::number(r.seconds, 'f', 1) : QString(),
                    QStringLiteral("%1").arg(m_run.imageCrc, 4, 16, QLatin1Char('0')).toUpper(),
                    m_run.imageSha256, m_run.expectedVersion});
}

QStringList ReportFile::ParseLine(const QString& line) {
    QStringList fields(1);
    bool quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line.at(i);
        if (quoted && c == QLatin1Char('"') && i + 1 < line.size() && line.at(i + 1) == QLatin1Char('"')) {
            fields.last() += c;
            ++i;
        } else if (c == QLatin1Char('"')) {
            quoted = !quoted;
        } else if (c == QLatin1Char(',') && !quoted) {
            fields << QString();
        } else {
            fields.last() += c;
        }
    }
    return fields;
}

bool ReportFile::Open(const QString& path, const RunColumns& run) {
    m_run = run;
    m_error.clear();
    m_file.setFileName(path);
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        m_error = QStringLiteral("cannot write %1: %2").arg(path, m_file.errorString());
        return false;
    }
    return Put(QStringLiteral("\uFEFF") + Header());
}

bool ReportFile::Write(const HostResult& r) {
    return Put(Row(r));
}

bool ReportFile::Put(const QString& text) {
    if (!m_file.isOpen())
        return false;
    const QByteArray bytes = text.toUtf8();
    // Handed to the system at once: what a killed run has ended is in the file.
    if (m_file.write(bytes) == bytes.size() && m_file.flush())
        return true;
    if (m_error.isEmpty())
        m_error = QStringLiteral("cannot write %1: %2").arg(m_file.fileName(), m_file.errorString());
    return false;
}

bool ReportFile::Close() {
    if (!m_file.isOpen())
        return !Failed();
    m_file.close();
    if (m_file.error() != QFileDevice::NoError && m_error.isEmpty())
        m_error = QStringLiteral("cannot write %1: %2").arg(m_file.fileName(), m_file.errorString());
    return !Failed();
}
