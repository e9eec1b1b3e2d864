#pragma once
// A window's menu, reduced to what its owner changes: items by command id with check marks.

#include <cstdint>
#include <string>
#include <vector>

namespace mfc {

class CMenu {
public:
    struct Item {
        std::uint32_t id = 0;
        std::string text;
        bool checked = false;
    };

    void AppendItem(std::uint32_t id, const std::string& text);
    // Returns the previous state (0 or 1), or -1 when there is no item with the id.
    int CheckMenuItem(std::uint32_t id, bool checked);
    // -1 when there is no such item.
    int GetCheck(std::uint32_t id) const;
    const std::vector<Item>& Items() const { return items_; }

private:
    std::vector<Item> items_;
};

}  // namespace mfc
