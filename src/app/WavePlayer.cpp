/*
 * Parses an in-memory RIFF WAVE image and plays it without waiting for it to end. ParseWave walks
 * the image's chunks to find the PCM format and the sample data. Each Play first stops the sound
 * before it and then checks the new image with ParseWave. On Windows the whole image goes to the
 * system sound call and is kept in m_wave while it plays. Elsewhere the samples reach a QAudioSink
 * through m_buffer, and the sink stops itself once it runs idle.
 */
#include "WavePlayer.h"

#include <QtEndian>

#ifdef Q_OS_WIN
#ifndef NOMINMAX
#define NOMINMAX
#endif
// windows.h first: mmsystem.h builds on it.
#include <windows.h>

#include <mmsystem.h>
#else
#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QMediaDevices>

#include <mutex>
#endif

namespace {

// Callers check that the four bytes lie inside the image before reading.
quint32 Le32(const QByteArray& b, qsizetype at) {
    return qFromLittleEndian<quint32>(b.constData() + at);
}
quint16 Le16(const QByteArray& b, qsizetype at) {
    return qFromLittleEndian<quint16>(b.constData() + at);
}

#ifndef Q_OS_WIN
// A PC without a sound server is normal for this tool (service laptops, build machines): the
// multimedia back end's complaints about it are not the user's business.
QtMessageHandler g_previousHandler = nullptr;
// Drops only the sound-server messages matched here. Every other message goes to the handler
// installed before this one, or to Qt's default output when there was none.
void QuietAudioHandler(QtMsgType type, const QMessageLogContext& context, const QString& msg) {
    if (msg.startsWith(QLatin1String("PulseAudioService:")) ||
        msg == QLatin1String("No audio device detected"))
        return;
    if (g_previousHandler)
        g_previousHandler(type, context, msg);
    else
        qt_message_output(type, context, msg);
}
void InstallQuietAudioHandler() {
    // call_once installs the handler at most once per process, so the saved previous handler is
    // never this handler itself.
    static std::once_flag once;
    std::call_once(once, [] { g_previousHandler = qInstallMessageHandler(QuietAudioHandler); });
}
#endif

}  // namespace

WaveInfo ParseWave(const QByteArray& wave) {
    WaveInfo info;
    if (wave.size() < 12 || !wave.startsWith("RIFF") || wave.mid(8, 4) != "WAVE")
        return info;
    bool haveFormat = false;
    qsizetype pos = 12;
    // Each chunk is an 8-byte header (a 4-byte id and a 32-bit little-endian length) followed by
    // its body. The loop ends when no full header is left.
    while (pos + 8 <= wave.size()) {
        const QByteArray id = wave.mid(pos, 4);
        const qsizetype size = Le32(wave, pos + 4);
        const qsizetype body = pos + 8;
        // A chunk that claims more bytes than remain ends the parse with valid still false.
        if (size > wave.size() - body)
            return info;  // truncated chunk
        if (id == "fmt " && size >= 16) {
            // Format tag 1 is PCM. In the fmt body the channel count sits at offset 2, the sample
            // rate at 4 and the bits per sample at 14.
            if (Le16(wave, body) != 1)
                return info;  // PCM only
            info.channels = Le16(wave, body + 2);
            info.sampleRate = int(Le32(wave, body + 4));
            info.bitsPerSample = Le16(wave, body + 14);
            haveFormat = true;
        } else if (id == "data" && haveFormat) {
            info.samples = wave.mid(body, size);
            info.valid = info.channels > 0 && info.sampleRate > 0 &&
                         (info.bitsPerSample == 8 || info.bitsPerSample == 16);
            return info;
        }
        // Example: a chunk at pos 12 with size 17 has its body at 20, so the next chunk starts at
        // 20 + 17 + 1 = 38.
        pos = body + size + (size & 1);  // chunks are word aligned
    }
    return info;
}

WavePlayer::WavePlayer(QObject* parent) : QObject(parent) {}

WavePlayer::~WavePlayer() {
    Stop();
}

#ifdef Q_OS_WIN

void WavePlayer::Play(const QByteArray& wave) {
    // Stopping first makes the system let go of the old image before m_wave is replaced.
    Stop();
    if (!ParseWave(wave).valid)
        return;
    m_wave = wave;
    // SND_NODEFAULT: a sound the system cannot play stays silent instead of the default beep.
    PlaySoundW(reinterpret_cast<LPCWSTR>(m_wave.constData()), nullptr,
               SND_MEMORY | SND_ASYNC | SND_NODEFAULT);
}

void WavePlayer::Stop() {
    // Returns once the system has let go of the image.
    PlaySoundW(nullptr, nullptr, 0);
    m_wave.clear();
}

#else

void WavePlayer::Play(const QByteArray& wave) {
    Stop();
    const WaveInfo info = ParseWave(wave);
    if (!info.valid)
        return;
    InstallQuietAudioHandler();
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull())
        return;
    QAudioFormat format;
    format.setChannelCount(info.channels);
    format.setSampleRate(info.sampleRate);
    format.setSampleFormat(info.bitsPerSample == 8 ? QAudioFormat::UInt8 : QAudioFormat::Int16);
    m_samples = info.samples;
    if (!device.isFormatSupported(format) && info.bitsPerSample == 8) {
        // Some outputs take no 8-bit samples: widen them to 16 bits.
        format.setSampleFormat(QAudioFormat::Int16);
        QByteArray wide(m_samples.size() * 2, Qt::Uninitialized);
        auto* out = reinterpret_cast<qint16*>(wide.data());
        for (qsizetype i = 0; i < m_samples.size(); ++i)
            out[i] = qint16((quint8(m_samples.at(i)) - 128) * 256);
        m_samples = wide;
    }
    if (!device.isFormatSupported(format))
        return;
    m_buffer.setData(m_samples);
    m_buffer.open(QIODevice::ReadOnly);
    m_sink = new QAudioSink(device, format, this);
    // IdleState means the buffer has played out, so the sink is stopped and released.
    connect(m_sink, &QAudioSink::stateChanged, this, [this](QAudio::State state) {
        if (state == QAudio::IdleState)
            Stop();
    });
    m_sink->start(&m_buffer);
}

void WavePlayer::Stop() {
    if (m_sink) {
        // m_sink is cleared before stop(), so a call that re-enters Stop sees no sink. The sink is
        // deleted later because Stop can run inside the sink's own stateChanged signal.
        QAudioSink* sink = m_sink;
        m_sink = nullptr;
        sink->stop();
        sink->deleteLater();
    }
    m_buffer.close();
}

#endif
