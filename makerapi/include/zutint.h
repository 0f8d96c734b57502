// SPDX-License-Identifier: Apache-2.0
/* Colour library (libzutinttqd3.so.1): three engines, each opened per page and
 * run line by line. Matching (zucms) turns 8-bit RGB lines into RGB or grey;
 * conversion (zuct) turns them into 8-bit CMYK or K; halftoning (zuht) turns
 * one component into 1 or 2 bits per pixel. Initialisations return a handle or
 * null; line calls return non-zero on success (zuhtConvertLine's result means
 * nothing); zucmsTerminate returns 1 on success. Terminating null is accepted.
 *
 * Line layouts of this library:
 * - matched line: width x R,G,B (colour) or width grey bytes (mono);
 * - converted line (colour): four planes of W16 = width rounded up to 16
 *   bytes each, in the order K, Y, M, C; (mono) one K plane of W16 bytes;
 * - halftoned plane line: pixels packed from the most significant bit, 1 or 2
 *   bits each (2 when the halftone flags carry 0x80), 0 = no ink. It writes
 *   ceil(width x bits / 8) bytes. The plane index 0..3 picks K, Y, M, C from
 *   a colour converted line; a mono engine reads its single plane. */
#ifndef KV_ZUTINT_H
#define KV_ZUTINT_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Bytes of the block that zucmsInitialize and zuctInitialize2 share. */
#define ZU_SHARED_BLOCK_SIZE 24

/* One of the three matching records handed to zucmsInitialize, 8 bytes. */
typedef struct MatchingRecord {
    uint8_t colorMode; /* 1 when the job names a colour mode */
    uint8_t intent;    /* rendering intent code */
    uint8_t constOne;  /* always 1 */
    uint8_t reserved;  /* always 0 */
    int32_t profile;   /* monitor profile code, native byte order */
} MatchingRecord;

/* Opens the matching engine. `components` 1 (mono) or 2 (colour); `flags`
 * 0x6000. `shared_block` (ZU_SHARED_BLOCK_SIZE bytes) must outlive the
 * matching and conversion handles' initialisation calls only. */
void* zucmsInitialize(const char* data_name, uint16_t components, uint16_t resolution,
                      const MatchingRecord* first, const MatchingRecord* second,
                      const MatchingRecord* third, void* shared_block, int flags,
                      const char* data_dir);

/* Matches `width` pixels of `src` (in_format 2: 8-bit RGB) into `dst`:
 * out_format 0 gives RGB, 3 gives grey. Non-zero on success. */
int zucmsMatchLine(void* handle, const uint8_t* src, uint8_t* dst, int width, int in_format,
                   int out_format);

/* Closes the matching engine; 1 on success. */
int zucmsTerminate(void* handle);

/* Opens the conversion engine. `mode_flags` bit 0 colour, 0x20 draft. */
void* zuctInitialize2(const char* data_name, int mode_flags, int reserved, int page_size_code,
                      int halftone_flags1, int halftone_flags2, int halftone_flags3,
                      uint16_t calib_index, void* calib_data, void* shared_block, uint16_t flags,
                      const char* data_dir);

/* Converts `width` RGB pixels into four K, Y, M, C planes of W16 bytes with
 * grey component replacement. Non-zero on success. */
int zuctConvertLine(void* handle, const uint8_t* src, uint8_t* dst, int width, int reserved1,
                    int in_format, int reserved2, int out_width);

/* Converts `width` grey pixels into K (255 - grey). Non-zero on success. */
int zuctGrayToKLine(void* handle, const uint8_t* src, uint8_t* dst, int width, int in_format,
                    int out_format, int reserved, int out_width);

/* Closes the conversion engine. */
int zuctTerminate(void* handle);

/* Releases calibration data handed out by zuoefStartJob; null is accepted. */
int zuctFreeCalib(int calib_index, void* calib_data);

/* Opens the halftone engine for lines of `width` pixels. `halftone_flags`:
 * 0x80 two bits per pixel, 2 mono, plus a halftone code. */
void* zuhtInitialize(const char* data_name, int mode_flags, int reserved1, int page_size_code,
                     int halftone_flags, int reserved2, int width, int flags, const char* data_dir);

/* Halftones component `plane` (0..3: K, Y, M, C) of the converted line `src`
 * into `dst` for raster line `y`. `dst_again` is `dst`. Result unused. */
int zuhtConvertLine(void* handle, const uint8_t* src, uint8_t* dst, int plane, int y, int in_format,
                    int plane_number, uint8_t* dst_again);

/* Closes the halftone engine. */
int zuhtTerminate(void* handle);

#ifdef __cplusplus
}
static_assert(offsetof(MatchingRecord, colorMode) == 0);
static_assert(offsetof(MatchingRecord, intent) == 1);
static_assert(offsetof(MatchingRecord, constOne) == 2);
static_assert(offsetof(MatchingRecord, reserved) == 3);
static_assert(offsetof(MatchingRecord, profile) == 4);
static_assert(sizeof(MatchingRecord) == 8);
#endif

#endif
