#pragma once
// Keeps the check marks of a window's menu in step with flags of the menu's owner.

#include <cstdint>
#include <utility>
#include <vector>

#include "mfc/menu.h"

namespace updater {

class CUserMenu {
public:
    virtual ~CUserMenu() = default;

    // The window's menu; marks change only while one is attached.
    void AttachWindow(mfc::CMenu* windowMenu) { this->windowMenu = windowMenu; }
    void DetachWindow() { windowMenu = nullptr; }

    void AddCheckItem(std::uint32_t menuId, std::int32_t* flag);
    void AddRadioItem(std::uint16_t menuId);

    void CheckItem(std::uint32_t menuId, bool on);
    void UpdateChecks();
    void SelectRadio(std::uint32_t menuId);
    void SetAllFlags(std::int32_t value);

private:
    mfc::CMenu* windowMenu = nullptr;
    std::vector<std::pair<std::uint32_t, std::int32_t*>> checkItems;
    std::vector<std::uint16_t> radioItems;
};

}  // namespace updater
