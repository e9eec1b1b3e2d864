#pragma once
// The firmware update dialog. Not built yet: an empty window with its template.

#include "updater/child_stand_in.h"

namespace updater {

class CFirmwareUpdateDlg : public CStandInChild {
public:
    static constexpr std::uint32_t IDD = 103;
    CFirmwareUpdateDlg() : CStandInChild(IDD, "Firmware Update", true) {}
};

}  // namespace updater
