/*
 * Turns one stored path into an open file, a loaded or stored settings object, or a file shown in
 * the editor. Every access to the disk goes through ResolvedPath, so a relative path keeps meaning
 * the same file even if the process changes its current directory later. Open, OpenWrite, Exists
 * and SerializeFile first close whatever the object had open, and isOpen records whether the file
 * member is in use. Loading reads through that member and commits at the end; storing builds all
 * bytes in memory and then replaces the target.
 */
#include "formats/param_file.h"

#include <cctype>
#include <cstdio>
#include <string_view>
#include <vector>

#include "formats/editor.h"
#include "mfc/archive.h"
#include "mfc/dialogs.h"
#include "mfc/format.h"
#include "win/file_replace.h"
#include "win/path.h"

namespace updater {

namespace {

bool EndsWithSeparator(const std::string& s)
{
    return !s.empty() && (s.back() == '/' || s.back() == '\\');
}

bool StartsWithDrive(const std::string& s)
{
    // The cast matters because isalpha is undefined for negative char values, which UTF-8 bytes
    // can be. Two characters are enough, so "C:" alone counts as a drive path.
    return s.size() >= 2 && std::isalpha(static_cast<unsigned char>(s[0])) && s[1] == ':';
}

bool IsAbsolute(const std::string& s)
{
    // Does not recognise "C:\x", so ResolvedPath has to test for a drive first.
    return !s.empty() && (s[0] == '/' || s[0] == '\\');
}

}  // namespace

CParamFile::CParamFile(mfc::CObject* owner) : owner(owner)
{
    folder = mfc::GetCurrentDirectory();
    // "/home/u" becomes "/home/u/", while the root "/" stays as it is. Every later joining or
    // cutting of folder relies on this separator.
    if (!EndsWithSeparator(folder))
        folder += '/';
}

CParamFile::~CParamFile()
{
    Close();
}

void CParamFile::SetPath(const std::string& newPath)
{
    path = newPath;
    SplitPath();
}

void CParamFile::SplitPath()
{
    const mfc::SplitPathResult parts = mfc::SplitPath(path);
    name = parts.name;
    fileFolder = parts.folder;
    extension = parts.extension;
}

void CParamFile::SetPathInCurrentDir(const std::string& fileName)
{
    // folder always ends with a separator.
    SetPath(folder + fileName);
}

void CParamFile::ReportError(const mfc::CFileException& error, std::size_t maxChars)
{
    // One byte more than maxChars for the closing zero: a limit of 255 gives 256 bytes. The vector
    // starts zeroed, so the text is terminated from the beginning.
    std::vector<char> text(maxChars + 1);
    error.GetErrorMessage(text.data(), text.size());
    mfc::MessageBox(text.data(), "Error", mfc::MB_OK | mfc::MB_ICONERROR);
}

std::string CParamFile::ResolvedPath() const
{
    // With folder "/home/u/", both "./a.prm" and "a.prm" end as "/home/u/a.prm": the first is
    // expanded here, the second by the last line.
    const std::string absolute = MakeAbsolute(path);
    // A drive path ("C:\...") lies below the home folder, not the working folder.
    if (StartsWithDrive(absolute))
        return win::MapPath(absolute);
    return IsAbsolute(absolute) ? absolute : folder + absolute;
}

bool CParamFile::Open(bool binary, bool report)
{
    // Closing first means a failed open leaves the object closed, not still on the earlier file.
    Close();
    mfc::CFileException error;
    const unsigned mode = mfc::CFile::modeRead | (binary ? mfc::CFile::typeBinary : mfc::CFile::typeText);
    if (!file.Open(ResolvedPath(), mode, &error)) {
        if (report)
            ReportError(error, 255);
        return false;
    }
    isOpen = 1;
    return true;
}

bool CParamFile::OpenWrite(bool binary, bool report)
{
    Close();
    mfc::CFileException error;
    // The old content is gone once this open succeeds, so a write that fails later leaves a short
    // file. SerializeFile avoids that by replacing the file whole.
    const unsigned mode = mfc::CFile::modeWrite | mfc::CFile::modeCreate |
                          (binary ? mfc::CFile::typeBinary : mfc::CFile::typeText);
    if (!file.Open(ResolvedPath(), mode, &error)) {
        if (report)
            ReportError(error, 200);
        return false;
    }
    isOpen = 1;
    return true;
}

bool CParamFile::Exists()
{
    // Asking ends any reading or writing in progress on this object; the caller must open the file
    // again afterwards.
    Close();
    const bool opened = file.Open(ResolvedPath(), mfc::CFile::modeRead);
    // Closes the member directly, since Close() does nothing while isOpen is 0.
    file.Close();
    isOpen = 0;
    return opened;
}

void CParamFile::Close()
{
    if (isOpen) {
        isOpen = 0;
        file.Close();
    }
}

std::uint64_t CParamFile::GetLength() const
{
    return file.GetLength();
}

std::size_t CParamFile::Read(void* buffer, std::size_t count)
{
    return file.Read(buffer, count);
}

bool CParamFile::ReadString(std::string& line)
{
    return file.ReadString(line);
}

bool CParamFile::Write(const void* buffer, std::size_t count)
{
    return file.Write(buffer, count);
}

// Unlike Write, this shows its own message box on failure, so a loop over many lines should stop
// at the first false.
bool CParamFile::WriteString(const std::string& line)
{
    mfc::CFileException error;
    if (!file.WriteString(line, &error)) {
        ReportError(error, 200);
        return false;
    }
    return true;
}

bool CParamFile::Flush()
{
    return file.Flush();
}

bool CParamFile::Rewind()
{
    file.SeekToBegin();
    return true;
}

bool CParamFile::Skip(std::int64_t count)
{
    file.Seek(count, mfc::CFile::current);
    return true;
}

void CParamFile::Delete()
{
    // An empty path would resolve to the working folder itself, so nothing is removed then.
    if (!path.empty())
        mfc::CFile::Remove(ResolvedPath());
}

bool CParamFile::LoadArchive(mfc::CObject* newOwner, const char* newPath)
{
    // A path or owner given here stays set afterwards, even when loading fails; null keeps the
    // current one.
    if (newPath != nullptr)
        SetPath(newPath);
    if (newOwner != nullptr)
        owner = newOwner;
    if (!Open(true, true))
        return false;
    // An empty file is left in place, not renamed as a damaged one is, and the owner's Serialize
    // never runs.
    if (GetLength() == 0) {
        Close();
        mfc::MessageBox("Size of " + path + " is 0.\r\nAll parameters will be set to default", "Error",
                        mfc::MB_OK | mfc::MB_ICONEXCLAMATION);
        return false;
    }
    bool sound = true;
    {
        // The inner block ends the archive's life before the file it reads from is closed.
        mfc::CArchive ar(&file, mfc::CArchive::load, 4096);
        // Has to be set before Serialize runs: what is read then stays pending until
        // CommitDeferred, and a false result there leaves the owner with the values it had.
        ar.SetDeferredCommit(true);
        if (owner != nullptr)
            owner->Serialize(ar);
        sound = ar.CommitDeferred();
        ar.Close();
    }
    Close();
    if (!sound) {
        mfc::MessageBox("The settings file is damaged.\nUsing default values.", "Loading settings",
                        mfc::MB_OK | mfc::MB_ICONINFORMATION);
        KeepDamaged();
        return false;
    }
    return true;
}

// Runs after LoadArchive has closed the file. The result of the rename is ignored: if it fails,
// the damaged file keeps its name and the next load reports it again, unless a store has replaced
// it.
void CParamFile::KeepDamaged()
{
    // The user may still want what is in it; the next store writes the file anew beside it.
    const std::string damaged = mfc::NativePath(ResolvedPath());
    (void)std::rename(damaged.c_str(), (damaged + kDamagedSuffix).c_str());
}

bool CParamFile::SerializeFile(bool report)
{
    Close();
    std::vector<std::uint8_t> bytes;
    bool written = true;
    {
        // Stores into memory, so a failure while serializing happens before the target is touched.
        // Close must come before bytes is used, as it flushes what the archive still buffers.
        mfc::CArchive ar(bytes);
        if (owner != nullptr)
            owner->Serialize(ar);
        written = ar.Close();
    }
    // Through the profile writer's replacement: a fresh temporary file of a random name beside
    // the target (never one planted in a shared folder), the old file's permissions, and a
    // read-only file left as it is.
    const std::string target = ResolvedPath();
    // Zero means success. A failed archive skips the replacement altogether and falls through to
    // the report.
    if (written && win::ReplaceFileAtomically(mfc::NativePath(target),
                                              std::string_view(reinterpret_cast<const char*>(bytes.data()),
                                                               bytes.size())) == 0)
        return true;
    if (report)
        mfc::MessageBox("Cannot write " + target + ".\r\nThe previous settings are kept.", "Error",
                        mfc::MB_OK | mfc::MB_ICONERROR);
    return false;
}

void CParamFile::TakeChosen(const std::string& chosen)
{
    // Must come first, because the comparison below uses the fileFolder split from the new path.
    // With folder "/home/u/", "/home/u/sets/a.prm" gives the relative path "./sets/a.prm";
    // "/home/user2/a.prm" does not match, thanks to the closing separator.
    SetPath(chosen);
    // Relative only below the working folder; anything else stays absolute.
    relativePath = path;
    if (fileFolder.size() >= folder.size() && fileFolder.compare(0, folder.size(), folder) == 0)
        relativePath = "./" + path.substr(folder.size());
}

bool CParamFile::Browse(const std::string& filter, const std::string& initialFolder, bool save,
                        const std::string& title)
{
    mfc::FileDialogRequest request;
    request.open = !save;
    request.title = title;
    request.filter = filter;
    request.fileName = path;
    request.initialFolder = initialFolder;
    request.flags = save ? (mfc::OFN_OVERWRITEPROMPT | mfc::OFN_CREATEPROMPT) : mfc::OFN_HIDEREADONLY;
    const std::optional<std::string> chosen = mfc::ChooseFile(request);
    if (!chosen || chosen->empty())
        return false;
    TakeChosen(*chosen);
    return true;
}

bool CParamFile::BrowseWithFileDialog(const std::string& filter, const std::string& initialFolder)
{
    // Refreshes extension from path; before any split it still holds "*.*", which would not fit
    // the filter built below.
    SplitPath();
    mfc::FileDialogRequest request;
    request.open = openDialog != 0;
    // For the extension "prm" this begins "prm Files (*.prm)|*.prm|", so files of the current kind
    // come first and the caller's filter last.
    request.filter = extension + " Files (*." + extension + ")|*." + extension + "|" +
                     "All Files (*.*)|*.*|" + filter + "|";
    request.defaultExtension = extension;
    request.fileName = path;
    request.initialFolder = initialFolder;
    request.flags = request.open ? mfc::OFN_HIDEREADONLY : (mfc::OFN_OVERWRITEPROMPT | mfc::OFN_CREATEPROMPT);
    const std::optional<std::string> chosen = mfc::ChooseFile(request);
    if (!chosen || chosen->empty())
        return false;
    TakeChosen(*chosen);
    return true;
}

std::string CParamFile::MakeAbsolute(const std::string& pathText) const
{
    // Only this prefix is expanded; "a.prm" and "../a.prm" come back unchanged. The length test
    // keeps the look at the second character in range.
    if (pathText.size() >= 2 && pathText[0] == '.' && (pathText[1] == '\\' || pathText[1] == '/'))
        return folder + pathText.substr(2);
    return pathText;
}

bool CParamFile::EditWithNotepad(std::int32_t width, std::int32_t height)
{
    SplitPath();
    EditorRequest request;
    // The editor has its own working folder, so no relative path may reach it.
    request.path = mfc::NativePath(ResolvedPath());
    // Zero selects 400, the request's own default; other values pass through unchecked.
    request.width = width != 0 ? width : 400;
    request.height = height != 0 ? height : 400;
    const std::int32_t error = LaunchEditor(request);
    if (error != 0) {
        mfc::MessageBox(mfc::FormatString("Process creation error (%ld)", error), "Error",
                        mfc::MB_OK | mfc::MB_ICONERROR);
        return false;
    }
    return true;
}

}  // namespace updater
