#pragma once
// Every text of our own that the About window shows or opens, kept together so that a change
// of address, name or wording happens in one place.

#include "runtime/app.h"

namespace about::texts {

// The viewer's own version texts; the trademarks text is the application note's identifier,
// which the product link appends to the notes' address.
inline constexpr const char* kComments = "Viewer for USB RF power sensors";
inline constexpr const char* kCopyright = "(C) QPX toolkit developers";
inline constexpr const char* kTrademarks = "qpx-viewer.htm";

// Links; the captions show the host and the mail address.
inline constexpr const char* kHomePage = "https://example.org/qpx";
inline constexpr const char* kHomeCaption = "example.org/qpx";
inline constexpr const char* kAppNoteBase = "https://example.org/qpx/notes/";
inline constexpr const char* kSupportMail = "support@example.org";

// A row of the system report that reports one of our own libraries.
struct MakerRow {
    const char* label;         // at most 20 characters
    const char* file;          // looked for in the row's folder
    const char* notInstalled;  // the value when the file is missing
    const char* supportLabel;  // at most 22 characters
};
// Closes "VISA versions": the remote instrument-bus library in the VXI bin folder.
inline constexpr MakerRow kRemoteBusRow{" TVR remote bus", "libqpxremotebus.so", "TVR REMOTE BUS NOT INSTALLED",
                                        "TVR remote bus:"};
// Opens "Special files": the sensor driver in the driver folder.
inline constexpr MakerRow kDriverRow{" TVR QPX driver", "libtvqpxz.so", "TVR QPX DRIVER NOT INSTALLED",
                                     "TVR QPX driver:"};

// The legal notes panel: a fixed document, Arial 10 pt.
extern const char* const kLegalNotesRtf;

// Puts the viewer's version texts on the application object.
void SetViewerVersionTexts(runtime::AppObject& app);

}  // namespace about::texts
