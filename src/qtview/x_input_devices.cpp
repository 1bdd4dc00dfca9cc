// SPDX-License-Identifier: GPL-3.0-or-later
#include "qtview/x_input_devices.h"

#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>
#include <xcb/xinput.h>
#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QInputDevice>
#include <QList>
#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace qtview {

namespace {

bool known_to_toolkit(xcb_input_device_id_t id) {
    const QList<const QInputDevice*> devices = QInputDevice::devices();
    return std::any_of(devices.begin(), devices.end(),
                       [id](const QInputDevice* d) { return d->systemId() == id; });
}

class DeviceChangeGuard final : public QAbstractNativeEventFilter {
  public:
    DeviceChangeGuard(xcb_connection_t* c, std::uint8_t opcode) : c_(c), opcode_(opcode) {}

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != QByteArrayLiteral("xcb_generic_event_t")) return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7f) != XCB_GE_GENERIC) return false;
        const auto* generic = reinterpret_cast<const xcb_ge_generic_event_t*>(event);
        if (generic->extension != opcode_ || generic->event_type != XCB_INPUT_DEVICE_CHANGED)
            return false;
        const auto* changed = reinterpret_cast<const xcb_input_device_changed_event_t*>(event);
        if (changed->reason != XCB_INPUT_CHANGE_REASON_DEVICE_CHANGE) return false;
        return !toolkit_can_take(changed->sourceid);
    }

  private:
    // The toolkit sets the changed device up as a pointer under its master:
    // it can when the device is one and the master is one it knows. A device
    // the server no longer has it lets be.
    bool toolkit_can_take(xcb_input_device_id_t id) {
        xcb_input_xi_query_device_reply_t* reply =
            xcb_input_xi_query_device_reply(c_, xcb_input_xi_query_device(c_, id), nullptr);
        if (reply == nullptr) return true;
        bool can = true;
        if (xcb_input_xi_query_device_infos_length(reply) > 0) {
            const xcb_input_xi_device_info_t* info =
                xcb_input_xi_query_device_infos_iterator(reply).data;
            can = info->type == XCB_INPUT_DEVICE_TYPE_SLAVE_POINTER &&
                  known_to_toolkit(info->attachment);
        }
        std::free(reply);
        return can;
    }

    xcb_connection_t* c_;
    std::uint8_t opcode_;
};

}  // namespace

void guard_input_device_changes() {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 == nullptr || x11->connection() == nullptr) return;
    // The toolkit has asked the server for the extension already: its answer
    // is kept by the connection.
    const xcb_query_extension_reply_t* input =
        xcb_get_extension_data(x11->connection(), &xcb_input_id);
    if (input == nullptr || input->present == 0) return;
    // For the program's life.
    QCoreApplication::instance()->installNativeEventFilter(
        new DeviceChangeGuard(x11->connection(), input->major_opcode));
}

}  // namespace qtview
