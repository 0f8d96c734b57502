#include "color_pipeline.h"

#include <cstdlib>

// Placeholders until the colour library interface lands.
int color_release(void*, void*, void*, void*, int16_t) {
    return 0;
}

int color_init(ParamNode*, ColorContext*, int, uint32_t, uint16_t) {
    return -1;
}

int run_color_pipeline(unsigned char**, const BandInfo*, int, int, int, void*, void*, void*) {
    return 0;
}
