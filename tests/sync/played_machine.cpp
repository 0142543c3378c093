// The calls below are defined in the helper program itself, so they stand in for the C library's
// in every library of the process (the C++ library's file streams open with fopen64): whatever
// way the store reads the machine's id, it reads the played one. Every other path passes through.
// The helper checks afterwards that the store did read the played id.

#undef _FORTIFY_SOURCE // its inline open() would clash with the one defined here

#include "played_machine.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>

namespace hopolo::test::sync {

namespace {

// A plain pointer, set once: these calls may come before any constructor of this file has run.
const char* played = nullptr;

const char* Played(const char* path)
{
    if (played && path
        && (std::strcmp(path, "/etc/machine-id") == 0 || std::strcmp(path, "/var/lib/dbus/machine-id") == 0))
        return played;
    return path;
}

template <typename Call>
Call Next(const char* name)
{
    return reinterpret_cast<Call>(::dlsym(RTLD_NEXT, name));
}

// The mode argument an open with these flags carries.
mode_t ModeOf(int flags, va_list& more)
{
    return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? mode_t(va_arg(more, int)) : 0;
}

} // namespace

void PlayMachine(const std::string& idFile)
{
    played = ::strdup(idFile.c_str());
}

} // namespace hopolo::test::sync

using hopolo::test::sync::Next;
using hopolo::test::sync::Played;

extern "C" {

FILE* fopen(const char* path, const char* mode)
{
    static const auto next = Next<FILE* (*)(const char*, const char*)>("fopen");
    return next(Played(path), mode);
}

FILE* fopen64(const char* path, const char* mode)
{
    static const auto next = Next<FILE* (*)(const char*, const char*)>("fopen64");
    return next(Played(path), mode);
}

int open(const char* path, int flags, ...)
{
    static const auto next = Next<int (*)(const char*, int, ...)>("open");
    va_list more;
    va_start(more, flags);
    const mode_t mode = hopolo::test::sync::ModeOf(flags, more);
    va_end(more);
    return next(Played(path), flags, mode);
}

int open64(const char* path, int flags, ...)
{
    static const auto next = Next<int (*)(const char*, int, ...)>("open64");
    va_list more;
    va_start(more, flags);
    const mode_t mode = hopolo::test::sync::ModeOf(flags, more);
    va_end(more);
    return next(Played(path), flags, mode);
}

int openat(int dir, const char* path, int flags, ...)
{
    static const auto next = Next<int (*)(int, const char*, int, ...)>("openat");
    va_list more;
    va_start(more, flags);
    const mode_t mode = hopolo::test::sync::ModeOf(flags, more);
    va_end(more);
    return next(dir, Played(path), flags, mode);
}

} // extern "C"
