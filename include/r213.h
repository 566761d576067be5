/* libr213.so: the report "R213 - Relatório Controle Pré Embarque" for a host ERP.
 *
 * Every export catches its own failures: none lets an exception out, and after each call
 * R213_UltimoErro() tells what failed on the calling thread (an empty text after a success).
 * The window functions, DBSyncXE, SetEmpresa and LibExit belong to the thread that loaded the
 * library; R213_ExportaPDF and R213_ExportaPlanilha may be called from any thread, several at once. */
#ifndef R213_H
#define R213_H

#ifdef __cplusplus
#define R213_NOEXCEPT noexcept
extern "C" {
#else
#define R213_NOEXCEPT
#endif

#if defined(R213_BUILDING_LIBRARY)
#define R213_API __attribute__((visibility("default")))
#else
#define R213_API
#endif

/* Takes the connection hand-off text (SERVER NAME=, USER NAME=, PASSWORD=, DEFAULT COMPANY= lines),
 * connects and sets the session up (application role, language settings, company). A text it refuses
 * (too long, a value past its bound) drops the earlier user and every kept session: until a valid
 * hand-off, exports, SetEmpresa and the window fail saying no valid connection was handed over. */
R213_API void DBSyncXE(void *reserved1, void *reserved2, const char *parametros) R213_NOEXCEPT;
/* Makes the company the session's current one; refuses values that are not whole numbers. */
R213_API void SetEmpresa(double codigo_empresa) R213_NOEXCEPT;
/* Releases the data module and the shared dialogs; call before unloading. */
R213_API void LibExit(void) R213_NOEXCEPT;
/* The error of the last call on this thread, UTF-8; empty after a call that succeeded. */
R213_API const char *R213_UltimoErro(void) R213_NOEXCEPT;
/* Opens the R213 window: modal (returns when it closes) or not (returns at once). */
R213_API void Ex_F_RControlePreEmbarqueV2(void *reserved, unsigned char modal) R213_NOEXCEPT;
/* The report straight to a PDF file, no window, any thread: EMPRESA, DATA (dd/mm/yyyy), DESTINO,
 * PEDIDO (optional, 0 = every order), ARQUIVO and ASSINAR (optional, 1 = signed with the certificate
 * of r213.ini's [assinatura]) lines, each at most once, in the system's encoding (bytes that are not
 * valid text there are refused). The file is replaced only once complete (and signed, when asked).
 * Returns 0 when written; 2 when the selection has no rows (no file is written, an earlier one stays);
 * 1 on any other failure. R213_UltimoErro() tells why whenever the result is not 0. */
R213_API int R213_ExportaPDF(const char *parametros) R213_NOEXCEPT;
/* The check table of the same run to a spreadsheet (XLSX): the same lines and rules as R213_ExportaPDF,
 * ARQUIVO naming the .xlsx file; an existing file that is not a spreadsheet is never replaced.
 * Returns 0, 2 or 1 as R213_ExportaPDF does. */
R213_API int R213_ExportaPlanilha(const char *parametros) R213_NOEXCEPT;
/* The session's current company; NaN with R213_UltimoErro() set on failure. */
R213_API double R213_EmpresaSessao(void) R213_NOEXCEPT;
/* The signing certificates of the NSS database r213.ini's [assinatura] names, one a line
 * ("nickname | name | válido até dd/mm/aaaa | standing"), in saida; returns how many, or -1 on failure
 * with the message in saida and in R213_UltimoErro(). Any thread. */
R213_API int R213_Certificados(char *saida, int tamanho) R213_NOEXCEPT;
/* Checks the digital signature of a PDF file: Portuguese lines on its validity, whether it covers the
 * whole document, the signer and the time, in saida. Returns 0 only for a valid signature over the
 * whole document, 1 otherwise (not signed, altered, partial), -1 when the file could not be checked
 * (message in saida and in R213_UltimoErro()). Any thread. */
R213_API int R213_VerificaAssinatura(const char *arquivo, char *saida, int tamanho) R213_NOEXCEPT;
/* For hosts without an event loop: runs the library's until its last window closes. */
R213_API void R213_ExecutaLaco(void) R213_NOEXCEPT;
/* Tries the search framework over the sample plant's tables (r213-host pesquisa): MODO (lista,
 * multipla, grade, botao), SQL, PACOTE and FOTO lines. The picked values go into saida, one a line
 * (in the system's 8-bit code page); 0 when the user picked, 1 when they cancelled, -1 on failure
 * with the message in saida and in R213_UltimoErro(). The texts are bounded as the exports' are. */
R213_API int R213_Pesquisa(const char *parametros, char *saida, int tamanho) R213_NOEXCEPT;
/* The preflight of the host database that a hand-off text (the text DBSyncXE takes) names, with the
 * library's configuration: one line per point, in the order a run needs them, into saida (UTF-8 or
 * the system's 8-bit code page, as R213_Pesquisa). 0 when every point holds (warnings allowed), 1 when
 * one fails, -1 when the check could not run, with the message in saida and in R213_UltimoErro().
 * Leaves nothing in the database and does not touch the session of DBSyncXE. */
R213_API int R213_Verifica(const char *conexao, char *saida, int tamanho) R213_NOEXCEPT;

#ifdef __cplusplus
}
#endif

#endif /* R213_H */
