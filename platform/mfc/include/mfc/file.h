#pragma once
// File objects: a binary file and a text file whose ReadString hands back lines without
// their line end. Bytes are never translated: text written is stored as given (the callers
// write CR LF where the file format wants it), and lines read end at "\n" or "\r\n".
// Paths may use "\" or "/" as separator.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace mfc {

// Why an operation on a file failed, with a text for the user.
class CFileException {
public:
    // invalidFile: the path names something other than a file, such as a FIFO or a device.
    enum Cause { none = 0, generic, fileNotFound, badPath, accessDenied, diskFull, endOfFile, invalidFile };

    Cause cause = none;
    int osError = 0;  // errno
    std::string fileName;

    void Set(Cause c, int error, const std::string& path);
    std::string GetErrorMessage() const;
    // The message cut to at most maxChars - 1 characters plus terminator; false when there is
    // no error to describe.
    bool GetErrorMessage(char* buffer, std::size_t maxChars) const;
};

class CFile {
public:
    enum OpenFlags : unsigned {
        modeRead = 0x0000,
        modeWrite = 0x0001,
        modeReadWrite = 0x0002,
        modeCreate = 0x1000,  // create, or truncate an existing file
        typeText = 0x4000,
        typeBinary = 0x8000,
    };
    enum SeekPosition { begin = 0, current = 1, end = 2 };

    CFile() = default;
    virtual ~CFile();
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;

    // Closes a file that is open first. Only regular files open: anything else (a FIFO, a
    // device, a folder) is refused at once, without waiting for it. On failure error (when
    // given) says why.
    bool Open(const std::string& path, unsigned flags, CFileException* error = nullptr);
    void Close();
    bool IsOpen() const { return file_ != nullptr; }
    const std::string& GetFilePath() const { return path_; }

    std::uint64_t GetLength() const;
    std::uint64_t GetPosition() const;
    // Returns the new position; a seek before the start or on a closed file fails (-1).
    std::int64_t Seek(std::int64_t offset, SeekPosition from);
    void SeekToBegin() { Seek(0, begin); }

    // Bytes read: fewer than count only at the end of the file or on an error.
    std::size_t Read(void* buffer, std::size_t count);
    bool Write(const void* buffer, std::size_t count, CFileException* error = nullptr);
    bool Flush();

    static bool Remove(const std::string& path, CFileException* error = nullptr);
    // Copies from to to; with failIfExists an existing target is left alone and false returned.
    static bool Copy(const std::string& from, const std::string& to, bool failIfExists,
                     CFileException* error = nullptr);

protected:
    std::FILE* file_ = nullptr;
    std::string path_;
};

class CStdioFile : public CFile {
public:
    // The next line without its "\n" or "\r\n"; false at the end of the file.
    bool ReadString(std::string& line);
    bool WriteString(const std::string& text, CFileException* error = nullptr);
};

// Path text with either separator, for the file system: mapped as a Windows path ("\" becomes
// "/", a drive root is the home folder), then looked up ignoring letter case where it does not
// exist as written.
std::string NativePath(const std::string& path);

// Splits at the last "\" or "/": folder keeps its separator, name is the rest, extension
// is the part of name after its last "." (empty without one).
struct SplitPathResult {
    std::string folder;
    std::string name;
    std::string extension;
};
SplitPathResult SplitPath(const std::string& path);

// The process's working folder, without a trailing separator ("/" for the root).
std::string GetCurrentDirectory();

// Equal when they differ at most in the letter case of A-Z.
bool EqualNoCase(const std::string& a, const std::string& b);

}  // namespace mfc
