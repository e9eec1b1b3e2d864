#pragma once
// The sensors a scan found, and the one chosen among them with its texts.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace fenwold {

// One sensor found by a scan. The texts are cut to 99 characters and always terminated.
struct SensorListEntry {
    static constexpr std::size_t kTextSize = 100;
    std::uint32_t deviceNumber = 0;
    char manufacturer[kTextSize] = {};
    char product[kTextSize] = {};
    char serialNumber[kTextSize] = {};
};
static_assert(sizeof(SensorListEntry) == 304);

class SensorList {
public:
    // Forgets the entries and the selected one; the chosen sensor's texts stay until the next choice.
    void Clear();
    void Add(std::unique_ptr<SensorListEntry> entry) { entries_.push_back(std::move(entry)); }
    std::size_t Size() const { return entries_.size(); }
    // The entry at a list position, nullptr past the end.
    const SensorListEntry* At(std::int32_t listIndex) const;
    // The entry of a device number, nullptr when none has it.
    const SensorListEntry* Find(std::int32_t deviceNumber) const;
    // Makes an entry the chosen one and takes its texts.
    void Choose(const SensorListEntry& entry);
    const SensorListEntry* Chosen() const { return chosen_; }

    const std::string& Manufacturer() const { return manufacturer_; }
    const std::string& Product() const { return product_; }
    const std::string& SerialNumber() const { return serialNumber_; }
    bool HasTexts() const { return !manufacturer_.empty() || !product_.empty() || !serialNumber_.empty(); }

private:
    std::vector<std::unique_ptr<SensorListEntry>> entries_;
    const SensorListEntry* chosen_ = nullptr;
    std::string manufacturer_;
    std::string product_;
    std::string serialNumber_;
};

}  // namespace fenwold
