// Page calls of the stand-in output encoder.
#include "zuoef.h"

// Status 0 means accepted and 1 means a null argument, as in the data calls below. The pointers
// are only tested, not read through, and no page state is kept between calls.
extern "C" int zuoefStartPage(void* handle, const PageInfo* page) {
    return handle && page ? 0 : 1;
}

extern "C" int zuoefRasterData(void* handle, const uint8_t* data, int, int, int, void*) {
    return handle && data ? 0 : 1;
}

extern "C" int zuoefInterpData(void* handle, const uint8_t* data, int, int, int, void*) {
    return handle && data ? 0 : 1;
}

extern "C" int zuoefAttributeData(void* handle, const uint8_t* data, int, int, int, void*) {
    return handle && data ? 0 : 1;
}

extern "C" int zuoefEndPage(void* handle) {
    return handle ? 0 : 1;
}
