// SPDX-License-Identifier: Apache-2.0
/* Output encoder library (libtqd3filterr.so.1): one encoder instance per job,
 * opened with zuoefInit, a job between zuoefStartJob and zuoefEndJob, pages
 * between zuoefStartPage and zuoefEndPage carrying raster, interpolation and
 * attribute data line blocks. Every call returns 0 for success unless noted;
 * zuoefInit returns null on failure. The handle is opaque; after zuoefTerm it
 * must not be used again. PageInfo is read during zuoefStartPage only, and the
 * parameter list during zuoefStartJob only: the library keeps its own copies. */
#ifndef KV_ZUOEF_H
#define KV_ZUOEF_H

#include <stddef.h>
#include <stdint.h>

#include "param_node.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The page record, 40 bytes in native byte order with a 64-bit pointer. */
typedef struct PageInfo {
    uint32_t width;    /* pixels per raster line (cupsWidth) */
    uint32_t height;   /* lines of the page (cupsHeight) */
    uint32_t format;   /* raster format code: 1, 2, 131, 132, 134, 135 */
    int32_t rotation;  /* rotation of the page as assembled */
    uint32_t dstWidth; /* passed through from the band header */
    uint32_t dstHeight;
    uint32_t marginX;
    uint32_t marginY;
    char* pageSize; /* NUL-terminated page size name, owned by the caller */
} PageInfo;

/* Opens an encoder instance for a printer; `mode` is 1. Null on failure. */
void* zuoefInit(const char* printer_name, int mode);

/* Starts the job with the whole parameter list. `job_blocks` points to two
 * pointers that are null on entry. On success job_blocks[0] may hold a heap
 * block the caller releases with free(), and job_blocks[1] (only when
 * calib_type > 0) calibration data the caller releases with zuctFreeCalib. */
int zuoefStartJob(void* handle, const ParamNode* params, int dev_type, int calib_type,
                  void** job_blocks);

/* Ends the job; the instance stays open until zuoefTerm. */
int zuoefEndJob(void* handle);

/* Ends the instance and releases the handle; null is accepted. */
int zuoefTerm(void* handle);

/* Asks the encoder to abandon the job's output; the instance stays open. */
int zuoefCancelJob(void* handle);

/* Opens a page described by `page`. */
int zuoefStartPage(void* handle, const PageInfo* page);

/* Sends `lines` lines of `line_bytes` bytes each, one after the other.
 * `offset` is 0 and `extra` is null. */
int zuoefRasterData(void* handle, const uint8_t* data, int line_bytes, int offset, int lines,
                    void* extra);

/* Interpolation data: `lines` lines of `line_bytes` bytes, every byte 0xFF. */
int zuoefInterpData(void* handle, const uint8_t* data, int line_bytes, int offset, int lines,
                    void* extra);

/* Attribute data: `lines` lines of `line_bytes` bytes, every byte 0x11. */
int zuoefAttributeData(void* handle, const uint8_t* data, int line_bytes, int offset, int lines,
                       void* extra);

/* Closes the page opened by zuoefStartPage. */
int zuoefEndPage(void* handle);

#ifdef __cplusplus
}
static_assert(sizeof(void*) == 8, "the encoder reads a 64-bit page size pointer");
static_assert(offsetof(PageInfo, width) == 0);
static_assert(offsetof(PageInfo, height) == 4);
static_assert(offsetof(PageInfo, format) == 8);
static_assert(offsetof(PageInfo, rotation) == 12);
static_assert(offsetof(PageInfo, dstWidth) == 16);
static_assert(offsetof(PageInfo, dstHeight) == 20);
static_assert(offsetof(PageInfo, marginX) == 24);
static_assert(offsetof(PageInfo, marginY) == 28);
static_assert(offsetof(PageInfo, pageSize) == 32);
static_assert(sizeof(PageInfo) == 40);
#endif

#endif
