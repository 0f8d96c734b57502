# SPDX-License-Identifier: Apache-2.0
# The table of bench/chain_bench.sh from its results: "pages DOC N" lines and
# "run DOC MODE CHAIN wall user system voluntary involuntary" lines. Needs
# median.awk; -v rounds, docs and modes as the benchmark ran.
$1 == "pages" { pages[$2] = $3 }
$1 == "run" {
    k = $2 " " $3 " " $4
    add(k " cpu", $6 + $7); add(k " wall", $5); add(k " cs", $8 + $9)
}
END {
    printf "A4 600 dpi, median of %d rounds; CPU of the whole chain per page\n\n", rounds
    print "| document | mode | pages | this chain | generic chain | floor | this / generic | this / floor | pages/min this (generic) | context switches/page this (generic) |"
    print "|---|---|---|---|---|---|---|---|---|---|"
    nd = split(docs, d, " "); nm = split(modes, m, " ")
    for (i = 1; i <= nd; i++) for (j = 1; j <= nm; j++) {
        p = pages[d[i]]; base = d[i] " " m[j]
        t = median(base " this cpu") / p; g = median(base " generic cpu") / p
        f = median(base " floor cpu") / p
        cpu[d[i], m[j]] = t; gcpu[d[i], m[j]] = g
        printf "| %s | %s | %d | %.0f ms | %.0f ms | %.0f ms | %.2f | %.2f | %.0f (%.0f) | %.0f (%.0f) |\n",
            d[i], m[j], p, t * 1000, g * 1000, f * 1000, t / g, t / f,
            p * 60 / median(base " this wall"), p * 60 / median(base " generic wall"),
            median(base " this cs") / p, median(base " generic cs") / p
    }
    if (nm == 2) {
        print ""
        for (i = 1; i <= nd; i++)
            printf "%s: %s / %s CPU per page: this chain %.2f, generic chain %.2f\n", d[i],
                m[2], m[1], cpu[d[i], m[2]] / cpu[d[i], m[1]], gcpu[d[i], m[2]] / gcpu[d[i], m[1]]
    }
}
