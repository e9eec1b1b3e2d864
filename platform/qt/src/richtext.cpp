// The rich-text box: a read-only text view drawing the model's paragraphs and runs.

#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>

#include "peer_base.h"
#include "qtshell/color.h"
#include "qtshell/text.h"
#include "qtshell/widgets.h"
#include "ui/richtext.h"

namespace qtshell::detail {

namespace {

Qt::Alignment ToQtAlign(ui::RichAlign a)
{
    switch (a) {
    case ui::RichAlign::Right: return Qt::AlignRight;
    case ui::RichAlign::Center: return Qt::AlignHCenter;
    default: return Qt::AlignLeft;
    }
}

// The view is rebuilt from the model on each text, font or fore colour change, and nothing in this
// class writes back to the model.
class RichTextPeer final : public ControlPeerBase {
public:
    RichTextPeer(ui::RichTextBox& box, WindowPeerImpl& w) : ControlPeerBase(box, w), box_(box)
    {
        auto* e = new QTextEdit;
        e->setReadOnly(true);
        e->setLineWrapMode(QTextEdit::WidgetWidth);  // alignment needs the box width
        e->setUndoRedoEnabled(false);
        // Attach shows the model's state, so it runs here, with box_ bound; during the base
        // constructor a virtual call would not reach this class's Apply.
        Attach(e);
    }

protected:
    void Apply(ui::Prop what) override
    {
        switch (what) {
        case ui::Prop::Font:
            ApplyCommon(what);
            Edit()->setFont(ToQFont(box_.Font()));
            // Each run carries its own font in its character format, so setting the widget's font
            // alone would leave the shown text as it was.
            ShowText();
            break;
        case ui::Prop::Text:
        case ui::Prop::ForeColor: ShowText(); ApplyCommon(what); break;
        case ui::Prop::Selection: ShowCaret(); break;
        default: ApplyCommon(what);
        }
    }

private:
    QTextEdit* Edit() const { return static_cast<QTextEdit*>(widget_.data()); }

    void ShowText()
    {
        QTextEdit* e = Edit();
        if (!e)
            return;
        // Clearing and inserting make the editor emit signals, which must not pass for input.
        // ShowCaret nests its own Syncing, which restores the flag to true until this one ends.
        Syncing s(syncing_);
        const QPalette pal = e->palette();
        const QFont font = ToQFont(box_.Font());
        e->clear();
        QTextCursor cursor(e->document());
        // A cleared document still holds one empty block. The first paragraph formats that block;
        // inserting another would leave a blank line on top.
        bool first = true;
        for (const ui::RichParagraph& p : box_.Paragraphs()) {
            QTextBlockFormat block;
            block.setAlignment(ToQtAlign(p.align));
            if (first)
                cursor.setBlockFormat(block);
            else
                cursor.insertBlock(block);
            first = false;
            for (const ui::RichRun& run : p.runs) {
                QTextCharFormat format;
                QFont f = font;
                // Run styles only add to the box's font: in a bold box a run with bold false is
                // still bold.
                f.setBold(run.bold || font.bold());
                f.setItalic(run.italic || font.italic());
                f.setUnderline(run.underline || font.underline());
                format.setFont(f);
                // A run without a table colour takes the box's ForeColor, which is why a ForeColor
                // change rebuilds the text.
                const auto color = box_.TableColor(run.color);
                format.setForeground(color ? ToQColor(*color) : ToQColor(box_.ForeColor(), pal));
                if (const auto back = box_.TableColor(run.highlight))
                    format.setBackground(ToQColor(*back));
                cursor.insertText(FromCp1252(run.text), format);
            }
        }
        ShowCaret();
    }

    void ShowCaret()
    {
        QTextEdit* e = Edit();
        if (!e)
            return;
        Syncing s(syncing_);
        // The model counts CR LF as two characters; the document has one break per paragraph.
        const std::string& text = box_.Text();
        // For "ab\r\ncd" and SelStart 4 the loop passes a, b, CR and LF but counts three, and
        // position 3 is just before the c.
        int pos = 0;
        for (int i = 0; i < box_.SelStart() && i < static_cast<int>(text.size()); ++i)
            if (text[static_cast<std::size_t>(i)] != '\r')
                ++pos;
        QTextCursor c = e->textCursor();
        // characterCount includes the final paragraph separator, so the last valid position is one
        // less, 0 in an empty document.
        c.setPosition(std::min(pos, e->document()->characterCount() - 1));
        e->setTextCursor(c);
    }

    ui::RichTextBox& box_;
};

}  // namespace

// The cast is unchecked: the control passed in must be a RichTextBox.
std::unique_ptr<ui::ControlPeer> MakeRichTextPeer(ui::Control& control, WindowPeerImpl& window)
{
    return std::make_unique<RichTextPeer>(static_cast<ui::RichTextBox&>(control), window);
}

}  // namespace qtshell::detail
