// Built for AVX2 and for the baseline; the loader picks one.
__attribute__((target_clones("avx2", "default"))) int twice(int n) { return 2 * n; }
