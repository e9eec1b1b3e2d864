#pragma once
// The S-parameter update dialog. Not built yet: an empty window with its template.

#include "updater/child_stand_in.h"

namespace updater {

class CUpdateSParamDlg : public CStandInChild {
public:
    static constexpr std::uint32_t IDD = 123;
    CUpdateSParamDlg() : CStandInChild(IDD, "Update S-Parameters", true) {}
};

}  // namespace updater
