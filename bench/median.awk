# SPDX-License-Identifier: Apache-2.0
# Medians for the benchmark scripts' tables: add(key, value) collects,
# median(key) gives the median of what was collected under the key.
function add(key, value) { vals[key, ++count[key]] = value }
function median(key,    n, i, j, t, v) {
    n = count[key]
    for (i = 1; i <= n; i++) v[i] = vals[key, i]
    for (i = 2; i <= n; i++)
        for (j = i; j > 1 && v[j - 1] > v[j]; j--) { t = v[j]; v[j] = v[j - 1]; v[j - 1] = t }
    return n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
}
