/*
 * Holds the long legal document the About window shows in its notes panel and copies the viewer's
 * short version texts onto the application object. The document is a constant, whereas the version
 * texts reach the object only once SetViewerVersionTexts has run.
 */
#include "about/about_texts.h"

namespace about::texts {

// Each paragraph is its own brace group with its \par inside, so bold and alignment end with the
// group and every paragraph must set them again. \fs20 counts half points, giving 10 pt. The
// literals join without separators, so a sentence split across two needs its blank at the break.
const char* const kLegalNotesRtf =
    "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\plain\\f0\\fs20"
    "{\\b\\qc Published by\\par}"
    "{\\qc QPX toolkit developers\\par}"
    "{\\qc 1 Example Street, 12345 Exampletown\\par}"
    "{\\qc Phone +00 000 000000, Fax +00 000 000001\\par}"
    "{\\qc example.org/qpx\\par}"
    "{\\par}"
    "{\\b\\qc Terms and Conditions of Use\\par}"
    "{\\ql This program is provided to help you operate and evaluate the power sensors it "
    "supports. By using it you accept the terms below.\\par}"
    "{\\par}"
    "{\\b\\qc Copyright\\par}"
    "{\\ql The program and its documentation are protected by copyright. You may use and copy "
    "them for your own work with the sensors; all other rights are reserved.\\par}"
    "{\\par}"
    "{\\b\\qc Exclusion of Warranty\\par}"
    "{\\ql The program is provided as it is, without any warranty that it is free of faults or "
    "fit for a particular purpose. Check results that matter by independent means.\\par}"
    "{\\par}"
    "{\\b\\qc Liability\\par}"
    "{\\ql The publisher is liable only for damage caused on purpose or by gross negligence, "
    "as far as the law allows such a limit.\\par}"
    "{\\par}"
    "{\\b\\qc Applicable Law / Jurisdiction\\par}"
    "{\\ql These terms are governed by the law at the publisher's seat, whose courts decide "
    "any dispute about them.\\par}"
    "}";

void SetViewerVersionTexts(runtime::AppObject& app)
{
    app.Comments = kComments;
    app.LegalCopyright = kCopyright;
    app.LegalTrademarks = kTrademarks;
}

}  // namespace about::texts
