// A write-failing shim, loaded with LD_PRELOAD: the writes to regular files under one folder are
// counted from 1, and writes first .. first + count - 1 fail with ENOSPC, as on a disk that is full
// for a moment. write(), writev(), pwrite() are caught; stdio streams on such files are given a
// write function of their own, so that the writes stdio makes inside the C library are counted too.
//
// Set at load by R213_FALHA_PASTA (the folder), R213_FALHA_PRIMEIRA (first failing write, 0: none)
// and R213_FALHA_QUANTAS (how many in a row); R213_FALHA_CONTAGEM names a file that gets the number
// of writes counted when the process ends. A test in the same process arms it with
// r213_falhas_arma() and reads the count with r213_falhas_contadas().
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdarg.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

static char folder[PATH_MAX];
static atomic_long counted;
static atomic_long first;
static atomic_long count;

static ssize_t (*real_write)(int, const void *, size_t);
static ssize_t (*real_writev)(int, const struct iovec *, int);
static ssize_t (*real_pwrite)(int, const void *, size_t, off_t);
static ssize_t (*real_pwrite64)(int, const void *, size_t, off64_t);
static FILE *(*real_fopen)(const char *, const char *);
static FILE *(*real_fopen64)(const char *, const char *);
static FILE *(*real_fdopen)(int, const char *);

static void resolve(void)
{
    if (real_write)
        return;
    real_writev = dlsym(RTLD_NEXT, "writev");
    real_pwrite = dlsym(RTLD_NEXT, "pwrite");
    real_pwrite64 = dlsym(RTLD_NEXT, "pwrite64");
    real_fopen = dlsym(RTLD_NEXT, "fopen");
    real_fopen64 = dlsym(RTLD_NEXT, "fopen64");
    real_fdopen = dlsym(RTLD_NEXT, "fdopen");
    real_write = dlsym(RTLD_NEXT, "write");
}

void r213_falhas_arma(const char *under, long firstFailing, long failing)
{
    resolve();
    snprintf(folder, sizeof folder, "%s", under ? under : "");
    atomic_store(&counted, 0);
    atomic_store(&first, firstFailing);
    atomic_store(&count, failing);
}

long r213_falhas_contadas(void)
{
    return atomic_load(&counted);
}

static void report(void)
{
    const char *file = getenv("R213_FALHA_CONTAGEM");
    if (!file || !*file)
        return;
    char text[32];
    const int n = snprintf(text, sizeof text, "%ld\n", atomic_load(&counted));
    const int fd = open(file, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd >= 0) {
        real_write(fd, text, (size_t)n);
        close(fd);
    }
}

__attribute__((constructor)) static void start(void)
{
    resolve();
    const char *under = getenv("R213_FALHA_PASTA");
    const char *from = getenv("R213_FALHA_PRIMEIRA");
    const char *many = getenv("R213_FALHA_QUANTAS");
    r213_falhas_arma(under, from ? atol(from) : 0, many ? atol(many) : 1);
    atexit(report);
}

// Whether fd is a regular file under the folder (an unlinked one too: "... (deleted)").
static int watched(int fd)
{
    if (!folder[0])
        return 0;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return 0;
    char link[64], path[PATH_MAX];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, path, sizeof path - 1);
    if (n <= 0)
        return 0;
    path[n] = '\0';
    const size_t length = strlen(folder);
    return strncmp(path, folder, length) == 0 && (path[length] == '/' || path[length] == '\0');
}

// Counts a write to fd; true when this one must fail. R213_FALHA_LISTA set: each counted write is
// listed on stderr with its file (to see what an export writes).
static int fails(int fd)
{
    if (!watched(fd))
        return 0;
    const long n = atomic_fetch_add(&counted, 1) + 1;
    if (getenv("R213_FALHA_LISTA")) {
        char link[64], path[PATH_MAX];
        snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
        const ssize_t length = readlink(link, path, sizeof path - 1);
        path[length > 0 ? length : 0] = '\0';
        fprintf(stderr, "escrita %ld: %s\n", n, path);
    }
    const long from = atomic_load(&first);
    return from > 0 && n >= from && n < from + atomic_load(&count);
}

ssize_t write(int fd, const void *data, size_t size)
{
    resolve();
    if (fails(fd)) {
        errno = ENOSPC;
        return -1;
    }
    return real_write(fd, data, size);
}

ssize_t writev(int fd, const struct iovec *parts, int n)
{
    resolve();
    if (fails(fd)) {
        errno = ENOSPC;
        return -1;
    }
    return real_writev(fd, parts, n);
}

ssize_t pwrite(int fd, const void *data, size_t size, off_t at)
{
    resolve();
    if (fails(fd)) {
        errno = ENOSPC;
        return -1;
    }
    return real_pwrite(fd, data, size, at);
}

ssize_t pwrite64(int fd, const void *data, size_t size, off64_t at)
{
    resolve();
    if (fails(fd)) {
        errno = ENOSPC;
        return -1;
    }
    return real_pwrite64(fd, data, size, at);
}

// ---- stdio streams on watched files: their buffer is written through write() above

static ssize_t streamRead(void *cookie, char *data, size_t size)
{
    return read((int)(intptr_t)cookie, data, size);
}

static ssize_t streamWrite(void *cookie, const char *data, size_t size)
{
    const ssize_t n = write((int)(intptr_t)cookie, data, size);
    return n < 0 ? -1 : n; // glibc takes -1 (or 0) as the error; errno stays ENOSPC
}

static int streamSeek(void *cookie, off64_t *at, int whence)
{
    const off64_t moved = lseek64((int)(intptr_t)cookie, *at, whence);
    if (moved < 0)
        return -1;
    *at = moved;
    return 0;
}

static int streamClose(void *cookie)
{
    return close((int)(intptr_t)cookie);
}

static FILE *watchedStream(FILE *stream, const char *mode)
{
    if (!stream || !watched(fileno(stream)))
        return stream;
    const int fd = dup(fileno(stream));
    if (fd < 0)
        return stream;
    const cookie_io_functions_t functions = {streamRead, streamWrite, streamSeek, streamClose};
    FILE *cookie = fopencookie((void *)(intptr_t)fd, mode, functions);
    if (!cookie) {
        close(fd);
        return stream;
    }
    fclose(stream);
    return cookie;
}

FILE *fopen(const char *path, const char *mode)
{
    resolve();
    return watchedStream(real_fopen(path, mode), mode);
}

FILE *fopen64(const char *path, const char *mode)
{
    resolve();
    return watchedStream(real_fopen64(path, mode), mode);
}

FILE *fdopen(int fd, const char *mode)
{
    resolve();
    return watchedStream(real_fdopen(fd, mode), mode);
}
