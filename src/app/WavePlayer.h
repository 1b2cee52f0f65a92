#pragma once

#include <QByteArray>
#include <QObject>

#ifndef Q_OS_WIN
#include <QBuffer>

class QAudioSink;
#endif

// The parts of a RIFF WAVE image a player needs (PCM only).
struct WaveInfo {
    bool valid = false;
    int channels = 0;
    int sampleRate = 0;
    int bitsPerSample = 0;
    QByteArray samples;
};
WaveInfo ParseWave(const QByteArray& wave);

// What the main window plays its result sounds through; tests put a recording one in its place.
class SoundPlayer {
  public:
    virtual ~SoundPlayer() = default;
    // Starts the sound and returns at once; a new sound cuts the one still playing.
    virtual void Play(const QByteArray& wave) = 0;
    virtual void Stop() = 0;
};

// Plays in-memory WAVE images asynchronously. Without an audio output nothing plays and nothing is
// reported. Windows plays them with the system's own sound call; elsewhere Qt Multimedia does.
class WavePlayer : public QObject, public SoundPlayer {
  public:
    explicit WavePlayer(QObject* parent = nullptr);
    ~WavePlayer() override;
    void Play(const QByteArray& wave) override;
    void Stop() override;

  private:
#ifdef Q_OS_WIN
    QByteArray m_wave;  // the system reads the image while it plays: kept until the next sound
#else
    QAudioSink* m_sink = nullptr;
    QBuffer m_buffer;
    QByteArray m_samples;
#endif
};
