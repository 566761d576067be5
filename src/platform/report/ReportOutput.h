#pragma once
// Sends a report to an output: the screen attached to it, the printer, a PDF or an XLSX file. Each
// device takes the report; the report itself knows none of them, only its screen's small face.
class QString;
class QWidget;
class Report;
namespace PdfSignature {
struct Settings;
}
struct ReportPrintOutcome;

namespace ReportOutput {
// Generates the pages to the report's device: a fresh generation on its screen, or the printer
// (print dialog first; dialogParent is the window the dialog belongs to). Returns false when the
// user cancelled printing. outcome, when given, receives what the printer did.
bool print(Report &report, QWidget *dialogParent = nullptr, ReportPrintOutcome *outcome = nullptr);
// Writes every page to a PDF file without any dialog; returns the number of pages.
int exportPdf(Report &report, const QString &fileName);
// The same, signed with the settings' certificate before it replaces the file (ReportPdfDevice);
// *signer gets the signer's name from the certificate.
int exportSignedPdf(Report &report, const QString &fileName, const PdfSignature::Settings &signing, QString *signer);
// Writes the declared table to a spreadsheet (XLSX) file; returns the rows written.
int exportSpreadsheet(Report &report, const QString &fileName);
} // namespace ReportOutput
