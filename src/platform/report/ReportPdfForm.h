#pragma once
// The empty form a PDF carries when it is to be signed: its default resources name Helvetica, one of
// the fourteen standard fonts every reader has built in, under the keys poppler looks for before it
// embeds a font of the system for a signature's appearance (about 480 KB of Liberation Sans). The
// signature is invisible (no rectangle), so no glyph of it is ever drawn.
//
// poppler 22.12 looks for the base font name "Helvetica " (family, a blank and an empty style);
// later versions for "Helvetica". Both are declared; a reader strips the blank when it resolves a
// standard font.
#include <QByteArray>
#include <array>

namespace ReportPdfForm {

struct Font {
    const char *key;      // the resource name
    const char *baseFont; // the /BaseFont name as written
};

inline const std::array<Font, 2> &fonts()
{
    static const std::array<Font, 2> list{{{"popplerfont0", "Helvetica#20"}, {"popplerfont1", "Helvetica"}}};
    return list;
}

inline QByteArray fontDictionary(const Font &font)
{
    return QByteArray("<< /Type /Font /Subtype /Type1 /BaseFont /") + font.baseFont + " /Encoding /WinAnsiEncoding >>";
}

} // namespace ReportPdfForm
