/*
 * Supplies the device-list function table. A replacement table takes precedence; otherwise the
 * library is loaded on demand and kept in a function-local static for later calls.
 */
#include "driver/device_list.h"

namespace sentavo {

namespace {

using platform::sensordriver::DeviceListFunctions;
using platform::sensordriver::DeviceListLibrary;

// Returns a reference to the pointer itself, so that UseDeviceListTable can assign through it.
const DeviceListFunctions*& ReplacementTable()
{
    static const DeviceListFunctions* table = nullptr;
    return table;
}

DeviceListLibrary& Library()
{
    static DeviceListLibrary library;
    return library;
}

}  // namespace

const DeviceListFunctions& QpxControl2()
{
    if (ReplacementTable())
        return *ReplacementTable();
    DeviceListLibrary& library = Library();
    // A failed load leaves IsLoaded false, so the next call tries again.
    if (!library.IsLoaded() && !library.Load())
        throw DeviceListUnavailable("device list library: " + library.Error());
    return library.Get();
}

bool DeviceListBound() { return ReplacementTable() != nullptr || Library().IsLoaded(); }

// Takes effect at the next QpxControl2 call; a reference fetched earlier still points to the
// former table.
void UseDeviceListTable(const DeviceListFunctions* table) { ReplacementTable() = table; }

}  // namespace sentavo
