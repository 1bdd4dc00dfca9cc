// SPDX-License-Identifier: GPL-3.0-or-later
#include "sound_server.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstring>
#include <functional>
#include <numbers>

namespace e2e {

namespace {

constexpr int rate = 48000;

double monotonic_ms() {
    return std::chrono::duration<double, std::milli>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool wait_until(const std::function<bool()>& cond, int timeout_ms) {
    QElapsedTimer t;
    t.start();
    while (!cond()) {
        if (t.elapsed() > timeout_ms) return false;
        QThread::msleep(10);
    }
    return true;
}

void put16(QByteArray& out, quint16 v) {
    out.append(static_cast<char>(v & 0xFF));
    out.append(static_cast<char>(v >> 8));
}
void put32(QByteArray& out, quint32 v) {
    put16(out, static_cast<quint16>(v & 0xFFFF));
    put16(out, static_cast<quint16>(v >> 16));
}

void end(QProcess& p) {
    if (p.state() == QProcess::NotRunning) return;
    p.terminate();
    if (!p.waitForFinished(3000)) {
        p.kill();
        p.waitForFinished(3000);
    }
}

}  // namespace

SoundServer::Kind SoundServer::kind_from_environment() {
    return qEnvironmentVariable("BINGO_SOUND_SERVER") == QLatin1String("pipewire")
               ? Kind::pipewire
               : Kind::pulseaudio;
}

const char* SoundServer::name(Kind kind) {
    return kind == Kind::pipewire ? "PipeWire" : "PulseAudio";
}

SoundServer::SoundServer(Kind kind) : kind_(kind) {
    if (!dir_.isValid()) {
        error_ = "no temporary directory";
        return;
    }
    QDir(dir_.path()).mkpath("run");
    QDir(dir_.path()).mkpath("home");
    QFile::setPermissions(dir_.filePath("run"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Real-time priority where the machine grants it.
    if (QProcess::execute("chrt", {"-f", "10", "true"}) == 0) realtime_ = "chrt";
    if (kind_ == Kind::pipewire) {
        // WirePlumber links streams only with a session bus to talk on.
        bus_.setStandardErrorFile(dir_.filePath("dbus.log"));
        bus_.start("dbus-daemon", {"--session", "--nofork", "--print-address"});
        if (bus_.waitForStarted(5000) && bus_.waitForReadyRead(5000))
            bus_address_ = QString::fromUtf8(bus_.readLine()).trimmed();
        if (bus_address_.isEmpty()) {
            error_ = "no session bus for WirePlumber: see " + dir_.filePath("dbus.log");
            return;
        }
    }
    if (!start())
        error_ = QString("%1 did not start: see the logs in %2").arg(name(kind_), dir_.path());
}

SoundServer::~SoundServer() {
    stop_recording();
    stop();
    end(bus_);
}

QProcessEnvironment SoundServer::server_environment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_RUNTIME_DIR", dir_.filePath("run"));
    env.insert("HOME", dir_.filePath("home"));
    env.insert("DBUS_SESSION_BUS_ADDRESS", bus_address_.isEmpty() ? "disabled:" : bus_address_);
    env.remove("DISPLAY");
    env.remove("PIPEWIRE_REMOTE");
    env.remove("PIPEWIRE_LATENCY");
    env.insert("PULSE_SERVER", "unix:" + socket_path());
    return env;
}

QString SoundServer::socket_path() const {
    return dir_.filePath("run/pulse/native");
}

QStringList SoundServer::client_environment() const {
    return {"PULSE_SERVER=unix:" + socket_path()};
}

bool SoundServer::start_process(QProcess& p, const QString& program, const QStringList& args,
                                const QString& log) {
    QStringList all = args;
    QString command = program;
    if (!realtime_.isEmpty()) {
        all = QStringList{"-f", "20", program} + args;
        command = realtime_;
    }
    p.setProcessEnvironment(server_environment());
    p.setStandardOutputFile(QProcess::nullDevice());
    p.setStandardErrorFile(dir_.filePath(log), QIODevice::Append);
    p.start(command, all);
    return p.waitForStarted(5000);
}

bool SoundServer::answers() const {
    QProcess info;
    info.setProcessEnvironment(server_environment());
    info.start("pactl", {"info"});
    return info.waitForFinished(3000) && info.exitCode() == 0;
}

bool SoundServer::start() {
    if (kind_ == Kind::pulseaudio) {
        if (!start_process(server_, "pulseaudio",
                           {"-n", "--daemonize=no", "--exit-idle-time=-1", "--log-target=stderr",
                            "-L", "module-native-protocol-unix auth-anonymous=1", "-L",
                            "module-null-sink sink_name=out"},
                           "pulseaudio.log"))
            return false;
        // Up once a client can talk to it.
        return wait_until([this] { return answers(); }, 10000);
    }
    // PipeWire's own default settings, as a desktop runs it: the daemon, the
    // session manager that links streams to the sink, the PulseAudio server.
    if (!start_process(graph_, "pipewire", {}, "pipewire.log") ||
        !wait_until([this] { return QFileInfo::exists(dir_.filePath("run/pipewire-0")); }, 5000) ||
        !start_process(session_, "wireplumber", {}, "wireplumber.log") ||
        !start_process(server_, "pipewire-pulse", {}, "pipewire-pulse.log") ||
        !wait_until([this] { return answers(); }, 10000))
        return false;
    const auto pactl = [this](const QStringList& args) {
        QProcess p;
        p.setProcessEnvironment(server_environment());
        p.start("pactl", args);
        return p.waitForFinished(5000) && p.exitCode() == 0;
    };
    // The null sink, made the default once the session manager has seen it.
    const auto out_is_default = [&] {
        return pactl({"set-default-sink", "out"}) && pactl({"info"});
    };
    return pactl({"load-module", "module-null-sink", "sink_name=out"}) &&
           wait_until(out_is_default, 5000);
}

void SoundServer::stop() {
    end(server_);
    end(session_);
    end(graph_);
}

bool SoundServer::has_client(qint64 pid) const {
    QProcess list;
    list.setProcessEnvironment(server_environment());
    list.start("pactl", {"list", "clients"});
    if (!list.waitForFinished(3000)) return false;
    return list.readAllStandardOutput().contains(
        QString("application.process.id = \"%1\"").arg(pid).toUtf8());
}

bool SoundServer::has_playback(const QString& text) const {
    QProcess list;
    list.setProcessEnvironment(server_environment());
    list.start("pactl", {"list", "sink-inputs"});
    if (!list.waitForFinished(3000)) return false;
    return list.readAllStandardOutput().contains(text.toUtf8());
}

double SoundServer::playback_latency_ms(qint64 pid) const {
    QProcess list;
    list.setProcessEnvironment(server_environment());
    list.start("pactl", {"list", "sink-inputs"});
    if (!list.waitForFinished(3000)) return 0;
    const QString process = QString("application.process.id = \"%1\"").arg(pid);
    static const QRegularExpression latency(R"re(node\.latency = "(\d+)/(\d+)")re");
    for (const QString& input :
         QString::fromUtf8(list.readAllStandardOutput()).split("Sink Input #")) {
        if (!input.contains(process)) continue;
        const QRegularExpressionMatch m = latency.match(input);
        if (m.hasMatch() && m.captured(2).toDouble() > 0)
            return m.captured(1).toDouble() * 1000.0 / m.captured(2).toDouble();
    }
    return 0;
}

void SoundServer::pause() {
    // What the program talks to: PulseAudio, or PipeWire's PulseAudio server
    // (the graph and the recorder go on).
    ::kill(static_cast<pid_t>(server_.processId()), SIGSTOP);
}

void SoundServer::resume() {
    ::kill(static_cast<pid_t>(server_.processId()), SIGCONT);
}

bool SoundServer::start_recording() {
    stop_recording();
    const QString file = dir_.filePath("capture");
    QFile::remove(file);
    QFile::remove(file + ".wav");
    capture_header_ = 0;
    history_.clear();
    captured_ms_ = 0;
    bool started = false;
    if (kind_ == Kind::pulseaudio) {
        started = start_process(recorder_, "parecord",
                                {"--latency-msec=2", "-d", "out.monitor", "--raw", "--format=s16le",
                                 "--channels=1", "--rate=48000", file},
                                "recorder.log");
    } else {
        // pw-record asks for no latency when it records; it writes a WAV file.
        started =
            start_process(recorder_, "pw-record",
                          {"--target", "out", "-P", "{ stream.capture.sink = true }", "--rate",
                           "48000", "--channels", "1", "--format", "s16", file + ".wav"},
                          "recorder.log");
        QFile::link(file + ".wav", file);
    }
    if (!started) return false;
    const bool flowing = wait_until(
        [this] {
            poll();
            return QFileInfo(dir_.filePath("capture")).size() > rate / 10 * 2;
        },
        5000);
    if (kind_ == Kind::pipewire) {
        // The samples follow the WAV header's "data" chunk head.
        QFile f(dir_.filePath("capture"));
        if (!f.open(QIODevice::ReadOnly)) return false;
        const qint64 at = f.read(4096).indexOf("data");
        if (at < 0) return false;
        capture_header_ = at + 8;
        history_.clear();
        captured_ms_ = 0;
    }
    for (int i = 0; i < 50; ++i) {
        poll();
        QThread::msleep(2);
    }
    return flowing;
}

void SoundServer::stop_recording() {
    end(recorder_);
}

// PipeWire's default cycle, 1024 samples at 48 kHz.
constexpr double pipewire_cycle_ms = 1024 * 1000.0 / rate;

// How far back the polls that tell the capture's clock go: long enough to
// hold many polls right after a cycle came in, short enough that cycles the
// sink skipped before it are not counted.
constexpr double clock_window_ms = 1000;

void SoundServer::poll() {
    const double now = monotonic_ms();
    const qint64 bytes = QFileInfo(dir_.filePath("capture")).size() - capture_header_;
    if (bytes <= 0) return;
    const double captured = static_cast<double>(bytes / 2) * 1000.0 / rate;
    if (captured <= captured_ms_) return;
    // PipeWire's recorder is handed each cycle's samples as the cycle starts:
    // what came in at this poll began to play at most now, so the capture
    // started at most that long before. PulseAudio's recorder, at 2 ms, is
    // handed what has played.
    const double played = kind_ == Kind::pipewire ? captured_ms_ : captured;
    history_.push_back({now, now - played, played});
    captured_ms_ = captured;
}

double SoundServer::capture_ms_at(qint64 monotonic_ns) const {
    // A poll that came late, or a recorder that was handed its samples late,
    // only puts the start later: the earliest of them is nearest the truth.
    return static_cast<double>(monotonic_ns) / 1e6 - recent_start();
}

double SoundServer::start_near(double capture_ms) const {
    // The polls from that moment on, for long enough to hold many right
    // after a cycle came in; the earliest start among them, as above.
    constexpr double span_ms = 300;
    double start = 1e300;
    for (const Growth& g : history_) {
        if (g.played_ms >= capture_ms && g.played_ms <= capture_ms + span_ms)
            start = std::min(start, g.start_ms);
    }
    return start < 1e300 ? start : recent_start();
}

double SoundServer::recent_start() const {
    double start = 1e300;
    for (auto g = history_.rbegin(); g != history_.rend(); ++g) {
        if (g->at_ms < history_.back().at_ms - clock_window_ms) break;
        start = std::min(start, g->start_ms);
    }
    return start;
}

double SoundServer::on_clock_of(double capture_ms, double reference_ms) const {
    // PulseAudio's capture keeps time, to a millisecond.
    if (kind_ != Kind::pipewire) return capture_ms;
    // PipeWire's sink loses cycles whole, 5.3 ms and more; less is the
    // polls' own jitter.
    constexpr double least_lost_ms = 5;
    const double lost = start_near(capture_ms) - start_near(reference_ms);
    return lost >= least_lost_ms ? capture_ms + lost : capture_ms;
}

double SoundServer::capture_uncertainty_ms() const {
    return kind_ == Kind::pipewire ? pipewire_cycle_ms : 0;
}

std::vector<SoundServer::Sound> SoundServer::sounds(double sound_ms) {
    QFile f(dir_.filePath("capture"));
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QByteArray raw = f.readAll().mid(capture_header_);
    std::vector<qint16> samples(static_cast<std::size_t>(raw.size() / 2));
    std::memcpy(samples.data(), raw.constData(), samples.size() * 2);
    std::vector<Sound> heard = join_holed(find_sounds(samples, rate), sound_ms);
    constexpr double click_ms = 5;
    std::erase_if(heard, [](const Sound& s) { return s.length_ms < click_ms; });
    return heard;
}

std::vector<SoundServer::Sound> join_holed(std::vector<SoundServer::Sound> sounds,
                                           double sound_ms) {
    if (sound_ms <= 0) return sounds;
    std::vector<SoundServer::Sound> out;
    for (const SoundServer::Sound& s : sounds) {
        if (!out.empty()) {
            SoundServer::Sound& last = out.back();
            const double quiet = s.onset_ms - (last.onset_ms + last.length_ms);
            const double joined = s.onset_ms + s.length_ms - last.onset_ms;
            if (quiet <= longest_hole_ms && joined <= sound_ms + longest_hole_ms) {
                last.length_ms = joined;
                continue;
            }
        }
        out.push_back(s);
    }
    return out;
}

bool SoundServer::play_file(const QString& path) {
    QProcess player;
    player.setProcessEnvironment(server_environment());
    player.start("paplay", {"-d", "out", path});
    return player.waitForFinished(10000) && player.exitCode() == 0;
}

std::vector<SoundServer::Sound> find_sounds(const std::vector<qint16>& samples, int sample_rate) {
    // Levels per millisecond: the peak of each.
    const std::size_t window = static_cast<std::size_t>(sample_rate / 1000);
    constexpr int on = 500;  // of 32767: well above the null sink's silence
    constexpr int off = 200;
    // A sound ends after this long below `off`: the closest sounds of a
    // draw lie 18 ms apart. A hole the server leaves in one sound is mended
    // by join_holed, which knows how long the sounds are.
    constexpr int quiet_windows = 5;
    std::vector<SoundServer::Sound> out;
    bool sounding = false;
    int quiet = 0;
    std::size_t last_loud = 0;
    for (std::size_t start = 0; start + window <= samples.size(); start += window) {
        int peak = 0;
        std::size_t first_loud = start;
        for (std::size_t i = start; i < start + window; ++i) {
            const int level = std::abs(static_cast<int>(samples[i]));
            if (level >= on && peak < on) first_loud = i;
            peak = std::max(peak, level);
        }
        const double ms = 1000.0 / sample_rate;
        if (!sounding && peak >= on) {
            out.push_back({static_cast<double>(first_loud) * ms, 0});
            sounding = true;
            quiet = 0;
        }
        if (sounding) {
            if (peak >= off) last_loud = start + window;
            quiet = peak < off ? quiet + 1 : 0;
            if (quiet >= quiet_windows) {
                out.back().length_ms = static_cast<double>(last_loud) * ms - out.back().onset_ms;
                sounding = false;
            }
        }
    }
    if (sounding)
        out.back().length_ms =
            static_cast<double>(samples.size()) * 1000.0 / sample_rate - out.back().onset_ms;
    return out;
}

QByteArray tone_wav(const std::vector<double>& starts_ms, double length_ms, double frequency_hz) {
    double total_ms = 0;
    for (double s : starts_ms) total_ms = std::max(total_ms, s + length_ms);
    const auto count = static_cast<std::size_t>((total_ms + 50) * rate / 1000);
    std::vector<qint16> samples(count, 0);
    const auto length = static_cast<std::size_t>(length_ms * rate / 1000);
    for (double s : starts_ms) {
        const auto first = static_cast<std::size_t>(s * rate / 1000);
        for (std::size_t i = 0; i < length && first + i < count; ++i) {
            samples[first + i] =
                static_cast<qint16>(12000 * std::sin(2 * std::numbers::pi * frequency_hz *
                                                     static_cast<double>(i) / rate));
        }
    }
    QByteArray out("RIFF");
    put32(out, static_cast<quint32>(36 + count * 2));
    out.append("WAVEfmt ");
    put32(out, 16);
    put16(out, 1);  // PCM
    put16(out, 1);  // mono
    put32(out, rate);
    put32(out, rate * 2);
    put16(out, 2);
    put16(out, 16);
    out.append("data");
    put32(out, static_cast<quint32>(count * 2));
    for (qint16 v : samples) put16(out, static_cast<quint16>(v));
    return out;
}

SilentServer::SilentServer() {
    path_ = dir_.filePath("native");
    // The connections stay open, owned by the server, and nothing is ever
    // written to them.
    QObject::connect(&server_, &QLocalServer::newConnection, [this] {
        while (server_.nextPendingConnection() != nullptr) {
        }
    });
    server_.listen(path_);
}

}  // namespace e2e
