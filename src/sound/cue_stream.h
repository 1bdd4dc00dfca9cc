// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct pa_context;
struct pa_mainloop;
struct pa_stream;

namespace sound {

// Whose sound it is: the program as the desktop knows it (the name of its
// desktop entry), what the sound is for, and the X display and window the
// desktop may use to place or attribute it, which are empty off X.
struct SoundIdentity {
    std::string app_id;
    std::string description;
    std::string app_name;
    std::string display;
    std::string screen;
    std::string xid;
};

struct PulseLibrary;

// A playback stream of the program's own on the PulseAudio protocol (which
// PipeWire serves too), asking the server for the few milliseconds of
// latency a short cue needs. A sample played from the server's cache plays
// at the server's default latency, which on PipeWire starts each sound on
// its next 21.3 ms cycle; a stream of our own can ask for less, and while it
// runs the server's cycle shrinks to it. The stream is held corked between
// runs of sounds, so that it costs nothing then.
//
// Everything but wake() belongs to one thread, which runs the connection in
// wait(); no call waits for the server.
class CueStream {
  public:
    enum class State { connecting, ready, failed };
    enum class Play { played, disabled, no_sound, not_ready, failed };

    CueStream();
    ~CueStream();
    CueStream(const CueStream&) = delete;
    CueStream& operator=(const CueStream&) = delete;

    // Loads libpulse and libsndfile. False where either is missing: the
    // stream is then never available.
    bool load();

    // The sound each play gives: the file's samples, or none (a sound the
    // theme turns off, or that no theme has). False when the file cannot
    // be read.
    bool set_sound(const std::string& path, bool disabled);

    // Starts connecting to the server the environment names.
    void connect(const SoundIdentity& identity);
    // Drops the connection at once.
    void close();
    // Where the connection stands, the stream made once the server is ready.
    State advance();

    // The stream runs: the server's cycle is short from now on.
    void get_ready();
    // The stream stops: the server goes back to its own pace.
    void rest();
    // The sound, now. A played one is answered by the server a moment later
    // (answered() is then this number).
    Play play(std::uint64_t number);
    std::uint64_t answered() const { return answered_; }

    // One round of the connection: waits for the server, for wake() or for
    // the timeout (none: as long as it takes).
    void wait(std::optional<std::chrono::milliseconds> timeout);
    // From any thread: ends the current wait().
    void wake();

  private:
    void make_stream();
    void feed(std::size_t bytes);
    void drop_stream();

    PulseLibrary* pa_ = nullptr;  // loaded, never unloaded
    pa_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    pa_stream* stream_ = nullptr;
    bool server_asked_ = false;
    bool server_known_ = false;
    bool on_pipewire_ = false;
    bool corked_ = true;
    std::uint64_t pending_ = 0;
    std::uint64_t answered_ = 0;

    // The sound, 16-bit samples interleaved, and how far it has been handed
    // to the server. (16 bits keep a theme's short sound within one block of
    // the protocol, 32 KiB: pipewire-pulse, busy, was heard to play the first
    // block of a longer write a cycle before the rest, with a gap between.)
    using Sample = std::int16_t;
    std::vector<Sample> samples_;
    std::size_t cursor_ = 0;
    std::vector<Sample> silence_;
    std::string description_;  // what the sound is for
    std::string path_;         // the file it was read from
    int rate_ = 0;
    int channels_ = 0;
    bool disabled_ = false;
    int stream_rate_ = 0;  // what the stream was made for
    int stream_channels_ = 0;
};

}  // namespace sound
