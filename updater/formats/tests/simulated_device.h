#pragma once
// What a test of the updater needs around one sensor device: the virtual clock, the headless
// loop, the simulated driver and scripted message boxes, each installed for the object's life.

#include "mfc/dialogs.h"
#include "platform/clock.h"
#include "ui/loop.h"
#include "usbio/sim.h"

namespace updater {

struct SimulatedDeviceWorld {
    platform::VirtualClock clock;
    platform::ScopedClock scopedClock{clock};
    ui::ScopedHeadlessLoop loop;
    usbio::SimBackend backend;
    usbio::ScopedBackend scopedBackend{backend};
    mfc::ScriptedDialogService dialogs;
    mfc::ScopedDialogService scopedDialogs{dialogs};
};

}  // namespace updater
