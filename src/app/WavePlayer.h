#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QObject>

class QAudioSink;

// The parts of a RIFF WAVE image a player needs (PCM only).
struct WaveInfo {
    bool valid = false;
    int channels = 0;
    int sampleRate = 0;
    int bitsPerSample = 0;
    QByteArray samples;
};
WaveInfo ParseWave(const QByteArray& wave);

// Plays in-memory WAVE images asynchronously: Play() returns at once, and a new sound cuts the
// one still playing. Without an audio output nothing plays and nothing is reported.
class WavePlayer : public QObject {
  public:
    explicit WavePlayer(QObject* parent = nullptr);
    ~WavePlayer() override;
    void Play(const QByteArray& wave);
    void Stop();

  private:
    QAudioSink* m_sink = nullptr;
    QBuffer m_buffer;
    QByteArray m_samples;
};
