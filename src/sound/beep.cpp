// SPDX-License-Identifier: GPL-3.0-or-later
#include "sound/beep.h"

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

// Whose sound it is: the program as the desktop knows it (the name of its
// desktop entry), and the X display and window the desktop may use to place
// or attribute it, which are empty off X.
struct WindowIdentity {
    std::string app_id;
    std::string app_name;
    std::string display;
    std::string screen;
    std::string xid;
};

const char* enable_value(const SoundSettings& s) {
    return s.event_sounds ? "1" : "0";
}

}  // namespace

// The sound thread and what it shares with the window's thread. The window's
// thread only ever hands over a request and never waits for the sound system;
// every libcanberra call is made here.
class SoundWorker {
  public:
    SoundWorker(WindowIdentity window, std::string description, SoundSettings settings,
                QObject* bell)
        : window_(std::move(window)),
          description_(std::move(description)),
          settings_(std::move(settings)),
          bell_(bell) {}

    // From the window's thread: plays one sound now if the thread is free to
    // play it at once, and gives the play's number. 0 when the hop needs the
    // X bell instead.
    std::uint64_t offer_play() {
        const std::lock_guard lock(mutex_);
        if (unavailable_ || stopping_) return 0;
        // Still on the previous sound or on an open: this hop does not wait
        // in line behind it, where a stalled server would let a run of late
        // sounds out together.
        if (busy_ || play_ || reopen_) return 0;
        if (!open_) {
            if (Clock::now() >= reopen_at_) {
                reopen_ = true;
                wake_.notify_one();
            }
            return 0;
        }
        play_ = true;
        wake_.notify_one();
        return ++offered_;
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
        wake_.notify_one();
    }

    bool stop(std::chrono::milliseconds grace) {
        std::unique_lock lock(mutex_);
        stopping_ = true;
        bell_ = nullptr;
        wake_.notify_one();
        return finished_cv_.wait_for(lock, grace, [this] { return finished_; });
    }

    void run() {
        Canberra ca;
        const bool loaded = ca.load();
        std::unique_lock lock(mutex_);
        if (!loaded) unavailable_ = true;
        if (loaded && !stopping_) {
            const SoundSettings settings = settings_;
            settings_changed_ = false;
            lock.unlock();
            open(ca, settings);
            lock.lock();
        }
        busy_ = false;
        while (loaded) {
            wake_.wait(lock, [this] { return stopping_ || play_ || reopen_ || settings_changed_; });
            if (stopping_) break;
            busy_ = true;
            const SoundSettings settings = settings_;
            const bool apply = std::exchange(settings_changed_, false);
            const bool reopen = std::exchange(reopen_, false);
            const bool play = std::exchange(play_, false);
            const std::uint64_t number = offered_;
            lock.unlock();
            if (apply && context_ != nullptr) apply_settings(ca, settings);
            if (reopen && context_ == nullptr) open(ca, settings);
            bool failed = false;
            if (play) {
                const int result =
                    context_ == nullptr
                        ? CA_ERROR_STATE
                        : ca.play(context_, 0, CA_PROP_EVENT_ID, "bell", CA_PROP_EVENT_DESCRIPTION,
                                  description_.c_str(), CA_PROP_CANBERRA_CACHE_CONTROL, "permanent",
                                  nullptr);
                // Event sounds turned off meanwhile: silence is what was asked.
                failed = result != CA_SUCCESS && result != CA_ERROR_DISABLED;
                finish_play(number, failed);
            }
            if (failed && context_ != nullptr) {
                // The connection is gone or the server refuses: start afresh,
                // at once if the last open was a while ago (a server that
                // restarted is usually back by now).
                ca.destroy(context_);
                context_ = nullptr;
                if (Clock::now() >= reopen_at_) open(ca, settings);
            }
            lock.lock();
            open_ = context_ != nullptr;
            busy_ = false;
        }
        lock.unlock();
        if (context_ != nullptr) ca.destroy(context_);
        lock.lock();
        finished_ = true;
        finished_cv_.notify_all();
    }

  private:
    // Records the end of a play; a failed one rings the X bell for its hop,
    // unless the hop has had it already.
    void finish_play(std::uint64_t number, bool failed) {
        const std::lock_guard lock(mutex_);
        finished_play_ = number;
        // The X bell belongs to the window's thread.
        if (failed && rescued_ != number && bell_ != nullptr)
            QMetaObject::invokeMethod(
                bell_, [] { QApplication::beep(); }, Qt::QueuedConnection);
    }

    // Connects to the sound system and uploads the sound, so that a play is
    // only a request to the server. Sets the state the window's thread reads.
    void open(const Canberra& ca, const SoundSettings& settings) {
        const Clock::time_point started = Clock::now();
        ca_context* context = nullptr;
        bool ok = ca.create(&context) == CA_SUCCESS;
        if (ok) {
            ca.change_props(context, CA_PROP_APPLICATION_NAME, window_.app_name.c_str(),
                            CA_PROP_APPLICATION_ID, window_.app_id.c_str(),
                            CA_PROP_APPLICATION_ICON_NAME, window_.app_id.c_str(), nullptr);
            if (!window_.xid.empty()) {
                ca.change_props(context, CA_PROP_WINDOW_X11_DISPLAY, window_.display.c_str(),
                                CA_PROP_WINDOW_X11_SCREEN, window_.screen.c_str(),
                                CA_PROP_WINDOW_X11_XID, window_.xid.c_str(), nullptr);
            }
            ca.change_props(context, CA_PROP_CANBERRA_ENABLE, enable_value(settings), nullptr);
            if (!settings.theme.empty()) {
                ca.change_props(context, CA_PROP_CANBERRA_XDG_THEME_NAME, settings.theme.c_str(),
                                nullptr);
            }
            ok = ca.open(context) == CA_SUCCESS;
        }
        if (ok) {
            cache(ca, context);
        } else if (context != nullptr) {
            ca.destroy(context);
            context = nullptr;
        }
        context_ = context;
        const std::lock_guard lock(mutex_);
        open_ = ok;
        reopen_at_ = started + reopen_interval;
    }

    // Where the server keeps samples (PulseAudio does, ALSA does not), the
    // sound is played from there; where it cannot, each play reads the file.
    void cache(const Canberra& ca, ca_context* context) {
        ca.cache(context, CA_PROP_EVENT_ID, "bell", CA_PROP_CANBERRA_CACHE_CONTROL, "permanent",
                 nullptr);
    }

    void apply_settings(const Canberra& ca, const SoundSettings& settings) {
        ca.change_props(context_, CA_PROP_CANBERRA_ENABLE, enable_value(settings),
                        CA_PROP_CANBERRA_XDG_THEME_NAME,
                        settings.theme.empty() ? "freedesktop" : settings.theme.c_str(), nullptr);
        // The new theme's sound, ready for the next hop.
        if (settings.event_sounds) cache(ca, context_);
    }

    const WindowIdentity window_;
    const std::string description_;
    ca_context* context_ = nullptr;  // the sound thread's alone

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable finished_cv_;
    SoundSettings settings_;
    QObject* bell_;  // rings the X bell on the window's thread; null once stopping
    bool settings_changed_ = false;
    bool play_ = false;
    std::uint64_t offered_ = 0;        // plays handed over, numbered from 1
    std::uint64_t finished_play_ = 0;  // the latest play the server has answered
    std::uint64_t rescued_ = 0;        // the latest play whose hop got the X bell
    bool reopen_ = false;
    bool busy_ = true;  // inside the sound system (the first open included)
    bool open_ = false;
    bool unavailable_ = false;  // no libcanberra on this machine
    Clock::time_point reopen_at_{};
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
    WindowIdentity identity;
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
    auto worker = std::make_shared<SoundWorker>(std::move(identity), description_,
                                                settings_->current(), this);
    try {
        // The thread holds its share of the state: if it is left behind in a
        // hung server at the end, what it touches stays valid.
        thread_ = std::thread([worker] { worker->run(); });
    } catch (const std::system_error&) {
        return;  // no thread to spare: the X bell serves
    }
    worker_ = std::move(worker);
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
