# SPDX-License-Identifier: Apache-2.0
# The table of bench/printerapp_bench.sh from its runs file ("mode M" lines,
# then "raster|cups SECONDS" and "raster_kb|cups_kb KB" lines). Needs
# median.awk; -v rounds and server_kb as the benchmark ran.
$1 == "mode" { mode = $2; next }
{ add(mode " " $1, $2) }
END {
    printf "Sample, 4 pages on A4 at 600 dpi, median of %d rounds; printer data to /dev/null\n", rounds
    for (i = 1; i <= 2; i++) {
        m = i == 1 ? "color" : "mono"
        r = median(m " raster"); c = median(m " cups")
        printf "  %-5s PWG raster through kvprinterapp %5.2f s = %5.1f pages/min;", m, r, 240 / r
        printf " CUPS PDF path %5.2f s = %5.1f pages/min; ratio %.2f (goal >= 1.5)\n", c, 240 / c, c / r
        printf "        peak memory of a job: kvrasterpdl %.0f MB (raster path);", median(m " raster_kb") / 1024
        printf " largest process of the CUPS path %.0f MB\n", median(m " cups_kb") / 1024
    }
    printf "  kvprinterapp peak memory over every job: %.0f MB (one A4 page at 600 dpi in RGB: 99 MB)\n",
        server_kb / 1024
}
