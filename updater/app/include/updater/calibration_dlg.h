#pragma once
// The service dialog for the sensor's calibration data. Not built yet: an empty window with its template.

#include "updater/child_stand_in.h"

namespace updater {

class CCalibrationDlg : public CStandInChild {
public:
    static constexpr std::uint32_t IDD = 101;
    CCalibrationDlg() : CStandInChild(IDD, "Calibration", true) {}
};

}  // namespace updater
