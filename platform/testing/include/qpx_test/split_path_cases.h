#pragma once
// Paths split into folder, name and extension on either separator: one table for the framework's
// SplitPath and for whatever hands its paths to it.

namespace qpx_test {

struct SplitPathCase {
    const char* path;
    const char* folder;
    const char* name;
    const char* extension;
};

inline constexpr SplitPathCase kSplitPathCases[] = {
    {"C:\\cmds\\sensor\\run.cmd", "C:\\cmds\\sensor\\", "run.cmd", "cmd"},
    {"/home/u/fw/image.v2.bin", "/home/u/fw/", "image.v2.bin", "bin"},
    {".\\mixed/dir\\README", ".\\mixed/dir\\", "README", ""},
    {"cmds/noext", "cmds/", "noext", ""},
    {"dir.d/file", "dir.d/", "file", ""},  // a dot in the folder is no extension
    {"plain.ini", "", "plain.ini", "ini"},
    {"Fenwold.ini", "", "Fenwold.ini", "ini"},
    {"folder\\", "folder\\", "", ""},
    {"", "", "", ""},
};

}  // namespace qpx_test
