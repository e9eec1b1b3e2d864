#pragma once
// The terminal for text commands and command files. Not built yet: an empty window with its template.

#include "updater/child_stand_in.h"

namespace updater {

class CTerminalDlg : public CStandInChild {
public:
    static constexpr std::uint32_t IDD = 304;
    CTerminalDlg() : CStandInChild(IDD, "Terminal", true) {}
};

}  // namespace updater
