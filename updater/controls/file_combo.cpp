/*
 * Ties a history combo to a file object through one bound text. Browsing, opening, creating and
 * editing first point the file at that text, so a change made directly to the caller's string is
 * picked up.
 */
#include "controls/file_combo.h"

#include <new>
#include <stdexcept>
#include <vector>

namespace updater {

void FileCombo::SetFile(std::string* text, mfc::CObject* owner)
{
    combo.Attach(text);
    paramFile.SetOwner(owner);
    if (text != nullptr)
        paramFile.SetPath(*text);
}

void FileCombo::PointAtText()
{
    paramFile.SetPath(combo.BoundText());
}

bool FileCombo::BrowseFile(const std::string& filter, const std::string& initialFolder, bool save,
                           const std::string& title)
{
    PointAtText();
    if (!paramFile.Browse(filter, initialFolder, save, title))
        return false;
    // Adding the path also makes it the bound text, so the caller's string is already updated when
    // the callback shows the data.
    combo.AddToHistory(paramFile.GetPath());
    if (showData_)
        showData_();
    return true;
}

void FileCombo::OnSelectionChange()
{
    if (combo.TakeSelection())
        PointAtText();
}

bool FileCombo::OpenFileOfCombo(bool binary, bool report)
{
    PointAtText();
    return paramFile.Open(binary, report);
}

bool FileCombo::CreateFileOfCombo(bool binary, bool report)
{
    PointAtText();
    return paramFile.OpenWrite(binary, report);
}

bool FileCombo::EditFile(std::int32_t width, std::int32_t height)
{
    PointAtText();
    combo.AddToHistory();
    return paramFile.EditWithNotepad(width, height);
}

bool FileCombo::ShowBinaryView()
{
    if (!OpenFileOfCombo(true, true))
        return false;
    std::vector<std::uint8_t> bytes;
    // A length too large to allocate closes the file and returns false, leaving the earlier dump
    // in place.
    try {
        bytes.resize(static_cast<std::size_t>(paramFile.GetLength()));
    } catch (const std::bad_alloc&) {
        paramFile.Close();
        return false;
    } catch (const std::length_error&) {
        paramFile.Close();
        return false;
    }
    // Trims to the count really read: if 10 bytes were expected and 8 arrive, the dump has 8,
    // without two padding zeros.
    bytes.resize(paramFile.Read(bytes.data(), bytes.size()));
    paramFile.Close();
    binaryViewCreated = true;
    binaryView.caption = "Binary view";
    binaryView.ShowBytes(std::move(bytes));
    return true;
}

void FileCombo::Serialize(mfc::CArchive& ar)
{
    combo.Serialize(ar);
    binaryView.Serialize(ar);
}

}  // namespace updater
