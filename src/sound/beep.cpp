// SPDX-License-Identifier: GPL-3.0-or-later
#include "sound/beep.h"

#include "sound/cue_stream.h"
#include "sound/sound_theme.h"

#include <canberra.h>
#include <dlfcn.h>

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <type_traits>
#include <utility>

namespace sound {

namespace {

using Clock = std::chrono::steady_clock;

// After an open that failed, the next waits this long: soon enough that the
// sound is back within a draw of the server's return, seldom enough that a
// machine without sound does not keep trying.
constexpr auto reopen_interval = std::chrono::seconds(3);

// A play the server has not taken this long after its hop will not be heard
// in time (a server that stopped answering): the X bell rings for the hop.
// A healthy server takes a play in a millisecond or two.
constexpr auto rescue_after = std::chrono::milliseconds(40);

// The stream of our own runs from the moment a run of sounds is announced
// (or a sound comes unannounced) until this long after the last sound: longer
// than the roulette's longest wait between two hops, so that it runs through
// a roulette, and short, since while it runs the server keeps a short cycle.
constexpr auto rest_after = std::chrono::seconds(1);

// The event sound the program plays, as the theme names it.
constexpr const char* event_id = "bell";

// libcanberra, loaded when the sound starts rather than with the program:
// it and the five libraries it needs would otherwise be loaded and relocated
// before the window can open.
struct Canberra {
    int (*create)(ca_context**) = nullptr;
    int (*destroy)(ca_context*) = nullptr;
    int (*change_props)(ca_context*, ...) = nullptr;
    int (*open)(ca_context*) = nullptr;
    int (*play)(ca_context*, std::uint32_t, ...) = nullptr;
    int (*cache)(ca_context*, ...) = nullptr;

    bool load() {
        // Never unloaded: a thread held in it by a hung server may outlive us.
        void* library = dlopen("libcanberra.so.0", RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) return false;
        const auto find = [library](auto& function, const char* name) {
            function =
                reinterpret_cast<std::remove_reference_t<decltype(function)>>(dlsym(library, name));
            return function != nullptr;
        };
        return find(create, "ca_context_create") && find(destroy, "ca_context_destroy") &&
               find(change_props, "ca_context_change_props") && find(open, "ca_context_open") &&
               find(play, "ca_context_play") && find(cache, "ca_context_cache");
    }
};

const char* enable_value(const SoundSettings& s) {
    return s.event_sounds ? "1" : "0";
}

}  // namespace

// The sound thread and what it shares with the window's thread. The window's
// thread only ever hands over a request and never waits for the sound system;
// every sound call is made here.
//
// The sound plays on a stream of the program's own through libpulse, which
// asks the server (PulseAudio, or PipeWire's) for a short latency; where
// libpulse is missing or no server takes the connection, through libcanberra,
// which without its PulseAudio backend plays through ALSA.
class SoundWorker {
  public:
    SoundWorker(SoundIdentity window, SoundSettings settings, QObject* bell)
        : window_(std::move(window)), settings_(std::move(settings)), bell_(bell) {}

    // From the window's thread: plays one sound now if the thread is free to
    // play it at once, and gives the play's number. 0 when the hop needs the
    // X bell instead.
    std::uint64_t offer_play() {
        const std::lock_guard lock(mutex_);
        if (unavailable_ || stopping_) return 0;
        // Still on the previous sound (the server has not taken it yet) or on
        // an open: this hop does not wait in line behind it, where a stalled
        // server would let a run of late sounds out together.
        if (busy_ || play_ || reopen_ || connecting_ || finished_play_ < offered_) return 0;
        if (!open_) {
            if (Clock::now() >= reopen_at_) {
                reopen_ = true;
                wake();
            }
            return 0;
        }
        play_ = true;
        wake();
        return ++offered_;
    }

    // From the window's thread: a run of sounds starts soon.
    void prepare() {
        const std::lock_guard lock(mutex_);
        if (unavailable_ || stopping_) return;
        prepare_ = true;
        // No connection: one due is made now, so that the first hop finds it.
        if (!open_ && !busy_ && !connecting_ && Clock::now() >= reopen_at_) reopen_ = true;
        wake();
    }

    // From the window's thread, a moment after the offer: true when that
    // play has still not been taken by the server, so that the X bell rings
    // for its hop; the play's own failure rings nothing more then.
    bool rescue(std::uint64_t play) {
        const std::lock_guard lock(mutex_);
        if (finished_play_ >= play) return false;
        rescued_ = play;
        return true;
    }

    void change_settings(const SoundSettings& settings) {
        const std::lock_guard lock(mutex_);
        settings_ = settings;
        settings_changed_ = true;
        wake();
    }

    bool stop(std::chrono::milliseconds grace) {
        std::unique_lock lock(mutex_);
        stopping_ = true;
        bell_ = nullptr;
        wake();
        return finished_cv_.wait_for(lock, grace, [this] { return finished_; });
    }

    void run() {
        const bool streams = cue_.load();
        if (!streams) {
            ca_tried_ = true;
            ca_loaded_ = ca_.load();
        }
        const bool loaded = streams || ca_loaded_;
        std::unique_lock lock(mutex_);
        if (!loaded) unavailable_ = true;
        if (streams) loop_ = &cue_;
        if (loaded && !stopping_) {
            const SoundSettings settings = settings_;
            settings_changed_ = false;
            lock.unlock();
            open(settings);
            lock.lock();
        }
        busy_ = false;
        const auto asked = [this] {
            return stopping_ || play_ || reopen_ || settings_changed_ || prepare_;
        };
        while (loaded) {
            if (mode_ == Mode::stream || probing_) {
                // The connection's own events come in between requests.
                std::optional<std::chrono::milliseconds> timeout;
                if (running_)
                    timeout = std::chrono::ceil<std::chrono::milliseconds>(
                        std::max(rest_at_ - Clock::now(), Clock::duration::zero()));
                if (!asked()) {
                    lock.unlock();
                    cue_.wait(timeout);
                    lock.lock();
                }
            } else {
                wake_.wait(lock, asked);
            }
            if (stopping_) break;
            // Busy with a request, which may wait inside the sound system (an
            // open, a change of theme, libcanberra's play). The connection's
            // own events (the server asking for more of the stream) never
            // wait, and a hop offered meanwhile is played as soon as they are
            // handled: marking those busy would give the hop the X bell in
            // place of its sound whenever the thread lost the processor
            // while handling one, which on a busy machine it now and then does.
            busy_ = asked();
            const SoundSettings settings = settings_;
            const bool apply = std::exchange(settings_changed_, false);
            const bool reopen = std::exchange(reopen_, false);
            const bool play = std::exchange(play_, false);
            const bool prepare = std::exchange(prepare_, false);
            const std::uint64_t number = offered_;
            lock.unlock();
            follow_stream(settings);
            if (apply) apply_settings(settings);
            if (reopen && mode_ == Mode::none) open(settings);
            if ((play || prepare) && mode_ == Mode::canberra) probe(settings);
            if (prepare && mode_ == Mode::stream) run_stream();
            if (play) {
                if (mode_ == Mode::stream)
                    play_stream(number, settings);
                else
                    play_canberra(number, settings);
            }
            // A stream made afresh meanwhile (for a new theme's sound) is
            // on its way before the thread waits again.
            follow_stream(settings);
            if (mode_ == Mode::stream && running_ && Clock::now() >= rest_at_) {
                cue_.rest();
                running_ = false;
            }
            lock.lock();
            open_ = mode_ == Mode::canberra || (mode_ == Mode::stream && !connecting_);
            busy_ = false;
        }
        loop_ = nullptr;
        lock.unlock();
        cue_.close();
        if (context_ != nullptr) ca_.destroy(context_);
        lock.lock();
        finished_ = true;
        finished_cv_.notify_all();
    }

  private:
    enum class Mode { none, stream, canberra };

    // Under the mutex: the sound thread looks at its requests.
    void wake() {
        wake_.notify_one();
        if (loop_ != nullptr) loop_->wake();
    }

    // Records the end of a play; a failed one rings the X bell for its hop,
    // unless the hop has had it already.
    void finish_play(std::uint64_t number, bool failed) {
        const std::lock_guard lock(mutex_);
        finished_play_ = std::max(finished_play_, number);
        // The X bell belongs to the window's thread.
        if (failed && rescued_ != number && bell_ != nullptr)
            QMetaObject::invokeMethod(bell_, &QApplication::beep, Qt::QueuedConnection);
    }

    // Connects to the sound system and makes the sound ready, so that a play
    // is only a request to the server. Sets the state the window's thread
    // reads.
    void open(const SoundSettings& settings) {
        const Clock::time_point started = Clock::now();
        {
            const std::lock_guard lock(mutex_);
            reopen_at_ = started + reopen_interval;
        }
        if (loop_ != nullptr) {
            // The connection is made while the thread waits for requests.
            load_sound(settings);
            cue_.connect(window_);
            mode_ = Mode::stream;
            const std::lock_guard lock(mutex_);
            connecting_ = true;
            return;
        }
        open_canberra(settings);
    }

    void load_sound(const SoundSettings& settings) {
        const ThemeSound sound = find_theme_sound(settings.theme, event_id);
        cue_.set_sound(sound.path, sound.disabled);
    }

    // While libcanberra plays (no server took the stream's connection), the
    // stream's connection is tried again, at most every few seconds: a
    // server that comes up later gets the stream.
    void probe(const SoundSettings& settings) {
        if (probing_ || loop_ == nullptr || Clock::now() < reopen_at()) return;
        {
            const std::lock_guard lock(mutex_);
            reopen_at_ = Clock::now() + reopen_interval;
        }
        load_sound(settings);
        cue_.connect(window_);
        probing_ = true;
    }

    // What the connection did meanwhile: made ready, answered a play, or
    // failed. A connection that never came up gives way to libcanberra; one
    // tried again while libcanberra plays takes over once it is ready.
    void follow_stream(const SoundSettings& settings) {
        if (probing_) {
            const CueStream::State state = cue_.advance();
            if (state == CueStream::State::connecting) return;
            probing_ = false;
            if (state == CueStream::State::failed) {
                cue_.close();
                return;
            }
            if (context_ != nullptr) ca_.destroy(context_);
            context_ = nullptr;
            mode_ = Mode::stream;
            return;
        }
        if (mode_ != Mode::stream) return;
        if (const std::uint64_t answered = cue_.answered(); answered != 0)
            finish_play(answered, false);
        const CueStream::State state = cue_.advance();
        bool was_connecting = false;
        {
            const std::lock_guard lock(mutex_);
            was_connecting = connecting_;
            connecting_ = state == CueStream::State::connecting;
        }
        // A stream that came up while a run of sounds is on runs at once.
        if (state == CueStream::State::ready && running_) cue_.get_ready();
        if (state != CueStream::State::failed) return;
        lose_stream();
        if (was_connecting) open_canberra(settings);
    }

    // The connection is gone: a play it had not answered failed.
    void lose_stream() {
        std::uint64_t unanswered = 0;
        {
            const std::lock_guard lock(mutex_);
            if (finished_play_ < offered_) unanswered = offered_;
            connecting_ = false;
        }
        if (unanswered != 0) finish_play(unanswered, true);
        cue_.close();
        mode_ = Mode::none;
        running_ = false;
    }

    void run_stream() {
        cue_.get_ready();
        running_ = true;
        rest_at_ = Clock::now() + rest_after;
    }

    void play_stream(std::uint64_t number, const SoundSettings& settings) {
        const CueStream::Play result =
            settings.event_sounds ? cue_.play(number) : CueStream::Play::disabled;
        running_ = true;
        rest_at_ = Clock::now() + rest_after;
        switch (result) {
            case CueStream::Play::played:
                return;  // finished when the server answers
            case CueStream::Play::disabled:
                finish_play(number, false);
                return;
            case CueStream::Play::no_sound:
            case CueStream::Play::not_ready:
                finish_play(number, true);
                return;
            case CueStream::Play::failed:
                break;
        }
        // The connection is gone or the server refuses: start afresh, at once
        // if the last open was a while ago (a server that restarted is
        // usually back by now).
        lose_stream();
        if (Clock::now() >= reopen_at()) open(settings);
    }

    void play_canberra(std::uint64_t number, const SoundSettings& settings) {
        const int result = context_ == nullptr
                               ? CA_ERROR_STATE
                               : ca_.play(context_, 0, CA_PROP_EVENT_ID, event_id,
                                          CA_PROP_EVENT_DESCRIPTION, window_.description.c_str(),
                                          CA_PROP_CANBERRA_CACHE_CONTROL, "permanent", nullptr);
        // Event sounds turned off meanwhile: silence is what was asked.
        const bool failed = result != CA_SUCCESS && result != CA_ERROR_DISABLED;
        finish_play(number, failed);
        if (failed) {
            if (context_ != nullptr) ca_.destroy(context_);
            context_ = nullptr;
            mode_ = Mode::none;
            if (Clock::now() >= reopen_at()) open(settings);
        }
    }

    Clock::time_point reopen_at() {
        const std::lock_guard lock(mutex_);
        return reopen_at_;
    }

    // libcanberra, loaded the first time it is needed.
    void open_canberra(const SoundSettings& settings) {
        if (!ca_tried_) {
            ca_tried_ = true;
            ca_loaded_ = ca_.load();
        }
        if (!ca_loaded_) return;
        const Clock::time_point started = Clock::now();
        ca_context* context = nullptr;
        bool ok = ca_.create(&context) == CA_SUCCESS;
        if (ok) {
            ca_.change_props(context, CA_PROP_APPLICATION_NAME, window_.app_name.c_str(),
                             CA_PROP_APPLICATION_ID, window_.app_id.c_str(),
                             CA_PROP_APPLICATION_ICON_NAME, window_.app_id.c_str(), nullptr);
            if (!window_.xid.empty()) {
                ca_.change_props(context, CA_PROP_WINDOW_X11_DISPLAY, window_.display.c_str(),
                                 CA_PROP_WINDOW_X11_SCREEN, window_.screen.c_str(),
                                 CA_PROP_WINDOW_X11_XID, window_.xid.c_str(), nullptr);
            }
            ca_.change_props(context, CA_PROP_CANBERRA_ENABLE, enable_value(settings), nullptr);
            if (!settings.theme.empty()) {
                ca_.change_props(context, CA_PROP_CANBERRA_XDG_THEME_NAME, settings.theme.c_str(),
                                 nullptr);
            }
            ok = ca_.open(context) == CA_SUCCESS;
        }
        if (ok) {
            cache(context);
        } else if (context != nullptr) {
            ca_.destroy(context);
            context = nullptr;
        }
        context_ = context;
        if (ok) mode_ = Mode::canberra;
        const std::lock_guard lock(mutex_);
        reopen_at_ = started + reopen_interval;
    }

    // Where the server keeps samples (PulseAudio does, ALSA does not), the
    // sound is played from there; where it cannot, each play reads the file.
    void cache(ca_context* context) const {
        ca_.cache(context, CA_PROP_EVENT_ID, event_id, CA_PROP_CANBERRA_CACHE_CONTROL, "permanent",
                  nullptr);
    }

    void apply_settings(const SoundSettings& settings) {
        if (mode_ == Mode::stream) {
            load_sound(settings);
            return;
        }
        if (context_ == nullptr) return;
        ca_.change_props(context_, CA_PROP_CANBERRA_ENABLE, enable_value(settings),
                         CA_PROP_CANBERRA_XDG_THEME_NAME,
                         settings.theme.empty() ? "freedesktop" : settings.theme.c_str(), nullptr);
        // The new theme's sound, ready for the next hop.
        if (settings.event_sounds) cache(context_);
    }

    const SoundIdentity window_;
    // The sound thread's alone:
    CueStream cue_;
    Canberra ca_;
    bool ca_tried_ = false;
    bool ca_loaded_ = false;
    ca_context* context_ = nullptr;  // libcanberra's
    Mode mode_ = Mode::none;
    bool probing_ = false;  // the stream's connection tried while libcanberra plays
    bool running_ = false;  // the stream runs, until rest_at_
    Clock::time_point rest_at_;

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable finished_cv_;
    CueStream* loop_ = nullptr;  // wakes the thread out of the connection's wait
    SoundSettings settings_;
    QObject* bell_;  // rings the X bell on the window's thread; null once stopping
    bool settings_changed_ = false;
    bool play_ = false;
    bool prepare_ = false;
    std::uint64_t offered_ = 0;        // plays handed over, numbered from 1
    std::uint64_t finished_play_ = 0;  // the latest play the server has answered
    std::uint64_t rescued_ = 0;        // the latest play whose hop got the X bell
    bool reopen_ = false;
    bool busy_ = true;  // inside the sound system (the first open included)
    bool open_ = false;
    bool connecting_ = false;   // the stream's connection is on its way
    bool unavailable_ = false;  // neither libpulse nor libcanberra on this machine
    Clock::time_point reopen_at_;
    bool stopping_ = false;
    bool finished_ = false;
};

DesktopBeep::DesktopBeep(std::string description) : description_(std::move(description)) {}

DesktopBeep::~DesktopBeep() {
    stop(std::chrono::milliseconds(250));
}

void DesktopBeep::start_after_first_frame(QWidget* window) {
    window_ = window;
    QWindow* handle = window != nullptr ? window->windowHandle() : nullptr;
    if (handle == nullptr) {
        start();
        return;
    }
    if (handle->isExposed()) {
        QMetaObject::invokeMethod(this, &DesktopBeep::start, Qt::QueuedConnection);
        return;
    }
    handle->installEventFilter(this);
}

bool DesktopBeep::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Expose) {
        auto* handle = static_cast<QWindow*>(watched);
        if (handle->isExposed()) {
            // The frame is painted while this event is handled: start after it.
            handle->removeEventFilter(this);
            QMetaObject::invokeMethod(this, &DesktopBeep::start, Qt::QueuedConnection);
        }
    }
    return false;
}

void DesktopBeep::start() {
    if (worker_ != nullptr || stopped_) return;
    settings_ = std::make_unique<XSettingsWatcher>([this](const SoundSettings& s) {
        if (worker_ != nullptr) worker_->change_settings(s);
    });
    SoundIdentity identity;
    identity.description = description_;
    identity.app_id = QGuiApplication::desktopFileName().toStdString();
    identity.app_name = QGuiApplication::applicationDisplayName().toStdString();
    if (window_ != nullptr && QGuiApplication::platformName() == QLatin1String("xcb")) {
        const char* display = std::getenv("DISPLAY");
        identity.display = display != nullptr ? display : "";
        const std::string::size_type dot = identity.display.rfind('.');
        const std::string::size_type colon = identity.display.rfind(':');
        identity.screen = dot != std::string::npos && colon != std::string::npos && dot > colon
                              ? identity.display.substr(dot + 1)
                              : "0";
        identity.xid = std::to_string(window_->winId());
    }
    auto worker = std::make_shared<SoundWorker>(std::move(identity), settings_->current(), this);
    try {
        // The thread holds its share of the state: if it is left behind in a
        // hung server at the end, what it touches stays valid.
        thread_ = std::thread([worker] { worker->run(); });
    } catch (const std::system_error&) {
        return;  // no thread to spare: the X bell serves
    }
    worker_ = std::move(worker);
}

void DesktopBeep::expect_run() {
    if (worker_ == nullptr) start();
    if (settings_ != nullptr && !settings_->current().event_sounds) return;
    if (worker_ != nullptr) worker_->prepare();
}

void DesktopBeep::beep() {
    if (worker_ == nullptr) start();
    if (settings_ != nullptr && !settings_->current().event_sounds) return;
    if (const std::uint64_t play = worker_ != nullptr ? worker_->offer_play() : 0; play != 0) {
        QTimer::singleShot(rescue_after, this, [this, play] {
            if (worker_ != nullptr && worker_->rescue(play)) QApplication::beep();
        });
        return;
    }
    QApplication::beep();
}

bool DesktopBeep::stop(std::chrono::milliseconds grace) {
    if (stopped_) return true;
    stopped_ = true;
    if (window_ != nullptr && window_->windowHandle() != nullptr)
        window_->windowHandle()->removeEventFilter(this);
    settings_.reset();
    if (worker_ == nullptr) return true;
    const bool finished = worker_->stop(grace);
    if (finished)
        thread_.join();
    else
        thread_.detach();
    return finished;
}

}  // namespace sound
