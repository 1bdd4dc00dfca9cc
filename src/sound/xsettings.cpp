// SPDX-License-Identifier: GPL-3.0-or-later
#include "sound/xsettings.h"

#include <xcb/xcb.h>

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

namespace sound {

namespace {

// Reads the XSETTINGS wire format: a header (byte order, serial, count) and
// then each setting as type, name, serial and value, every part padded to
// four bytes.
class Reader {
  public:
    // Keeps a view, not a copy: the bytes must outlive the reader and whatever text() returns. A
    // read that does not fit gives nothing and leaves the position where it was.
    explicit Reader(std::span<const std::uint8_t> data) : data_(data) {}

    // Must be set from the header's first byte before card16() or card32() is used; card8() does
    // not depend on it.
    bool big_endian = false;

    // Built byte by byte, so neither the host's byte order nor alignment matters: 00 00 00 05 is 5
    // when big_endian is set and 0x05000000 when it is not.
    std::optional<std::uint32_t> card32() {
        if (left() < 4) return std::nullopt;
        const std::uint8_t* p = data_.data() + at_;
        at_ += 4;
        if (big_endian) {
            return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 |
                   std::uint32_t{p[2]} << 8 | p[3];
        }
        return std::uint32_t{p[3]} << 24 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[1]} << 8 |
               p[0];
    }
    std::optional<std::uint16_t> card16() {
        if (left() < 2) return std::nullopt;
        const std::uint8_t* p = data_.data() + at_;
        at_ += 2;
        return static_cast<std::uint16_t>(big_endian ? p[0] << 8 | p[1] : p[1] << 8 | p[0]);
    }
    std::optional<std::uint8_t> card8() {
        if (left() < 1) return std::nullopt;
        return data_[at_++];
    }
    // n bytes of text and the padding after them.
    std::optional<std::string_view> text(std::size_t n) {
        // Rounds up to a multiple of four: 18 becomes 20, while 20 stays. A text whose padding is
        // cut off counts as cut short, though only the n bytes are returned.
        const std::size_t padded = (n + 3) & ~std::size_t{3};
        if (left() < padded) return std::nullopt;
        const std::string_view out(reinterpret_cast<const char*>(data_.data() + at_), n);
        at_ += padded;
        return out;
    }
    bool skip(std::size_t n) {
        if (left() < n) return false;
        at_ += n;
        return true;
    }

  private:
    // Cannot wrap below zero, since each read checks the remaining length before it moves at_.
    std::size_t left() const { return data_.size() - at_; }

    std::span<const std::uint8_t> data_;
    std::size_t at_ = 0;
};

enum SettingType : std::uint8_t { integer = 0, string = 1, colour = 2 };

// XCB hands out replies and errors as malloc'd memory that the caller must release with free().
struct Freer {
    void operator()(void* p) const { std::free(p); }
};
template <class T>
using Reply = std::unique_ptr<T, Freer>;

// The screen of the display the toolkit opened: "host:display.screen".
int screen_number() {
    const char* name = std::getenv("DISPLAY");
    if (name == nullptr) return 0;
    const char* colon = std::strrchr(name, ':');
    // Looked for after the last colon only, so dots in a host name do not count: ":0.1" gives 1,
    // "a.b:0" gives 0.
    const char* dot = colon != nullptr ? std::strchr(colon, '.') : nullptr;
    return dot != nullptr ? std::atoi(dot + 1) : 0;
}

// Creates the atom if the server lacks it, and waits for the reply. 0, which is no valid atom,
// stands for failure.
xcb_atom_t intern(xcb_connection_t* c, std::string_view name) {
    const Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(name.size()), name.data()), nullptr));
    return reply != nullptr ? reply->atom : 0;
}

}  // namespace

// Walks the settings in order and returns what it has gathered as soon as a read fails, so
// settings before the break keep their values and those after it their defaults.
SoundSettings parse_sound_settings(std::span<const std::uint8_t> data) {
    SoundSettings out;
    Reader r(data);
    const auto order = r.card8();
    if (!order || *order > 1 || !r.skip(3)) return out;
    r.big_endian = *order == 1;  // MSBFirst
    const auto serial = r.card32();
    const auto count = r.card32();
    if (!serial || !count) return out;
    // The count comes from the data, but a count larger than the bytes can hold ends at the first
    // read that fails.
    for (std::uint32_t i = 0; i < *count; ++i) {
        const auto type = r.card8();
        if (!type || !r.skip(1)) return out;
        const auto name_length = r.card16();
        if (!name_length) return out;
        const auto name = r.text(*name_length);
        // Read though not used, because the value starts right after it.
        if (!name || !r.card32()) return out;  // the serial of its last change
        switch (*type) {
            case integer: {
                const auto value = r.card32();
                if (!value) return out;
                // Names are compared within their type, so a setting of the right name but another
                // type is stepped over.
                if (*name == "Net/EnableEventSounds") out.event_sounds = *value != 0;
                break;
            }
            case string: {
                const auto length = r.card32();
                if (!length) return out;
                const auto value = r.text(*length);
                if (!value) return out;
                // Copied, because the view points into the property's bytes, which read() frees
                // after parsing.
                if (*name == "Net/SoundThemeName") out.theme = std::string(*value);
                break;
            }
            case colour:
                // Four 16-bit channels, stepped over so that the next setting is read from its
                // start.
                if (!r.skip(8)) return out;
                break;
            default:
                return out;  // an unknown type has an unknown size
        }
    }
    return out;
}

// The manager of the display's XSETTINGS, watched through the toolkit's own
// connection to the X server.
class XSettingsWatcher::Manager final : public QAbstractNativeEventFilter {
  public:
    explicit Manager(std::function<void(const SoundSettings&)> changed);
    ~Manager() override;
    Manager(const Manager&) = delete;
    Manager& operator=(const Manager&) = delete;

    const SoundSettings& current() const { return current_; }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr* result) override;

  private:
    void read();

    std::function<void(const SoundSettings&)> changed_;
    SoundSettings current_;
    // Borrowed from the toolkit, so not closed here. Null means that nothing is watched and no
    // event filter was installed.
    xcb_connection_t* connection_ = nullptr;
    std::uint32_t selection_ = 0;  // _XSETTINGS_Sn
    std::uint32_t property_ = 0;   // _XSETTINGS_SETTINGS
    std::uint32_t owner_ = 0;      // the manager's window, 0 while none
};

// The callback may run before this constructor returns, while manager_ is still empty, so it must
// use the settings passed to it and not call current().
XSettingsWatcher::XSettingsWatcher(std::function<void(const SoundSettings&)> changed)
    : manager_(std::make_unique<Manager>(std::move(changed))) {}

// Defined here because unique_ptr needs the complete Manager to delete it, and the header only
// declares it.
XSettingsWatcher::~XSettingsWatcher() = default;

const SoundSettings& XSettingsWatcher::current() const {
    return manager_->current();
}

XSettingsWatcher::Manager::Manager(std::function<void(const SoundSettings&)> changed)
    : changed_(std::move(changed)) {
    auto* x11 = qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>()
                                   : nullptr;
    if (x11 == nullptr || x11->connection() == nullptr) return;  // not on X
    connection_ = x11->connection();
    const std::string selection = "_XSETTINGS_S" + std::to_string(screen_number());
    selection_ = intern(connection_, selection);
    property_ = intern(connection_, "_XSETTINGS_SETTINGS");
    if (selection_ == 0 || property_ == 0) {
        // Without both atoms nothing can be read; clearing the pointer also keeps the destructor
        // from removing a filter that was never installed.
        connection_ = nullptr;
        return;
    }
    read();
    QCoreApplication::instance()->installNativeEventFilter(this);
}

XSettingsWatcher::Manager::~Manager() {
    // The application may be destroyed before the watcher, and then there is nothing to remove the
    // filter from.
    if (connection_ != nullptr && QCoreApplication::instance() != nullptr)
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

// Finds the current owner afresh each time, then starts from default settings, so a manager that
// has gone or a property that is missing brings the defaults back and reports them as a change.
// Each request waits for the server's answer.
void XSettingsWatcher::Manager::read() {
    SoundSettings settings;
    const Reply<xcb_get_selection_owner_reply_t> owner(xcb_get_selection_owner_reply(
        connection_, xcb_get_selection_owner(connection_, selection_), nullptr));
    owner_ = owner != nullptr ? owner->owner : 0;
    if (owner_ != 0) {
        // Hear of changes before reading, so that none falls in between; the
        // manager's window may be gone already, and that error is ours alone.
        const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        if (Reply<xcb_generic_error_t> error(
                xcb_request_check(connection_, xcb_change_window_attributes_checked(
                                                   connection_, owner_, XCB_CW_EVENT_MASK, &mask)));
            error != nullptr) {
            owner_ = 0;
        }
    }
    if (owner_ != 0) {
        // The property's type is the same atom as its name. The length is in units of four bytes,
        // so up to 262144 bytes are fetched.
        const Reply<xcb_get_property_reply_t> value(xcb_get_property_reply(
            connection_, xcb_get_property(connection_, 0, owner_, property_, property_, 0, 1 << 16),
            nullptr));
        // A missing property is answered with format 0, which leaves the defaults.
        if (value != nullptr && value->format == 8) {
            const auto* bytes =
                static_cast<const std::uint8_t*>(xcb_get_property_value(value.get()));
            settings = parse_sound_settings(
                {bytes, static_cast<std::size_t>(xcb_get_property_value_length(value.get()))});
        }
    }
    // The property holds the desktop's other settings too, so many changes to it leave these two
    // as they were; the callback is then not run.
    if (settings == current_) return;
    // Stored before the callback, so that current() agrees with what the callback is given.
    current_ = settings;
    if (changed_) changed_(current_);
}

bool XSettingsWatcher::Manager::nativeEventFilter(const QByteArray& type, void* message, qintptr*) {
    if (owner_ == 0 || type != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The top bit only marks an event sent by another client; masked off, the type compares equal
    // either way.
    switch (event->response_type & 0x7f) {
        case XCB_PROPERTY_NOTIFY: {
            const auto* e = reinterpret_cast<const xcb_property_notify_event_t*>(event);
            // The filter sees the events of the toolkit's windows as well, so both window and atom
            // must match.
            if (e->window == owner_ && e->atom == property_) read();
            break;
        }
        case XCB_DESTROY_NOTIFY: {
            // The manager has gone; another may have taken its place.
            const auto* e = reinterpret_cast<const xcb_destroy_notify_event_t*>(event);
            // Asks for the selection's owner again, which picks up a successor or falls back to
            // the defaults.
            if (e->window == owner_) read();
            break;
        }
        default:
            break;
    }
    // The event is only observed; false lets the toolkit handle it as usual.
    return false;
}

}  // namespace sound
