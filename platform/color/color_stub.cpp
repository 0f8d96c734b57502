// Placeholder engines; replaced by the real matching, conversion and halftoning.
#include <cstdlib>
#include <cstring>

#include "zutint.h"

namespace {
// Its address is the non-null handle that the initialisers below return. Its value is not read,
// and as nothing is allocated, the terminate calls have nothing to free.
int g_engine_token;
}

extern "C" {
void* zucmsInitialize(const char*, uint16_t, uint16_t, const MatchingRecord*, const MatchingRecord*,
                      const MatchingRecord*, void*, int, const char*) {
    return &g_engine_token;
}
// Copies the line unconverted: one byte per pixel when `out_format` is 3, otherwise three, so a
// width of 100 moves 100 or 300 bytes. Null pointers or a width below 1 give 0 and leave `dst`
// untouched.
int zucmsMatchLine(void* h, const uint8_t* src, uint8_t* dst, int width, int, int out_format) {
    if (!h || !src || !dst || width <= 0) return 0;
    std::memcpy(dst, src, static_cast<size_t>(width) * (out_format == 3 ? 1 : 3));
    return 1;
}
int zucmsTerminate(void*) {
    return 1;
}
void* zuctInitialize2(const char*, int, int, int, int, int, int, uint16_t, void*, void*, uint16_t,
                      const char*) {
    return &g_engine_token;
}
int zuctConvertLine(void* h, const uint8_t*, uint8_t*, int, int, int, int, int) {
    return h ? 1 : 0;
}
int zuctGrayToKLine(void* h, const uint8_t*, uint8_t*, int, int, int, int, int) {
    return h ? 1 : 0;
}
int zuctTerminate(void*) {
    return 0;
}
// Takes ownership of `calib_data`, which must come from the malloc family; null is accepted.
int zuctFreeCalib(int, void* calib_data) {
    std::free(calib_data);
    return 0;
}
void* zuhtInitialize(const char*, int, int, int, int, int, int, int, const char*) {
    return &g_engine_token;
}
int zuhtConvertLine(void*, const uint8_t*, uint8_t*, int, int, int, int, uint8_t*) {
    return 1;
}
int zuhtTerminate(void*) {
    return 0;
}
}
