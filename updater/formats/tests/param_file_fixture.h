#pragma once
// A test of files the updater reads and writes: a temporary folder with byte-exact put and get,
// and scripted dialogs that record every message box and file dialog.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "qpx_test/temp_folder.h"
#include "mfc/dialogs.h"

namespace formatstest {

using Bytes = std::vector<std::uint8_t>;

class ParamFileTest : public ::testing::Test {
protected:
    std::string PathOf(const std::string& name) const { return (dir_ / name).string(); }
    void Put(const std::string& name, const std::string& bytes) const
    {
        std::ofstream(dir_ / name, std::ios::binary) << bytes;
    }
    Bytes Get(const std::string& name) const
    {
        std::ifstream in(dir_ / name, std::ios::binary);
        return Bytes((std::istreambuf_iterator<char>(in)), {});
    }

    // The names in the folder, sorted: what a store left behind.
    std::vector<std::string> Names(const std::filesystem::path& folder) const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    qpx_test::TempFolder folder_{"param_file"};
    std::filesystem::path dir_{folder_.Path()};
    mfc::ScriptedDialogService dialogs_;
    mfc::ScopedDialogService scope_{dialogs_};
};

}  // namespace formatstest
