// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <vector>

namespace e2e {

// A private sound server with one null sink, the sound server a desktop user
// has, heard through its monitor. PulseAudio is recorded at 2 ms latency;
// PipeWire (with WirePlumber and its PulseAudio server, as Debian's GNOME runs
// it) by a recorder that asks for no latency of its own, so that the graph
// runs at its default cycle unless the program asks for less. Server and
// recorder run at real-time priority where the machine allows it, so that
// the load of other work does not move the sounds in the capture.
class SoundServer {
  public:
    enum class Kind { pulseaudio, pipewire };
    // The kind the environment asks for: BINGO_SOUND_SERVER=pipewire, else
    // PulseAudio.
    static Kind kind_from_environment();
    static const char* name(Kind kind);

    explicit SoundServer(Kind kind = Kind::pulseaudio);
    ~SoundServer();
    SoundServer(const SoundServer&) = delete;
    SoundServer& operator=(const SoundServer&) = delete;

    bool ok() const { return error_.isEmpty(); }
    QString error() const { return error_; }

    // What a client needs to reach this server (and no other).
    QStringList client_environment() const;
    QString socket_path() const;
    Kind kind() const { return kind_; }

    bool start();
    void stop();
    // Whether the process is connected to the server as a client.
    bool has_client(qint64 pid) const;
    // Whether a playback stream mentions this text among its properties
    // (the file it plays, of a sound theme, say).
    bool has_playback(const QString& text) const;
    // The latency the server gives the process's playback stream, in ms (on
    // PipeWire, its node's latency: the cycle the graph runs at while the
    // stream plays); 0 where the server tells none.
    double playback_latency_ms(qint64 pid) const;
    // The server stops answering its clients, as a stuck one does, and goes
    // on again.
    void pause();
    void resume();

    // The recorder: everything the sink plays from now on, 48 kHz mono.
    bool start_recording();
    void stop_recording();
    // Milliseconds since the recording started at which a sound begins, and
    // how long each lasts, of what has been captured so far. Given the length
    // of the sounds played, a sound heard in parts with a short quiet between
    // them (a few cycles the server missed) is taken as one, where the parts
    // together are no longer than one sound and the hole. A click of a few
    // milliseconds is no sound: none that is played is so short.
    struct Sound {
        double onset_ms;
        double length_ms;
    };
    std::vector<Sound> sounds(double sound_ms = 0);
    // The capture's time at a moment of the test's monotonic clock, in ms,
    // estimated from the growth of the capture over the last second of
    // polls: the capture's clock is the sink's, which loses time against the
    // test's whenever the graph skips cycles (as PipeWire does on a busy
    // machine without real-time priority), so it is read afresh each time.
    double capture_ms_at(qint64 monotonic_ns) const;
    // How far capture_ms_at() may be off: PulseAudio's recorder is exact to
    // a millisecond; PipeWire's is handed whole cycles, and where in its
    // cycle the sink's clock stands is known only to about a cycle.
    double capture_uncertainty_ms() const;
    // Polls the capture so that capture_ms_at() stays exact; call while waiting.
    void poll();
    // A moment of the capture as the capture's clock told it at another,
    // earlier one: where PipeWire's sink skipped cycles in between, the
    // capture holds less than the time that passed, and a sound heard after
    // them is moved later by what was lost. The clock near each moment is
    // read from the polls that saw the capture reach it.
    double on_clock_of(double capture_ms, double reference_ms) const;

    // Plays a file through the server by its own client, as a reference.
    bool play_file(const QString& path);

  private:
    QProcessEnvironment server_environment() const;
    bool start_process(QProcess& p, const QString& program, const QStringList& args,
                       const QString& log);
    bool answers() const;

    Kind kind_;
    QTemporaryDir dir_;
    QProcess bus_;         // PipeWire: WirePlumber's session bus
    QString bus_address_;  // PipeWire: its address
    QProcess server_;      // PulseAudio, or PipeWire's PulseAudio server
    QProcess graph_;       // PipeWire: the daemon itself
    QProcess session_;     // PipeWire: WirePlumber
    QProcess recorder_;
    qint64 capture_header_ = 0;  // bytes before the samples in the capture file
    QString error_;
    QString realtime_;  // chrt, when it is allowed here
    // For each poll that saw the capture grow, when it was (monotonic ms) and
    // the latest the capture can have started by the test's clock, as that
    // poll tells.
    struct Growth {
        double at_ms;
        double start_ms;
        double played_ms;  // how much of the capture had played then
    };
    std::vector<Growth> history_;  // every such poll of the recording
    // The earliest start that the polls of the last second tell, and the
    // earliest near a moment of the capture.
    double recent_start() const;
    double start_near(double capture_ms) const;
    double captured_ms_ = 0;  // at the last poll
};

// A sound server that accepts every connection and never answers: a stuck
// or stopped server as a client meets it.
class SilentServer {
  public:
    SilentServer();
    QString path() const { return path_; }
    bool ok() const { return server_.isListening(); }

  private:
    QTemporaryDir dir_;
    QString path_;
    QLocalServer server_;
};

// A mono 48 kHz 16-bit WAV file of sine tones of the given frequency and
// length, starting at the given moments (ms).
QByteArray tone_wav(const std::vector<double>& starts_ms, double length_ms, double frequency_hz);

// The sounds in 16-bit mono samples: a sound starts where the level first
// reaches a threshold and ends after 5 ms below a lower one.
std::vector<SoundServer::Sound> find_sounds(const std::vector<qint16>& samples, int rate);
// PipeWire's cycle at the program's latency, 256 samples; the longest hole a
// server leaves in one sound is three of them. A draw's sounds lie 18 ms and
// more apart, and two of them together are far longer than one.
constexpr double pipewire_program_cycle_ms = 256 * 1000.0 / 48000;
constexpr double longest_hole_ms = 3 * pipewire_program_cycle_ms;
// Sounds of sound_ms each, with the parts of a holed one joined.
std::vector<SoundServer::Sound> join_holed(std::vector<SoundServer::Sound> sounds, double sound_ms);

}  // namespace e2e
