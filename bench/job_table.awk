# SPDX-License-Identifier: Apache-2.0
# The table of bench/job_bench.sh from its runs: "LABEL wall user system
# peak_kB" lines for the labels direct, turned and cat. Needs median.awk;
# -v pages, rounds and page_mb as the benchmark ran.
{ add($1 " wall", $2); add($1 " cpu", $3 + $4); add($1 " kb", $5) }
END {
    printf "%d pages A4 600 dpi colour -> CMYK 2-bit (one page buffer: %d MB), median of %d rounds\n",
        pages, page_mb, rounds
    for (i = 1; i <= 2; i++) {
        k = i == 1 ? "direct" : "turned"
        printf "  %-7s %6.2f s  %6.1f pages/min  kvrasterpdl CPU %5.2f s  peak %4.0f MB\n", k,
            median(k " wall"), pages * 60 / median(k " wall"), median(k " cpu"), median(k " kb") / 1024
    }
    printf "  cat     %6.2f s  (same raster bytes through a pipe; CPU %.2f s)\n",
        median("cat wall"), median("cat cpu")
    printf "  turned / direct: kvrasterpdl CPU %.2f x, wall %.2f x (goal <= 1.5)\n",
        median("turned cpu") / median("direct cpu"), median("turned wall") / median("direct wall")
    printf "  turned / cat:    %.2f x wall (goal <= 5)\n", median("turned wall") / median("cat wall")
}
