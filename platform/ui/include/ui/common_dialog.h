#pragma once
// The file part of the classic common dialog control: a bag of properties (title, filter,
// flags, file name...) that stays set between uses, and ShowOpen / ShowSave, which ask the
// dialog service with them and leave the chosen path in FileName ("" after a cancel).

#include <cstdint>
#include <string>

#include "ui/dialogs.h"

namespace ui {

// Flag bits of the file dialogs, with their classic values.
inline constexpr std::int32_t kCdlOverwritePrompt = 0x2;
inline constexpr std::int32_t kCdlPathMustExist = 0x800;
inline constexpr std::int32_t kCdlFileMustExist = 0x1000;
inline constexpr std::int32_t kCdlCreatePrompt = 0x2000;
inline constexpr std::int32_t kCdlNoReadOnlyReturn = 0x8000;

class CommonDialog {
public:
    std::string DialogTitle;
    // Pairs of description and pattern separated by "|".
    std::string Filter;
    int FilterIndex = 1;
    std::int32_t Flags = 0;
    // Proposed before a show, the chosen full path after it; "" when the user cancelled.
    std::string FileName;
    std::string InitDir;
    std::string DefaultExt;

    void ShowOpen() { Show(false); }
    void ShowSave() { Show(true); }

    // The request a show hands to the dialog service.
    FileDialogRequest Request(bool save) const;

private:
    void Show(bool save);
};

}  // namespace ui
