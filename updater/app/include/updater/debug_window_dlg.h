#pragma once
// The low-level USB window; it never attaches the device. Not built yet: an empty window with its template.

#include "updater/child_stand_in.h"

namespace updater {

class CDebugWindowDlg : public CStandInChild {
public:
    static constexpr std::uint32_t IDD = 102;
    CDebugWindowDlg() : CStandInChild(IDD, "Debug Window", false) {}
};

}  // namespace updater
