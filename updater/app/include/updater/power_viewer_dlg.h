#pragma once
// The live power meter. Not built yet: an empty window with its template.

#include "updater/child_stand_in.h"

namespace updater {

class CPowerViewerDlg : public CStandInChild {
public:
    static constexpr std::uint32_t IDD = 104;
    CPowerViewerDlg() : CStandInChild(IDD, "Power Viewer", true) {}
};

}  // namespace updater
