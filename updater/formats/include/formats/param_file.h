#pragma once
// The updater's one file object: a path split into folder, name and extension, a text or
// binary file opened on it, file choice, the settings archive run over it and the editor
// started on it. Paths take "\" or "/" as separator.

#include <cstddef>
#include <cstdint>
#include <string>

#include "mfc/file.h"
#include "mfc/object.h"

namespace updater {

class CParamFile {
public:
    // The working folder is taken once, here, and never moves.
    explicit CParamFile(mfc::CObject* owner = nullptr);
    virtual ~CParamFile();
    CParamFile(const CParamFile&) = delete;
    CParamFile& operator=(const CParamFile&) = delete;

    void SetPath(const std::string& newPath);
    void SplitPath();
    // The working folder and name.
    void SetPathInCurrentDir(const std::string& fileName);
    void SetOwner(mfc::CObject* newOwner) { owner = newOwner; }
    mfc::CObject* GetOwner() const { return owner; }

    // A failure shows the file error's text (255 characters at most) when report is set.
    bool Open(bool binary, bool report);
    // Creates or truncates; a failure shows at most 200 characters.
    bool OpenWrite(bool binary, bool report);
    // Whether the file opens for reading; no message, and the file is closed again.
    bool Exists();
    void Close();
    bool IsOpen() const { return isOpen != 0; }

    std::uint64_t GetLength() const;
    std::size_t Read(void* buffer, std::size_t count);
    std::size_t ReadBlock(void* buffer, std::size_t count) { return Read(buffer, count); }
    bool ReadString(std::string& line);
    bool Write(const void* buffer, std::size_t count);
    bool WriteString(const std::string& line);
    // Hands what was written so far to the file system.
    bool Flush();
    bool Rewind();
    bool Skip(std::int64_t count);
    void Delete();

    // Appended to the name of a damaged settings file kept aside.
    static constexpr const char* kDamagedSuffix = ".damaged";

    // Loads the owner's state from the file at path. false when the file cannot be opened,
    // is empty ("Size of ... is 0") or is damaged: a damaged archive commits nothing,
    // is reported once ("The settings file is damaged.") and is renamed to path +
    // kDamagedSuffix (replacing an older copy), so the next store writes it anew.
    bool LoadArchive(mfc::CObject* newOwner = nullptr, const char* newPath = nullptr);
    // Stores the owner's state into a new temporary file renamed over path, so a failed write
    // leaves the old file whole; a read-only file is not replaced. false (reported when asked)
    // when nothing was written.
    bool SerializeFile(bool report);

    // File choice through the dialog service, under title when one is given; cancelled: false
    // and nothing changes.
    bool Browse(const std::string& filter, const std::string& initialFolder, bool save,
                const std::string& title = {});
    bool BrowseWithFileDialog(const std::string& filter, const std::string& initialFolder);
    // Starts the editor on the file, its path made absolute from the working folder.
    bool EditWithNotepad(std::int32_t width, std::int32_t height);
    // ".\x" (or "./x") becomes the working folder and x.
    std::string MakeAbsolute(const std::string& pathText) const;

    // The path the file system sees: a relative path lies below the working folder, a drive
    // path ("C:\\...") below the home folder.
    std::string ResolvedPath() const;
    const std::string& GetPath() const { return path; }
    const std::string& GetName() const { return name; }
    const std::string& GetFileFolder() const { return fileFolder; }
    const std::string& GetExtension() const { return extension; }
    const std::string& GetFolder() const { return folder; }
    const std::string& GetRelativePath() const { return relativePath; }
    void SetOpenDialog(bool open) { openDialog = open ? 1 : 0; }

private:
    void TakeChosen(const std::string& chosen);
    void KeepDamaged();
    void ReportError(const mfc::CFileException& error, std::size_t maxChars);

    std::string folder;
    std::string relativePath;
    std::int32_t openDialog = 1;
    mfc::CStdioFile file;
    std::string fileFolder;
    std::string extension = "*.*";
    std::string name = "default.def";
    std::string path = "default.def";
    std::uint8_t isOpen = 0;
    mfc::CObject* owner = nullptr;
};

}  // namespace updater
