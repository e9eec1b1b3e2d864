// Arbitrary bytes as TextRTF of a rich-text box: the parse never fails, the plain text is the
// runs' text with CR LF between paragraphs, and a caret set anywhere stays within the text.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "ui/loop.h"
#include "ui/richtext.h"
#include "ui/window.h"

namespace {

void Check(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "broken: %s\n", what);
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static ui::ScopedHeadlessLoop loop;
    const std::string rtf(reinterpret_cast<const char*>(data), size);

    ui::Window form("FuzzForm");
    ui::RichTextBox box(form, "Box");
    box.SetTextRTF(rtf);
    Check(box.TextRTF() == rtf, "TextRTF is kept as given");
    Check(!box.Paragraphs().empty(), "at least one paragraph");
    std::string joined;
    for (std::size_t i = 0; i < box.Paragraphs().size(); ++i) {
        if (i > 0)
            joined += "\r\n";
        for (const ui::RichRun& run : box.Paragraphs()[i].runs) {
            Check(!run.text.empty(), "no empty runs");
            joined += run.text;
            (void)box.TableColor(run.color);
            (void)box.TableColor(run.highlight);
        }
    }
    Check(joined == box.Text(), "Text is the runs joined by CR LF");
    Check(joined.size() <= size, "no text beyond the input");

    box.SetSelStart(static_cast<int>(size) + 5);
    Check(box.SelStart() == static_cast<int>(box.Text().size()), "caret clamped to the end");

    // Plain text survives the round trip through its own rich text.
    const std::string text = box.Text();
    box.SetText(text);
    std::string expected;
    for (char c : text)
        if (c != '\r')
            expected += c;
    std::string got;
    for (char c : box.Text())
        if (c != '\r')
            got += c;
    Check(got == expected, "plain text round trip");
    return 0;
}
