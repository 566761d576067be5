/* A host built against the installed packages only (pkg-config r213): connects with a hand-off
 * file and writes the sample shipment's report to a PDF. Usage: consumidor HANDOFF PDF */
#include <r213.h>

#include <stdio.h>
#include <stdlib.h>

static int failed(const char *call)
{
    const char *error = R213_UltimoErro();
    if (!error[0])
        return 0;
    fprintf(stderr, "%s: %s\n", call, error);
    return 1;
}

int main(int argc, char **argv)
{
    if (argc != 3) {
        fprintf(stderr, "uso: %s CONEXAO PDF\n", argv[0]);
        return 2;
    }
    char handOff[4096] = {0};
    FILE *f = fopen(argv[1], "rb");
    if (!f || fread(handOff, 1, sizeof handOff - 1, f) == 0) {
        fprintf(stderr, "não foi possível ler %s\n", argv[1]);
        return 2;
    }
    fclose(f);
    DBSyncXE(NULL, NULL, handOff);
    if (failed("DBSyncXE"))
        return 1;
    char parameters[4096];
    snprintf(parameters, sizeof parameters, "EMPRESA=1\nDATA=14/03/2025\nDESTINO=1\nARQUIVO=%s\n", argv[2]);
    const int rc = R213_ExportaPDF(parameters);
    if (rc != 0) {
        fprintf(stderr, "R213_ExportaPDF %d: %s\n", rc, R213_UltimoErro());
        return 1;
    }
    LibExit();
    return failed("LibExit");
}
