// SPDX-License-Identifier: GPL-3.0-or-later
#include "sound/cue_stream.h"

#include <dlfcn.h>
#include <pulse/pulseaudio.h>
#include <sndfile.h>

#include <algorithm>
#include <cstring>
#include <type_traits>

namespace sound {

namespace {

// The latency asked for: the server keeps this much of the stream ahead of
// what is heard. A sound is written at the point the server plays from, in
// place of the silence queued there, so that it starts at once.
//
// PipeWire's PulseAudio server makes a quarter of this the latency of the
// stream's node, and while the stream runs the whole graph cycles at that,
// rounded down to a power of two samples; the sound written at the read
// point plays from the next cycle. A quarter of 22 ms is 5.5 ms: a cycle of
// 256 samples at 48 kHz, 5.3 ms. PipeWire 0.3 (Debian 12) never goes below
// 256 samples for such a stream; PipeWire 1.4 (Debian 13) goes down to 128,
// 2.7 ms, for one that asks for less, and a server on a busy machine misses
// cycles that short now and then, holing the sounds.
constexpr pa_usec_t pipewire_latency_us = 22'000;
// PulseAudio rewinds its sink to play what is written at its read point at
// once, so a longer buffer costs no latency there, and it spares the stream
// from running dry when this thread is late on a busy machine: with 5 ms,
// PulseAudio, finding it dry, skipped into the sounds written after.
constexpr pa_usec_t pulseaudio_latency_us = 20'000;

// The longest sound kept: a theme's event sound is far shorter.
constexpr sf_count_t longest_sound_frames = sf_count_t{48000} * 3;

template <class F>
bool find(void* library, F& function, const char* name) {
    function = reinterpret_cast<F>(dlsym(library, name));
    return function != nullptr;
}

}  // namespace

// libpulse and libsndfile, loaded on the sound thread rather than with the
// program, as libcanberra is.
// Kept one to a line by hand: the formatters of Debian 12 and 13 lay such a
// list of macro calls out differently.
// clang-format off
#define BINGO_PULSE_FUNCTIONS(X)  \
    X(mainloop_new)               \
    X(mainloop_free)              \
    X(mainloop_prepare)           \
    X(mainloop_poll)              \
    X(mainloop_dispatch)          \
    X(mainloop_wakeup)            \
    X(mainloop_get_api)           \
    X(proplist_new)               \
    X(proplist_sets)              \
    X(proplist_free)              \
    X(context_new_with_proplist)  \
    X(context_connect)            \
    X(context_disconnect)         \
    X(context_unref)              \
    X(context_get_state)          \
    X(context_get_server_info)    \
    X(stream_new_with_proplist)   \
    X(stream_connect_playback)    \
    X(stream_get_state)           \
    X(stream_write)               \
    X(stream_cork)                \
    X(stream_flush)               \
    X(stream_proplist_update)     \
    X(stream_disconnect)          \
    X(stream_unref)               \
    X(stream_update_timing_info)  \
    X(stream_set_write_callback)  \
    X(stream_writable_size)       \
    X(operation_unref)            \
    X(usec_to_bytes)              \
    X(channel_map_init_auto)
// clang-format on

struct PulseLibrary {
#define BINGO_DECLARE(f) decltype(&pa_##f) f = nullptr;  // NOLINT(bugprone-macro-parentheses)
    BINGO_PULSE_FUNCTIONS(BINGO_DECLARE)
#undef BINGO_DECLARE
    decltype(&::sf_open) open_file = nullptr;
    decltype(&::sf_readf_short) read_frames = nullptr;
    decltype(&::sf_close) close_file = nullptr;

    bool load() {
        // Never unloaded: the program ends with them loaded.
        void* pulse = dlopen("libpulse.so.0", RTLD_LAZY | RTLD_LOCAL);
        void* sndfile = dlopen("libsndfile.so.1", RTLD_LAZY | RTLD_LOCAL);
        if (pulse == nullptr || sndfile == nullptr) return false;
        bool ok = true;
#define BINGO_FIND(f) ok = ok && find(pulse, f, "pa_" #f);
        BINGO_PULSE_FUNCTIONS(BINGO_FIND)
#undef BINGO_FIND
        return ok && find(sndfile, open_file, "sf_open") &&
               find(sndfile, read_frames, "sf_readf_short") &&
               find(sndfile, close_file, "sf_close");
    }
};
#undef BINGO_PULSE_FUNCTIONS

CueStream::CueStream() = default;

CueStream::~CueStream() {
    close();
    if (loop_ != nullptr) pa_->mainloop_free(loop_);
    delete pa_;
}

bool CueStream::load() {
    if (pa_ != nullptr) return loop_ != nullptr;
    pa_ = new PulseLibrary;
    if (!pa_->load()) return false;
    loop_ = pa_->mainloop_new();
    return loop_ != nullptr;
}

bool CueStream::set_sound(const std::string& path, bool disabled) {
    disabled_ = disabled;
    samples_.clear();
    path_ = path;
    if (path.empty()) return disabled;
    SF_INFO info{};
    SNDFILE* file = pa_->open_file(path.c_str(), SFM_READ, &info);
    if (file == nullptr) return false;
    const bool usable = info.channels >= 1 && info.channels <= 2 && info.samplerate >= 8000 &&
                        info.samplerate <= 192000;
    if (usable) {
        const sf_count_t frames = std::min(info.frames, longest_sound_frames);
        samples_.resize(static_cast<std::size_t>(frames * info.channels));
        const sf_count_t got = pa_->read_frames(file, samples_.data(), frames);
        samples_.resize(static_cast<std::size_t>(std::max<sf_count_t>(got, 0) * info.channels));
        rate_ = info.samplerate;
        channels_ = info.channels;
    }
    pa_->close_file(file);
    cursor_ = samples_.size();  // nothing of it to play yet
    if (samples_.empty()) return false;
    // A stream made for another format is made afresh for this one.
    if (stream_ != nullptr && (rate_ != stream_rate_ || channels_ != stream_channels_))
        drop_stream();
    // The server knows which file the stream plays, as for any player.
    if (stream_ != nullptr && pa_->stream_get_state(stream_) == PA_STREAM_READY) {
        pa_proplist* props = pa_->proplist_new();
        pa_->proplist_sets(props, PA_PROP_MEDIA_FILENAME, path_.c_str());
        if (pa_operation* op =
                pa_->stream_proplist_update(stream_, PA_UPDATE_REPLACE, props, nullptr, nullptr);
            op != nullptr)
            pa_->operation_unref(op);
        pa_->proplist_free(props);
    }
    return true;
}

void CueStream::connect(const SoundIdentity& identity) {
    close();
    description_ = identity.description;
    pa_proplist* props = pa_->proplist_new();
    const auto set = [&](const char* key, const std::string& value) {
        if (!value.empty()) pa_->proplist_sets(props, key, value.c_str());
    };
    set(PA_PROP_APPLICATION_NAME, identity.app_name);
    set(PA_PROP_APPLICATION_ID, identity.app_id);
    set(PA_PROP_APPLICATION_ICON_NAME, identity.app_id);
    set(PA_PROP_WINDOW_X11_DISPLAY, identity.display);
    set(PA_PROP_WINDOW_X11_SCREEN, identity.screen);
    set(PA_PROP_WINDOW_X11_XID, identity.xid);
    context_ = pa_->context_new_with_proplist(
        pa_->mainloop_get_api(loop_),
        identity.app_name.empty() ? "sound" : identity.app_name.c_str(), props);
    pa_->proplist_free(props);
    if (context_ == nullptr) return;
    // The program never starts a sound server of its own.
    pa_->context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr);
}

void CueStream::drop_stream() {
    if (stream_ == nullptr) return;
    pa_->stream_disconnect(stream_);
    pa_->stream_unref(stream_);
    stream_ = nullptr;
    corked_ = true;
}

void CueStream::close() {
    drop_stream();
    if (context_ != nullptr) {
        pa_->context_disconnect(context_);
        pa_->context_unref(context_);
        context_ = nullptr;
    }
    pending_ = 0;
    server_asked_ = false;
    server_known_ = false;
}

void CueStream::make_stream() {
    pa_sample_spec spec{PA_SAMPLE_S16NE, static_cast<std::uint32_t>(rate_),
                        static_cast<std::uint8_t>(channels_)};
    pa_channel_map map{};
    pa_->channel_map_init_auto(&map, spec.channels, PA_CHANNEL_MAP_DEFAULT);
    pa_proplist* props = pa_->proplist_new();
    pa_->proplist_sets(props, PA_PROP_MEDIA_ROLE, "event");
    pa_->proplist_sets(props, PA_PROP_EVENT_ID, "bell");
    pa_->proplist_sets(props, PA_PROP_EVENT_DESCRIPTION, description_.c_str());
    pa_->proplist_sets(props, PA_PROP_MEDIA_FILENAME, path_.c_str());
    stream_ = pa_->stream_new_with_proplist(
        context_, description_.empty() ? "sound" : description_.c_str(), &spec, &map, props);
    pa_->proplist_free(props);
    if (stream_ == nullptr) return;
    stream_rate_ = rate_;
    stream_channels_ = channels_;
    const auto none = static_cast<std::uint32_t>(-1);
    pa_buffer_attr attr{none,
                        static_cast<std::uint32_t>(pa_->usec_to_bytes(
                            on_pipewire_ ? pipewire_latency_us : pulseaudio_latency_us, &spec)),
                        none, none, none};
    corked_ = true;
    pa_->stream_set_write_callback(
        stream_,
        [](pa_stream*, std::size_t bytes, void* self) {
            static_cast<CueStream*>(self)->feed(bytes);
        },
        this);
    pa_->stream_connect_playback(
        stream_, nullptr, &attr,
        static_cast<pa_stream_flags_t>(PA_STREAM_START_CORKED | PA_STREAM_ADJUST_LATENCY), nullptr,
        nullptr);
}

CueStream::State CueStream::advance() {
    if (context_ == nullptr) return State::failed;
    switch (pa_->context_get_state(context_)) {
        case PA_CONTEXT_READY:
            break;
        case PA_CONTEXT_FAILED:
        case PA_CONTEXT_TERMINATED:
            return State::failed;
        default:
            return State::connecting;
    }
    // Which server it is decides the buffer the stream asks for.
    if (!server_known_) {
        if (!server_asked_) {
            server_asked_ = true;
            pa_operation* op = pa_->context_get_server_info(
                context_,
                [](pa_context*, const pa_server_info* info, void* self) {
                    auto* cue = static_cast<CueStream*>(self);
                    cue->on_pipewire_ = info != nullptr && info->server_name != nullptr &&
                                        std::strstr(info->server_name, "PipeWire") != nullptr;
                    cue->server_known_ = true;
                },
                this);
            if (op == nullptr) return State::failed;
            pa_->operation_unref(op);
        }
        return State::connecting;
    }
    // Without a sound there is nothing to make a stream for: the connection
    // alone is ready (a play then says there is no sound).
    if (samples_.empty()) return State::ready;
    if (stream_ == nullptr) make_stream();
    if (stream_ == nullptr) return State::failed;
    switch (pa_->stream_get_state(stream_)) {
        case PA_STREAM_READY:
            return State::ready;
        case PA_STREAM_FAILED:
        case PA_STREAM_TERMINATED:
            return State::failed;
        default:
            return State::connecting;
    }
}

void CueStream::get_ready() {
    if (stream_ == nullptr || !corked_ || pa_->stream_get_state(stream_) != PA_STREAM_READY) return;
    if (pa_operation* op = pa_->stream_cork(stream_, 0, nullptr, nullptr); op != nullptr)
        pa_->operation_unref(op);
    corked_ = false;
}

void CueStream::rest() {
    if (stream_ == nullptr || corked_ || pa_->stream_get_state(stream_) != PA_STREAM_READY) return;
    if (pa_operation* op = pa_->stream_cork(stream_, 1, nullptr, nullptr); op != nullptr)
        pa_->operation_unref(op);
    // Nothing left over plays when the stream runs again: a sound the server
    // took too late to be heard in its time is dropped with the silence.
    if (pa_operation* op = pa_->stream_flush(stream_, nullptr, nullptr); op != nullptr)
        pa_->operation_unref(op);
    corked_ = true;
    cursor_ = samples_.size();
}

void CueStream::feed(std::size_t bytes) {
    // While the stream runs it never runs dry: what the server asks for is
    // the rest of the sound, then silence. A stream that ran dry would be
    // started again by the server in its own time.
    const std::size_t frame = sizeof(Sample) * static_cast<std::size_t>(stream_channels_);
    if (frame == 0) return;
    std::size_t left = bytes / frame * frame;
    while (left > 0) {
        const std::size_t sound_left =
            cursor_ < samples_.size() ? (samples_.size() - cursor_) * sizeof(Sample) : 0;
        std::size_t n = std::min(left, sound_left);
        const void* data = samples_.data() + cursor_;
        if (n == 0) {
            n = left;
            if (silence_.size() * sizeof(Sample) < n) silence_.resize(n / sizeof(Sample), 0);
            data = silence_.data();
        }
        if (pa_->stream_write(stream_, data, n, nullptr, 0, PA_SEEK_RELATIVE) < 0) return;
        if (sound_left > 0) cursor_ += n / sizeof(Sample);
        left -= n;
    }
}

CueStream::Play CueStream::play(std::uint64_t number) {
    if (disabled_) return Play::disabled;
    switch (advance()) {
        case State::ready:
            break;
        case State::connecting:
            return Play::not_ready;  // a stream made afresh for a new sound
        case State::failed:
            return Play::failed;
    }
    if (samples_.empty()) return Play::no_sound;
    // All of the sound at once, in place of the little silence the server
    // holds (and of whatever of the last sound is still to come): from here
    // the server needs nothing more of this thread to play it whole.
    get_ready();
    if (pa_->stream_write(stream_, samples_.data(), samples_.size() * sizeof(Sample), nullptr, 0,
                          PA_SEEK_RELATIVE_ON_READ) < 0)
        return Play::failed;
    cursor_ = samples_.size();
    // The server answers this after it has the request.
    pending_ = number;
    pa_operation* op = pa_->stream_update_timing_info(
        stream_,
        [](pa_stream*, int success, void* self) {
            auto* cue = static_cast<CueStream*>(self);
            if (success != 0) cue->answered_ = std::max(cue->answered_, cue->pending_);
        },
        this);
    if (op == nullptr) return Play::failed;
    pa_->operation_unref(op);
    return Play::played;
}

void CueStream::wait(std::optional<std::chrono::milliseconds> timeout) {
    if (loop_ == nullptr) return;
    const int us = timeout ? static_cast<int>(std::clamp<long long>(
                                 std::chrono::microseconds(*timeout).count(), 0, 60'000'000))
                           : -1;
    if (pa_->mainloop_prepare(loop_, us) < 0) return;
    if (pa_->mainloop_poll(loop_) < 0) return;
    pa_->mainloop_dispatch(loop_);
}

void CueStream::wake() {
    if (loop_ != nullptr) pa_->mainloop_wakeup(loop_);
}

}  // namespace sound
