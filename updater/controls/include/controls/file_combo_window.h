#pragma once
// The file combo box window: a history combo of file names over a FileCombo, with the binary
// view window of the chosen file.

#include <cstdint>
#include <string>

#include "controls/file_combo.h"
#include "controls/output_window.h"
#include "controls/user_combo.h"
#include "mfc/archive.h"
#include "mfc/wnd.h"

namespace updater {

class CFileCombo : public CUserCombo {
public:
    static constexpr std::uint32_t kBinaryViewTemplate = 201;

    CFileCombo();

    // Binds the combo to the caller's text; owner is the dialog that shows its data again
    // after a file was chosen, whose state the file's archive stores, and the parent of the
    // binary view.
    void SetFile(std::string* text, mfc::CDialog* owner);
    bool BrowseFile(const std::string& filter, const std::string& initialFolder, bool save,
                    const std::string& title = {});
    void OnSelectionChange();
    bool OpenFileOfCombo(bool binary, bool report) { return content.OpenFileOfCombo(binary, report); }
    bool CreateFileOfCombo(bool binary, bool report) { return content.CreateFileOfCombo(binary, report); }
    bool EditFile(std::int32_t width, std::int32_t height);
    // Reads the file and shows it in the binary view window, made on first use.
    bool ShowBinaryView();

    // The history, then the binary view's state.
    void Serialize(mfc::CArchive& ar) override { content.Serialize(ar); }

    CParamFile& ParamFile() { return content.paramFile; }
    FileCombo& Content() { return content; }
    COutputWindowDlg& BinaryWindow() { return binaryWindow; }

private:
    FileCombo content;
    COutputWindowDlg binaryWindow{&content.binaryView};
    mfc::CDialog* ownerWindow = nullptr;
};

}  // namespace updater
