/*
 * Sets the check marks of a window's menu from flags owned elsewhere and from a radio group;
 * without an attached menu nothing is marked.
 */
#include "controls/user_menu.h"

namespace updater {

void CUserMenu::AddCheckItem(std::uint32_t menuId, std::int32_t* flag)
{
    // The pointer is kept, so the flag must outlive this object.
    if (flag != nullptr)
        checkItems.emplace_back(menuId, flag);
}

void CUserMenu::AddRadioItem(std::uint16_t menuId)
{
    radioItems.push_back(menuId);
}

void CUserMenu::CheckItem(std::uint32_t menuId, bool on)
{
    if (windowMenu != nullptr)
        windowMenu->CheckMenuItem(menuId, on);
}

void CUserMenu::UpdateChecks()
{
    for (const auto& [id, flag] : checkItems)
        CheckItem(id, *flag != 0);
}

void CUserMenu::SelectRadio(std::uint32_t menuId)
{
    // Clears the whole group first, leaving one item checked.
    for (const std::uint16_t id : radioItems)
        CheckItem(id, false);
    CheckItem(menuId, true);
}

void CUserMenu::SetAllFlags(std::int32_t value)
{
    for (const auto& item : checkItems)
        *item.second = value;
}

}  // namespace updater
