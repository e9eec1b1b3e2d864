#pragma once
// Private-profile (INI file) access with the Windows rules the ported code relies on. Each call
// opens, reads or rewrites, and closes the file; the file is the only state.
//
// Reads share one parsed copy of a file for as long as the file keeps its device, inode, size,
// modification and change times (to the nanosecond): a start-up that reads hundreds of keys
// reads and parses the file once. Any write through these functions drops the copies; a file
// changed less than two seconds before it was read is read again at the next call, as a change
// that soon may not move its times.
//
// Reading: section and key names match regardless of letter case (Windows-1252 letters); blanks
// and tabs around names and values are trimmed and one pair of enclosing quotes (" or ') is
// removed from a value; a missing file, section or key gives the default (trailing blanks of the
// default removed); a key that is present but empty gives "". ";" starts a comment only as the
// first non-blank character of a line, so "[QPX-W83;101_MODE]" is an ordinary section.
// Duplicate sections read as one: the first occurrence of a key wins. A name that leads to no
// regular file (a FIFO, a device, a folder: see regular_file.h) is refused without waiting; it
// reads as a file that cannot be read (the defaults), and writes to it fail.
//
// Writing: an existing key is replaced in place (its spelling and the text up to the value are
// kept), a new key goes after the last key of its section, a new section at the end of the
// file, and a missing file is created. Every other byte of the file stays as it was, including
// CR LF line ends; new lines take the file's line end (CR LF for a new file). The file is
// replaced atomically (temporary file in the same folder, then rename).
//
// A ProfileBatch gathers many writes to one file into one replacement, as Windows keeps a
// written profile in memory and writes it back once. Inside it a write costs about the sections
// it names, not the whole file: a few records saved into a large file read and write it once.
//
// File names are Windows or POSIX paths and go through MapPath (path.h); a bare name is
// relative to the current folder.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "win/types.h"

namespace win {

// Copies the value into buffer (NUL-terminated, at most size - 1 characters) and returns the
// number of characters copied. A null section lists the section names, a null key the key names
// of the section, each NUL-terminated and the list ended by a second NUL (cut to fit: returns
// size - 2 then). GetLastError: ERROR_SUCCESS when found, ERROR_FILE_NOT_FOUND when the default
// was used, ERROR_MORE_DATA when cut.
DWORD GetPrivateProfileString(const char* section, const char* key, const char* defaultText,
                              char* buffer, DWORD size, const char* fileName);

// Convenience form without a size limit.
std::string GetPrivateProfileString(std::string_view section, std::string_view key,
                                    std::string_view defaultText, std::string_view fileName);

// The leading decimal integer of the value (blanks, optional sign, digits; saturated to the
// int range); a missing key gives defaultValue, a value without digits 0.
int GetPrivateProfileInt(const char* section, const char* key, int defaultValue,
                         const char* fileName);
int GetPrivateProfileInt(std::string_view section, std::string_view key, int defaultValue,
                         std::string_view fileName);

// Writes key=value. A null value deletes the key, a null key deletes the whole section (header
// and lines up to the next section). Returns FALSE with GetLastError set when the file cannot be
// read or written, or when a name or the value holds CR, LF or NUL, or the key holds "=" (they
// would corrupt other lines); the file is then unchanged.
BOOL WritePrivateProfileString(const char* section, const char* key, const char* value,
                               const char* fileName);
BOOL WritePrivateProfileString(std::string_view section, std::string_view key,
                               std::string_view value, std::string_view fileName);

// While a batch is open on a file, every write to it (from any caller in this process) changes
// a copy in memory and every read sees that copy; the copy is read from the file at its first
// use. Closing the batch replaces the file once, atomically, with exactly the bytes the same
// writes would have left one by one. A batch opened on a file that already has one joins it, and
// only the outermost close writes. Writes to the file by other programs meanwhile are lost, as
// they would be under Windows' own profile cache. Keep batches short: for one group of writes.
// How many times the profile functions have read a file from the disk in this process; for
// tests that check that reads share their copy.
std::uint64_t ProfileFileReads();

class ProfileBatch {
public:
    explicit ProfileBatch(std::string_view fileName);
    // Closes the batch if Close was not called; its result is then lost.
    ~ProfileBatch();
    ProfileBatch(const ProfileBatch&) = delete;
    ProfileBatch& operator=(const ProfileBatch&) = delete;

    // Ends the batch. FALSE with GetLastError set (as for a single write) when the file could
    // not be replaced; it then holds what it held before the batch and the batch's writes are
    // gone. TRUE otherwise, also for a joined batch and for a second call.
    BOOL Close();

private:
    std::string path_;  // as the profile functions map the name
    std::string key_;   // the same file spelled one way
    bool closed_ = false;
};

}  // namespace win
