// Compiles the baseline tanh lane check again, under the name avx2.
#define TANH_CHECK_NAME avx2
#include "bench/TanhCheckBaseline.cpp"
