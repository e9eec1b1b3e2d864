/*
 * Fills a file dialog request from plain fields and copies the answer back into them: a caller
 * sets the fields, shows the dialog, then reads FileName and FilterIndex.
 */
#include "ui/common_dialog.h"

namespace ui {

FileDialogRequest CommonDialog::Request(bool save) const
{
    FileDialogRequest request;
    request.save = save;
    request.title = DialogTitle;
    request.filter = Filter;
    request.filterIndex = FilterIndex;
    request.initialName = FileName;
    request.initialDir = InitDir;
    request.defaultExt = DefaultExt;
    request.overwritePrompt = (Flags & kCdlOverwritePrompt) != 0;
    request.createPrompt = (Flags & kCdlCreatePrompt) != 0;
    request.fileMustExist = (Flags & kCdlFileMustExist) != 0;
    request.noReadOnly = (Flags & kCdlNoReadOnlyReturn) != 0;
    return request;
}

void CommonDialog::Show(bool save)
{
    const auto result = Dialogs().ChooseFile(Request(save));
    if (!result) {
        // An empty FileName is how the caller learns of a cancelled dialog; FilterIndex keeps its
        // earlier value.
        FileName.clear();
        return;
    }
    FileName = result->path;
    FilterIndex = result->filterIndex;
}

}  // namespace ui
