// Debian's libvterm.a is compiled against glibc with _FORTIFY_SOURCE: it
// calls glibc's checked forms of four C library functions. Linked into a
// program of another C library (the musl build), these give them the plain
// functions' meaning, with the check that the destination's size holds.
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#if defined(__linux__) && !defined(__GLIBC__)

namespace {
[[noreturn]] void overflow() {
    std::fputs("libvterm: a buffer would overflow\n", stderr);
    std::abort();
}
}  // namespace

extern "C" {

int __vsnprintf_chk(char* s, std::size_t maxlen, int, std::size_t slen, const char* format, std::va_list args) {
    if (maxlen > slen) overflow();
    return std::vsnprintf(s, maxlen, format, args);
}

int __snprintf_chk(char* s, std::size_t maxlen, int flag, std::size_t slen, const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    const int n = __vsnprintf_chk(s, maxlen, flag, slen, format, args);
    va_end(args);
    return n;
}

int __fprintf_chk(std::FILE* stream, int, const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    const int n = std::vfprintf(stream, format, args);
    va_end(args);
    return n;
}

char* __strncpy_chk(char* dest, const char* src, std::size_t n, std::size_t destlen) {
    if (n > destlen) overflow();
    return std::strncpy(dest, src, n);
}
}

#endif
