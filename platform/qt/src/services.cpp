/*
 * Answers the layer's requests for screen and font measures, modal dialogs, the clipboard and the
 * wait pointer by means of Qt. Text is decoded from the model's code page on its way to Qt and
 * encoded on its way back, while file paths go through QFile's name coding instead. Each dialog is
 * parented to the active window if that is visible, raised above our always-on-top windows and
 * then run modally. Its outcome is turned back into the layer's ids or structures, and the input
 * box and the choosers return nullopt when cancelled.
 */
#include <algorithm>
#include <optional>
#include "qtshell/services.h"

#include <QApplication>
#include <QClipboard>
#include <QColorDialog>
#include <QFile>
#include <QFileDialog>
#include <QFontDialog>
#include <QFontMetrics>
#include <QInputDialog>
#include <QMessageBox>
#include <QRegularExpression>
#include <QScreen>
#include <QStyle>

#include "qtshell/color.h"
#include "qtshell/text.h"
#include "qtshell/widgets.h"

namespace qtshell {

// ---------------------------------------------------------------- metrics

namespace {
// Empty parts are kept, so an empty text is one line and a trailing line break adds another; the
// height below relies on that.
QStringList Lines(std::string_view text)
{
    return FromCp1252Lines(text).split(QChar('\n'));
}
}  // namespace

int QtMetrics::ScreenWidthPx() const
{
    QScreen* s = QGuiApplication::primaryScreen();
    // Without a primary screen the two sizes fall back to 1280 by 1024, so callers get a usable
    // size and never zero for want of a screen.
    return s ? s->geometry().width() : 1280;
}

int QtMetrics::ScreenHeightPx() const
{
    QScreen* s = QGuiApplication::primaryScreen();
    return s ? s->geometry().height() : 1024;
}

int QtMetrics::CaptionHeightPx() const { return QApplication::style()->pixelMetric(QStyle::PM_TitleBarHeight); }

int QtMetrics::TextHeightPx(const runtime::FontSpec& font, std::string_view text) const
{
    QFontMetrics fm(ToQFont(font));
    // Lines are stacked at the font's height with no leading between them: three lines at 13
    // pixels make 39. Nothing is wrapped here.
    return fm.height() * static_cast<int>(Lines(text).size());
}

int QtMetrics::TextWidthPx(const runtime::FontSpec& font, std::string_view text) const
{
    QFontMetrics fm(ToQFont(font));
    int widest = 0;
    for (const QString& line : Lines(text))
        widest = std::max(widest, fm.horizontalAdvance(line));
    return widest;
}

// ---------------------------------------------------------------- dialogs

namespace {
// An id not listed gives NoButton, which stands for no button at all in a message box.
QMessageBox::StandardButton ButtonOf(int id)
{
    switch (id) {
    case ui::kIdOk: return QMessageBox::Ok;
    case ui::kIdCancel: return QMessageBox::Cancel;
    case ui::kIdAbort: return QMessageBox::Abort;
    case ui::kIdRetry: return QMessageBox::Retry;
    case ui::kIdIgnore: return QMessageBox::Ignore;
    case ui::kIdYes: return QMessageBox::Yes;
    case ui::kIdNo: return QMessageBox::No;
    default: return QMessageBox::NoButton;
    }
}

QWidget* DialogParent()
{
    QWidget* w = QApplication::activeWindow();
    return w && w->isVisible() ? w : nullptr;
}

// A modal dialog must stay above every window of ours the user can see, always-on-top ones
// included, or it would open hidden behind them while blocking the program.
void RaiseAboveOurWindows(QWidget& dialog)
{
    for (const QWidget* w : QApplication::topLevelWidgets())
        if (w != &dialog && w->isVisible() && w->windowFlags().testFlag(Qt::WindowStaysOnTopHint)) {
            // Changing a window flag hides a widget that is already showing, so callers do this
            // before exec. One visible always-on-top window is enough to need it.
            dialog.setWindowFlag(Qt::WindowStaysOnTopHint, true);
            break;
        }
}

// A question about the chosen file, asked above our windows like the dialog itself.
QMessageBox::StandardButton AskAboutFile(QMessageBox::Icon icon, const QString& title, const QString& text,
                                         QMessageBox::StandardButtons buttons)
{
    QMessageBox box(icon, title, text, buttons, DialogParent());
    RaiseAboveOurWindows(box);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

// Paths are file-system bytes, not text.
QString PathToQt(const std::string& path) { return QFile::decodeName(QByteArray::fromStdString(path)); }
// The reverse of PathToQt. Sending a path through the text conversions instead could change its
// bytes, and the name would no longer match the file.
std::string PathFromQt(const QString& path) { return QFile::encodeName(path).toStdString(); }
}  // namespace

namespace {
// The patterns a filter description ends with in brackets, as in "CSV Files (*.csv)"; none
// when it does not end so.
std::optional<QStringList> BracketedPatterns(const QString& description)
{
    const qsizetype open = description.lastIndexOf(QChar('('));
    if (open < 0 || !description.endsWith(QChar(')')))
        return std::nullopt;
    static const QRegularExpression separators(QStringLiteral("[;,\\s]+"));
    // In "CSV Files (*.csv)" the bracket opens at 10 and the size is 17, so 5 characters from 11
    // on are taken: "*.csv". Commas, semicolons and white space all separate patterns.
    return description.mid(open + 1, description.size() - open - 2).split(separators, Qt::SkipEmptyParts);
}

// Windows matches patterns without regard to case.
bool SamePatterns(const QStringList& a, const QStringList& b)
{
    // Case, order and repeats are all dropped before comparing, so "*.BMP;*.jpg" and "*.jpg *.bmp"
    // come out the same.
    auto folded = [](const QStringList& list) {
        QStringList out;
        for (const QString& p : list)
            out << p.toCaseFolded();
        out.removeDuplicates();
        out.sort();
        return out;
    };
    return folded(a) == folded(b);
}
}  // namespace

// Gives one Qt filter for each parsed filter, in the same order, since ChooseFile turns positions
// in this list into filter indexes. "Text" with "*.txt;*.log" becomes "Text (*.txt *.log)", and
// "All Files (*.*)" with "*.*" becomes "All Files (*)".
QStringList QtNameFilters(const std::string& filter)
{
    QStringList out;
    for (const ui::FileFilter& f : ui::ParseFileFilter(filter)) {
        QStringList patterns;
        QStringList qtPatterns;
        for (const QString& p : FromCp1252(f.patterns).split(QChar(';'), Qt::SkipEmptyParts)) {
            const QString t = p.trimmed();
            patterns << t;
            // "*.*" means every file on Windows; to Qt it would need a dot in the name.
            qtPatterns << (t == QStringLiteral("*.*") ? QStringLiteral("*") : t);
        }
        const QString description = FromCp1252(f.description).trimmed();
        const QString bracket = QStringLiteral("(%1)").arg(qtPatterns.join(QChar(' ')));
        // Qt reads the patterns from the last brackets: a description that already names the
        // filter's own patterns gets them in Qt's form instead of a second pair.
        const std::optional<QStringList> named = BracketedPatterns(description);
        // The comparison uses the patterns as the request wrote them: a description naming "*.*"
        // would not match the "*" made for Qt.
        if (named && SamePatterns(*named, patterns))
            out << description.left(description.lastIndexOf(QChar('('))) + bracket;
        else
            out << description + QChar(' ') + bracket;
    }
    return out;
}

int QtDialogs::MessageBox(const ui::MessageBoxRequest& request)
{
    QMessageBox box(DialogParent());
    RaiseAboveOurWindows(box);
    box.setWindowTitle(FromCp1252(request.caption));
    box.setText(FromCp1252Lines(request.text));
    // Only the bits under 0xF0 choose the icon; a value not listed shows none. The whole style
    // goes on to choose the buttons and the default.
    switch (request.style & 0xF0) {
    case ui::kMbIconError: box.setIcon(QMessageBox::Critical); break;
    case ui::kMbIconQuestion: box.setIcon(QMessageBox::Question); break;
    case ui::kMbIconExclamation: box.setIcon(QMessageBox::Warning); break;
    case ui::kMbIconInformation: box.setIcon(QMessageBox::Information); break;
    default: break;
    }
    const std::vector<int> ids = ui::MessageBoxButtons(request.style);
    for (int id : ids)
        box.addButton(ButtonOf(id));
    // The default can only be a button the box already has, so this follows the loop that adds
    // them.
    box.setDefaultButton(ButtonOf(ui::MessageBoxDefault(request.style)));
    box.exec();
    QAbstractButton* clicked = box.clickedButton();
    // Looks for the clicked button among the ids that were offered, so the caller gets the layer's
    // id and not Qt's button value.
    for (int id : ids)
        if (clicked && box.button(ButtonOf(id)) == clicked)
            return id;
    // Closed without a button: Cancel where there is one, else the only button.
    for (int id : ids)
        if (id == ui::kIdCancel)
            return id;
    // With several buttons and no Cancel, as in a Yes and No question, closing the box answers
    // with the request's default.
    return ids.size() == 1 ? ids.front() : ui::MessageBoxDefault(request.style);
}

std::optional<std::string> QtDialogs::InputBox(const ui::InputBoxRequest& request)
{
    QInputDialog dlg(DialogParent());
    RaiseAboveOurWindows(dlg);
    dlg.setWindowTitle(FromCp1252(request.title));
    dlg.setLabelText(FromCp1252Lines(request.prompt));
    dlg.setTextValue(FromCp1252(request.defaultText));
    // Cancelling gives nullopt, which the caller can tell from an empty text that was accepted.
    if (dlg.exec() != QDialog::Accepted)
        return std::nullopt;
    return ToCp1252(dlg.textValue());
}

std::optional<ui::FileDialogResult> QtDialogs::ChooseFile(const ui::FileDialogRequest& request)
{
    const QStringList filters = QtNameFilters(request.filter);
    QString startName = PathToQt(request.initialName);
    int filterIndex = request.filterIndex;
    // Each round builds a new dialog. Accepted paths and a Yes return from inside the switch; a No
    // or a refusal leaves it and asks again, with startName and filterIndex carrying the user's
    // last choice over.
    for (;;) {
        QFileDialog dlg(DialogParent(), FromCp1252(request.title));
        RaiseAboveOurWindows(dlg);
        dlg.setAcceptMode(request.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        // Qt's own existing-file mode greys Open for a typed path the selected filter hides; the
        // request's rules are checked below instead, for every path the user names.
        dlg.setFileMode(QFileDialog::AnyFile);
        dlg.setOption(QFileDialog::DontConfirmOverwrite, true);  // asked below, by the request's rules
        if (!filters.isEmpty()) {
            dlg.setNameFilters(filters);
            // The layer counts filters from 1, Qt's list from 0. An index out of range, such as 0,
            // leaves Qt's own selection.
            if (filterIndex >= 1 && filterIndex <= filters.size())
                dlg.selectNameFilter(filters[filterIndex - 1]);
        }
        if (!request.initialDir.empty())
            dlg.setDirectory(PathToQt(request.initialDir));
        // Comes after setDirectory so that on a later round the folder in the chosen path takes
        // the place of initialDir.
        if (!startName.isEmpty())
            dlg.selectFile(startName);
        if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
            return std::nullopt;
        const qsizetype chosenFilter = filters.indexOf(dlg.selectedNameFilter());
        // Back to counting from 1: the second filter is found at 1 and reported as 2. If the
        // dialog names a filter not in the list, the earlier index stays.
        filterIndex = chosenFilter >= 0 ? static_cast<int>(chosenFilter) + 1 : filterIndex;
        // The default extension is added before the check, so the rules, the questions and the
        // result all concern the same final path.
        const std::string path = ui::WithDefaultExtension(request, PathFromQt(dlg.selectedFiles().front()));
        const QString shown = PathToQt(path);
        startName = shown;
        switch (ui::CheckFileChoice(request, path)) {
        case ui::FileCheck::Accept: return ui::FileDialogResult{path, filterIndex};
        case ui::FileCheck::AskOverwrite:
            if (AskAboutFile(QMessageBox::Question, dlg.windowTitle(),
                             QStringLiteral("%1 already exists.\nDo you want to replace it?").arg(shown),
                             QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes)
                return ui::FileDialogResult{path, filterIndex};
            break;
        case ui::FileCheck::AskCreate:
            if (AskAboutFile(QMessageBox::Question, dlg.windowTitle(),
                             QStringLiteral("%1 does not exist.\nDo you want to create it?").arg(shown),
                             QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes)
                return ui::FileDialogResult{path, filterIndex};
            break;
        case ui::FileCheck::RefuseMissing:
            AskAboutFile(QMessageBox::Warning, dlg.windowTitle(),
                         QStringLiteral("%1\nFile not found.\nCheck the file name and try again.").arg(shown),
                         QMessageBox::Ok);
            break;
        case ui::FileCheck::RefuseReadOnly:
            AskAboutFile(QMessageBox::Warning, dlg.windowTitle(),
                         QStringLiteral("%1\nThis file is read-only.\nUse a different name.").arg(shown),
                         QMessageBox::Ok);
            break;
        }
    }
}

std::optional<ui::FontChoice> QtDialogs::ChooseFont(const ui::FontChoice& initial)
{
    QFont start = ToQFont(initial.font);
    // A size of zero or less would be no valid point size, so 8.25 takes its place.
    start.setPointSizeF(initial.font.size > 0 ? initial.font.size : 8.25);  // the dialog offers points
    // Set after ToQFont so that the exact weight replaces the one it made from the font. Values
    // outside Qt's named weights are pulled in: 0 becomes 100 and 1000 becomes 900.
    start.setWeight(static_cast<QFont::Weight>(std::clamp(initial.EffectiveWeight(), 100, 900)));
    start.setStrikeOut(initial.strikeOut);
    QFontDialog dlg(start, DialogParent());
    RaiseAboveOurWindows(dlg);
    if (dlg.exec() != QDialog::Accepted)
        return std::nullopt;
    const QFont f = dlg.selectedFont();
    // Starting from a copy keeps any field the lines below do not set as the caller passed it.
    ui::FontChoice out = initial;
    // Qt's weights are on the same 100..900 scale.
    out.weight = static_cast<int>(f.weight());
    out.strikeOut = f.strikeOut();
    out.font.name = ToCp1252(f.family());
    // A font sized in pixels reports -1 points; the caller's size is kept then.
    out.font.size = f.pointSizeF() > 0 ? f.pointSizeF() : initial.font.size;
    out.font.bold = f.bold();
    out.font.italic = f.italic();
    out.font.underline = f.underline();
    return out;
}

std::optional<ui::Color> QtDialogs::ChooseColor(ui::Color initial)
{
    QColorDialog dlg(ToQColor(initial), DialogParent());
    RaiseAboveOurWindows(dlg);
    if (dlg.exec() != QDialog::Accepted)
        return std::nullopt;
    const QColor c = dlg.selectedColor();
    if (!c.isValid())
        return std::nullopt;
    return FromQColor(c);
}

void QtDialogs::SetClipboardText(const std::string& text)
{
    QGuiApplication::clipboard()->setText(FromCp1252Lines(text));
}

std::string QtDialogs::ClipboardText() { return ToCp1252Lines(QGuiApplication::clipboard()->text()); }

// Qt keeps override cursors on a stack, so each push needs exactly one pop. Only a change into or
// out of the hourglass touches it: hourglass, hourglass, then another pointer gives one push and
// one pop. Other pointers are merely remembered in pointer_.
void QtDialogs::SetScreenPointer(std::int16_t pointer)
{
    const bool wait = pointer == ui::kPointerHourglass;
    // The old state must be read before pointer_ is overwritten, or a change could not be told
    // from a repeat.
    const bool waiting = pointer_ == ui::kPointerHourglass;
    pointer_ = pointer;
    if (wait && !waiting)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else if (!wait && waiting)
        QApplication::restoreOverrideCursor();
}

}  // namespace qtshell
