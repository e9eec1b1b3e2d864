#pragma once
// The content of a file combo box: a history combo whose entries are file names, the file
// object pointed at the chosen name, and the binary view of that file. The combo box window
// holds one.

#include <cstdint>
#include <functional>
#include <string>

#include "controls/binary_view.h"
#include "controls/combo_history.h"
#include "formats/param_file.h"
#include "mfc/archive.h"
#include "mfc/object.h"

namespace updater {

class FileCombo {
public:
    // Binds the combo to the caller's text and gives the file its owner; a given text is
    // where the file points.
    void SetFile(std::string* text, mfc::CObject* owner);
    // The owner shows its data again after a file was chosen.
    void SetShowData(std::function<void()> showData) { showData_ = std::move(showData); }

    // Cancelled: false, and the text and the history stay as they were.
    bool BrowseFile(const std::string& filter, const std::string& initialFolder, bool save,
                    const std::string& title = {});
    void OnSelectionChange();
    bool OpenFileOfCombo(bool binary, bool report);
    bool CreateFileOfCombo(bool binary, bool report);
    bool EditFile(std::int32_t width, std::int32_t height);
    // Reads the whole file and shows it as a dump captioned "Binary view".
    bool ShowBinaryView();
    bool BinaryViewCreated() const { return binaryViewCreated; }

    // The history, then the binary view's state.
    void Serialize(mfc::CArchive& ar);

    ComboHistory combo;
    CParamFile paramFile;
    std::string pattern = "*.*";
    BinaryView binaryView;

private:
    void PointAtText();

    std::function<void()> showData_;
    bool binaryViewCreated = false;
};

}  // namespace updater
