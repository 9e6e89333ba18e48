#define TANH_CHECK_NAME avx2
#include "TanhCheckBaseline.cpp"
