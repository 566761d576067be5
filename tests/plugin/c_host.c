/* A host ERP in plain C: loads libr213.so with dlopen and drives one scenario, then ends the way real
 * hosts do, most often with exit() and the library still loaded. The exit status says what happened:
 * 0 when every call did what it had to, 1 when a call failed that should not have, 2 on bad usage;
 * a crash shows as a signal. Errors go to stderr. */
#include "r213.h"

#include <dlfcn.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static void *lib;
static __typeof__(&DBSyncXE) dbSync;
static __typeof__(&LibExit) libExit;
static __typeof__(&R213_UltimoErro) lastError;
static __typeof__(&R213_ExportaPDF) exportPdf;
static __typeof__(&R213_ExportaPlanilha) exportSheet;
static __typeof__(&Ex_F_RControlePreEmbarqueV2) openWindow;

static void *symbol(const char *name)
{
    void *s = dlsym(lib, name);
    if (!s) {
        fprintf(stderr, "símbolo ausente: %s\n", name);
        exit(1);
    }
    return s;
}

static char *readFile(const char *path)
{
    FILE *f = fopen(path, "rb");
    if (!f)
        return NULL;
    static char text[65536];
    size_t n = fread(text, 1, sizeof text - 1, f);
    text[n] = '\0';
    fclose(f);
    return text;
}

static int handOver(const char *handOffFile)
{
    const char *text = readFile(handOffFile);
    dbSync(NULL, NULL, text ? text : "");
    if (lastError()[0]) {
        fprintf(stderr, "DBSyncXE: %s\n", lastError());
        return 0;
    }
    return 1;
}

struct Job {
    const char *parameters;
    int rc;
    char error[1024];
};

static void *exportJob(void *argument)
{
    struct Job *job = argument;
    job->rc = exportPdf(job->parameters);
    snprintf(job->error, sizeof job->error, "%s", lastError());
    return NULL;
}

static void *sheetJob(void *argument)
{
    struct Job *job = argument;
    job->rc = exportSheet(job->parameters);
    snprintf(job->error, sizeof job->error, "%s", lastError());
    return NULL;
}

static void *windowJob_run(void *argument)
{
    struct Job *job = argument;
    openWindow(NULL, 0);
    snprintf(job->error, sizeof job->error, "%s", lastError());
    return NULL;
}

int main(int argc, char **argv)
{
    if (argc < 3) {
        fprintf(stderr, "uso: c_host LIB CENÁRIO [HANDOFF] [PARÂMETROS...]\n");
        return 2;
    }
    const char *scenario = argv[2];
    lib = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        fprintf(stderr, "dlopen: %s\n", dlerror());
        return 1;
    }
    dbSync = (__typeof__(dbSync))symbol("DBSyncXE");
    libExit = (__typeof__(libExit))symbol("LibExit");
    lastError = (__typeof__(lastError))symbol("R213_UltimoErro");
    exportPdf = (__typeof__(exportPdf))symbol("R213_ExportaPDF");
    exportSheet = (__typeof__(exportSheet))symbol("R213_ExportaPlanilha");
    openWindow = (__typeof__(openWindow))symbol("Ex_F_RControlePreEmbarqueV2");

    if (strcmp(scenario, "nada") == 0)
        return 0; /* exit with the library loaded, no call made */
    if (argc < 4 || !handOver(argv[3]))
        return 1;
    if (strcmp(scenario, "conectar") == 0)
        return 0;
    if (strcmp(scenario, "libexit") == 0) {
        libExit();
        return lastError()[0] ? 1 : 0;
    }
    if (strcmp(scenario, "descarregar") == 0) {
        libExit();
        dlclose(lib);
        return 0;
    }
    if (strcmp(scenario, "exportar") == 0) {
        if (argc < 5)
            return 2;
        int rc = exportPdf(argv[4]);
        if (rc != 0)
            fprintf(stderr, "R213_ExportaPDF: %s\n", lastError());
        return rc == 0 ? 0 : 1;
    }
    if (strcmp(scenario, "planilha") == 0) {
        /* Every remaining argument is one spreadsheet export, each on a thread of its own, all at once. */
        int n = argc - 4;
        struct Job jobs[8];
        pthread_t threads[8];
        if (n < 1 || n > 8)
            return 2;
        for (int i = 0; i < n; ++i) {
            jobs[i].parameters = argv[4 + i];
            jobs[i].rc = -1;
            pthread_create(&threads[i], NULL, sheetJob, &jobs[i]);
        }
        int failed = 0;
        for (int i = 0; i < n; ++i) {
            pthread_join(threads[i], NULL);
            if (jobs[i].rc != 0) {
                fprintf(stderr, "R213_ExportaPlanilha: %s\n", jobs[i].error);
                failed = 1;
            }
        }
        return failed;
    }
    if (strcmp(scenario, "janela") == 0) {
        /* A non-modal window left open when the host ends. */
        openWindow(NULL, 0);
        if (lastError()[0]) {
            fprintf(stderr, "Ex_F_RControlePreEmbarqueV2: %s\n", lastError());
            return 1;
        }
        return 0;
    }
    if (strcmp(scenario, "sem-tela") == 0) {
        /* No reachable screen: the window is refused with a message, the export still works. */
        if (argc < 5)
            return 2;
        openWindow(NULL, 1);
        if (!lastError()[0]) {
            fprintf(stderr, "a janela abriu sem tela\n");
            return 1;
        }
        printf("janela: %s\n", lastError());
        int rc = exportPdf(argv[4]);
        if (rc != 0)
            fprintf(stderr, "R213_ExportaPDF: %s\n", lastError());
        return rc == 0 ? 0 : 1;
    }
    if (strcmp(scenario, "threads") == 0) {
        /* Every remaining argument is one export, each on a thread of its own, all at once. */
        int n = argc - 4;
        struct Job jobs[8];
        pthread_t threads[8];
        if (n < 1 || n > 8)
            return 2;
        for (int i = 0; i < n; ++i) {
            jobs[i].parameters = argv[4 + i];
            jobs[i].rc = -1;
            pthread_create(&threads[i], NULL, exportJob, &jobs[i]);
        }
        int failed = 0;
        for (int i = 0; i < n; ++i) {
            pthread_join(threads[i], NULL);
            if (jobs[i].rc != 0) {
                fprintf(stderr, "thread %d: %s\n", i, jobs[i].error);
                failed = 1;
            }
        }
        /* A window from a thread that did not load the library is refused with a message. */
        pthread_t other;
        struct Job windowJob = {NULL, 0, ""};
        pthread_create(&other, NULL, windowJob_run, &windowJob);
        pthread_join(other, NULL);
        if (!windowJob.error[0]) {
            fprintf(stderr, "a janela abriu fora da thread da biblioteca\n");
            failed = 1;
        }
        return failed;
    }
    fprintf(stderr, "cenário desconhecido: %s\n", scenario);
    return 2;
}
