#pragma once
// A way for a person to try the search framework over the host database: one of the three dialogs
// over the sample plant's tables, or a small window with a validated CPF/CNPJ edit and a product
// search button. Gives the lines that tell what the user picked.
#include <QString>
#include <QStringList>

struct PesquisaAmostra {
    QString modo = QStringLiteral("lista"); // lista, multipla, grade or botao
    QString sql;                            // empty: the mode's own query
    int pacote = -1;                        // packet size of the grid dialog and the button
    QString foto;                           // when set: the window is saved to this PNG and closed
};

// picked is false when the user cancelled. Raises on an unknown mode or a database error.
QStringList abrirPesquisaAmostra(const PesquisaAmostra &amostra, bool *picked);
