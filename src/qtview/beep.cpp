#include "qtview/beep.h"

#include <canberra.h>

#include <QApplication>

namespace qtview {

DesktopBeep::~DesktopBeep() {
    if (context_ != nullptr) ca_context_destroy(context_);
}

void DesktopBeep::prepare() {
    if (context_ != nullptr || unavailable_) return;
    if (ca_context_create(&context_) != CA_SUCCESS) {
        context_ = nullptr;
        unavailable_ = true;
        return;
    }
    ca_context_change_props(context_, CA_PROP_APPLICATION_NAME, "Bingo caller",
                            CA_PROP_APPLICATION_ID, "io.github.bingo_caller", nullptr);
    if (ca_context_open(context_) != CA_SUCCESS) {
        ca_context_destroy(context_);
        context_ = nullptr;
        unavailable_ = true;
    }
}

void DesktopBeep::beep() {
    prepare();
    if (context_ != nullptr) {
        if (ca_context_play(context_, 0, CA_PROP_EVENT_ID, "bell", CA_PROP_EVENT_DESCRIPTION,
                            "Roulette", nullptr) == CA_SUCCESS) {
            return;
        }
        // A sound that cannot be played now (no device, no sound server) will
        // not play at the next hop either; the X bell serves from here on,
        // without the sound system's complaints at every hop.
        ca_context_destroy(context_);
        context_ = nullptr;
        unavailable_ = true;
    }
    QApplication::beep();
}

}  // namespace qtview
