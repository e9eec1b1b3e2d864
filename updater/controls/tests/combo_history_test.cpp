// The combo box history: newest first without duplicates, at most twenty, the list editor, and
// its archive bytes, including damaged ones.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls/combo_history.h"
#include "mfc/archive.h"
#include "mfc/dialogs.h"

using updater::ComboHistory;
using Bytes = std::vector<std::uint8_t>;
using Texts = std::vector<std::string>;

namespace {

// The archive's short string form, written out from the format rule.
void PutString(Bytes& out, const std::string& s)
{
    // One length byte serves only sizes below 255, since 0xFF announces a longer form. A failed
    // ASSERT_LT leaves this helper only, and the calling test runs on.
    ASSERT_LT(s.size(), 255u);
    out.push_back(static_cast<std::uint8_t>(s.size()));
    out.insert(out.end(), s.begin(), s.end());
}

void PutInt32(Bytes& out, std::int32_t v)
{
    // Shifting the unsigned value keeps negative counts well defined: -1 becomes four FF bytes,
    // and 20 becomes 14 00 00 00.
    const auto u = static_cast<std::uint32_t>(v);
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(u >> (8 * i)));
}

Bytes Store(ComboHistory& combo)
{
    Bytes out;
    mfc::CArchive ar(out);
    combo.Serialize(ar);
    return out;
}

}  // namespace

TEST(ComboHistory, NewestFirstWithoutDuplicates)
{
    std::string text;
    ComboHistory combo;
    combo.Attach(&text);
    for (const char* t : {"one", "two", "three"})
        combo.AddToHistory(std::string(t));
    EXPECT_EQ(combo.List(), (Texts{"three", "two", "one"}));
    EXPECT_EQ(text, "three");
    EXPECT_EQ(combo.CurrentText(), "three");
    EXPECT_EQ(combo.EntryCount(), 3);

    combo.AddToHistory(std::string("TWO"));  // another letter case: moved, not doubled
    EXPECT_EQ(combo.List(), (Texts{"TWO", "three", "one"}));
    EXPECT_EQ(combo.History()[0], "TWO");
    // Moving an entry up must not leave a copy behind, so the slot after the three entries reads
    // as empty.
    EXPECT_EQ(combo.History()[3], "");

    combo.AddToHistory(std::string("TWO"));  // already on top
    EXPECT_EQ(combo.List(), (Texts{"TWO", "three", "one"}));
    EXPECT_EQ(combo.EntryCount(), 3);

    combo.AddToHistory(std::string(""));  // empty texts are never entries
    EXPECT_EQ(combo.List(), (Texts{"TWO", "three", "one"}));
    // The bound text still takes the empty text, although the list refuses it.
    EXPECT_EQ(text, "");

    // Without an argument AddToHistory reads the bound variable, so assigning to it stands for
    // typing.
    text = "typed";
    combo.AddToHistory();  // the bound text as the user left it
    EXPECT_EQ(combo.List().front(), "typed");
}

TEST(ComboHistory, TwentyEntriesAtMost)
{
    std::string text;
    ComboHistory combo;
    combo.Attach(&text);
    // Runs 21 times, t0 to t20, one more than the history holds.
    for (int i = 0; i <= 20; ++i)
        combo.AddToHistory("t" + std::to_string(i));
    ASSERT_EQ(combo.List().size(), 20u);
    EXPECT_EQ(combo.List().front(), "t20");
    EXPECT_EQ(combo.List().back(), "t1");  // t0, the oldest, is gone
    EXPECT_EQ(combo.EntryCount(), 20);
    EXPECT_EQ(combo.History()[19], "t1");
}

TEST(ComboHistory, WithoutWindowOnlyTheTextChanges)
{
    std::string text = "start";
    ComboHistory combo;
    // BindText connects the text without giving the combo a list, unlike Attach. Adding then
    // reaches the text, but neither the list nor the count.
    combo.BindText(&text);
    EXPECT_EQ(combo.CurrentText(), "start");
    combo.AddToHistory(std::string("new"));
    EXPECT_EQ(text, "new");
    EXPECT_TRUE(combo.List().empty());
    EXPECT_EQ(combo.EntryCount(), 0);
}

TEST(ComboHistory, SelectionIntoTheBoundText)
{
    mfc::ScriptedDialogService dialogs;
    mfc::ScopedDialogService scope(dialogs);
    std::string text;
    ComboHistory combo;
    combo.Attach(&text);
    combo.AddToHistory(std::string("a.cmd"));
    combo.AddToHistory(std::string("b.cmd"));

    std::int32_t index = 7;
    // Adding entries selects none of them, so both calls fail here and each puts up its own
    // message, which makes two.
    EXPECT_FALSE(combo.GetSelectedIndex(index));
    EXPECT_FALSE(combo.TakeSelection());
    ASSERT_EQ(dialogs.messages.size(), 2u);
    EXPECT_EQ(dialogs.messages[0].text, "nothing selected !");

    // The list is b.cmd, a.cmd, so index 1 is the older entry.
    combo.SetCurSel(1);
    EXPECT_TRUE(combo.TakeSelection());
    EXPECT_EQ(text, "a.cmd");
    // The search compares whole texts but ignores letter case, and gives -1 when nothing matches.
    EXPECT_EQ(combo.FindStringExact("B.CMD"), 0);
    EXPECT_EQ(combo.FindStringExact("c.cmd"), -1);
}

TEST(ComboListEditor, OkReversesTheListAndBindsTheFirstLine)
{
    std::string text;
    ComboHistory combo;
    combo.Attach(&text);
    for (const char* t : {"C", "B", "A"})
        combo.AddToHistory(std::string(t));
    ASSERT_EQ(combo.List(), (Texts{"A", "B", "C"}));

    const std::string shown = combo.EditorText();
    EXPECT_EQ(shown, "A\r\nB\r\nC\r\n");
    // The first line ends up at the bottom of the list yet becomes the bound text, so applying the
    // unchanged text still reverses the order.
    combo.ApplyEditorText(shown);
    EXPECT_EQ(combo.List(), (Texts{"C", "B", "A"}));
    EXPECT_EQ(text, "A");
    EXPECT_EQ(combo.History()[0], "C");

    // Empty lines are skipped; long lines stay whole.
    const std::string longPath = "/data/" + std::string(300, 'p') + ".bin";
    combo.ApplyEditorText("x\r\n\r\n" + longPath + "\r\n");
    EXPECT_EQ(combo.List(), (Texts{longPath, "x"}));
    EXPECT_EQ(text, "x");

    // Emptied in the editor: the history is empty too, not refilled at the next start.
    combo.ApplyEditorText("");
    EXPECT_TRUE(combo.List().empty());
    EXPECT_EQ(combo.EntryCount(), 0);
    // FillList shows the stored history again, so an entry left there after the editor was emptied
    // would reappear here.
    combo.FillList();
    EXPECT_TRUE(combo.List().empty());
}

TEST(ComboArchive, GoldenBytesAndRoundTripOfTwentyEntries)
{
    std::string text;
    ComboHistory combo;
    combo.Attach(&text);
    for (int i = 0; i < 25; ++i)
        combo.AddToHistory("f" + std::to_string(i));

    // The layout is the current text, a 32-bit count, then the entries newest first. Of f0 to f24
    // the twenty newest remain, f24 down to f5.
    Bytes expected;
    PutString(expected, "f24");
    PutInt32(expected, 20);
    for (int i = 24; i >= 5; --i)
        PutString(expected, "f" + std::to_string(i));
    const Bytes stored = Store(combo);
    EXPECT_EQ(stored, expected);

    std::string other = "before";
    ComboHistory loaded;
    // Loading has to work before there is a list, with only the text bound.
    loaded.BindText(&other);
    mfc::CArchive in(stored.data(), stored.size());
    loaded.Serialize(in);
    EXPECT_TRUE(in.IsOk());
    EXPECT_EQ(in.Remaining(), 0u);
    EXPECT_EQ(other, "f24");
    EXPECT_EQ(loaded.EntryCount(), 20);
    EXPECT_EQ(loaded.History(), combo.History());
    // Attaching now fills the list from the loaded history. The null text must not lose the
    // current text either, or the bytes stored next would differ.
    loaded.Attach(nullptr);
    EXPECT_EQ(loaded.List(), combo.List());
    EXPECT_EQ(Store(loaded), stored);

    // With no text bound and nothing added, a history stores this fixed text and a count of zero.
    ComboHistory fresh;
    Bytes empty;
    PutString(empty, "default entry");
    PutInt32(empty, 0);
    EXPECT_EQ(Store(fresh), empty);
}

TEST(ComboArchive, MoreThanTwentyStoredKeepsTheArchiveAligned)
{
    Bytes bytes;
    PutString(bytes, "e0");
    // The two entries past the limit must still be read and dropped. If loading stopped after
    // twenty, the next value would be taken from the bytes of e20.
    PutInt32(bytes, 22);
    for (int i = 0; i < 22; ++i)
        PutString(bytes, "e" + std::to_string(i));
    PutInt32(bytes, 0x5A5A1234);  // whatever the next owner stored

    ComboHistory combo;
    mfc::CArchive in(bytes.data(), bytes.size());
    combo.Serialize(in);
    std::int32_t next = 0;
    in >> next;
    EXPECT_TRUE(in.IsOk());
    EXPECT_EQ(next, 0x5A5A1234);
    EXPECT_EQ(combo.EntryCount(), 20);
    EXPECT_EQ(combo.History()[19], "e19");
}

TEST(ComboArchive, DamagedHistoryChangesNothing)
{
    // Writes the claimed count and the real number of entries separately, so that the two can
    // disagree.
    auto withCount = [](std::int32_t count, int entries) {
        Bytes b;
        PutString(b, "cur");
        PutInt32(b, count);
        for (int i = 0; i < entries; ++i)
            PutString(b, "d" + std::to_string(i));
        return b;
    };
    struct Case {
        const char* what;
        Bytes bytes;
    };
    Bytes cutString = withCount(3, 3);
    // The last entry, d2, still announces two characters but has only one left.
    cutString.pop_back();
    const Case cases[] = {
        {"negative count", withCount(-1, 0)},
        {"fewer entries than counted", withCount(3, 2)},
        {"last entry cut", cutString},
        {"huge count", withCount(0x7FFFFFFF, 1)},
        {"count cut", Bytes{3, 'c', 'u', 'r', 1, 0}},
    };
    for (const Case& c : cases) {
        std::string text = "mine";
        ComboHistory combo;
        combo.Attach(&text);
        // Gives each case a known state of one entry and a bound text, so any partial load shows
        // up.
        combo.AddToHistory(std::string("keep"));
        mfc::CArchive in(c.bytes.data(), c.bytes.size());
        combo.Serialize(in);
        EXPECT_FALSE(in.IsOk()) << c.what;
        // The text "cur" reads whole in all five cases, yet it must not be taken once a later part
        // fails.
        EXPECT_EQ(text, "keep") << c.what;
        EXPECT_EQ(combo.CurrentText(), "keep") << c.what;
        EXPECT_EQ(combo.EntryCount(), 1) << c.what;
        EXPECT_EQ(combo.History()[0], "keep") << c.what;
    }
}
