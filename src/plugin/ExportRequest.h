#pragma once
// The parameter lines of a headless export (EMPRESA, DATA, DESTINO, PEDIDO, ARQUIVO, ASSINAR), checked
// before anything touches the database or the disk.
#include "reports/R213Run.h"

#include <QString>

struct ExportRequest {
    R213Selection selection;
    QString file;
    bool sign = false; // ASSINAR=1: the PDF is signed with the configured certificate

    // Raises a Portuguese error naming the line for anything missing or out of its range: company and
    // destination are whole numbers from 1, the order a whole number from 0 (0 or no line: every order).
    static ExportRequest parse(const char *parameters);
};

// Hand-off and parameter texts longer than this are refused: no real value comes near it.
constexpr qsizetype kMaxParameterText = 64 * 1024;
constexpr qsizetype kMaxParameterValue = 1024;

// The text a host passed, in the system's 8-bit code page, bounded; raises when it is longer.
QString boundedHostText(const char *text, const QString &what);
