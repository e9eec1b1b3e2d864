#pragma once
// A window's menu, reduced to what its owner changes: items by command id with check marks,
// each under a drop-down title ("&File") or, without one, on the menu bar itself.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace mfc {

class CMenu {
public:
    struct Item {
        std::uint32_t id = 0;
        std::string text;
        bool checked = false;
        std::string popup;  // the drop-down it sits in; empty: the menu bar
    };

    void AppendItem(std::uint32_t id, const std::string& text, const std::string& popup = {});
    // Returns the previous state (0 or 1), or -1 when there is no item with the id.
    int CheckMenuItem(std::uint32_t id, bool checked);
    // -1 when there is no such item.
    int GetCheck(std::uint32_t id) const;
    // Gives the item with id a new id and text in its place (as one command swapped for
    // another); false when there is no item with the id.
    bool ModifyMenu(std::uint32_t id, std::uint32_t newId, const std::string& text);
    const std::vector<Item>& Items() const { return items_; }
    // Told of every check mark change (the window showing the menu follows it).
    std::function<void(std::uint32_t id, bool checked)> onCheck;
    // Told of every item given a new id and text.
    std::function<void(std::uint32_t id, std::uint32_t newId, const std::string& text)> onModify;

private:
    std::vector<Item> items_;
};

}  // namespace mfc
