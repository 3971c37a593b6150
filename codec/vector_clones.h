// Loops the compiler vectorises can be compiled more than once: for the
// baseline x86-64 vector unit and for AVX2 and AVX-512, the system's loader
// picking the copy the processor runs (ELF indirect functions). Windows
// builds have no such loader support and keep the one portable copy.
#pragma once

#if defined(__x86_64__) && defined(__ELF__) && \
    ((defined(__clang__) && __clang_major__ >= 14) || (!defined(__clang__) && defined(__GNUC__) && __GNUC__ >= 8))
#define VEXILLOR_VECTOR_CLONES __attribute__((target_clones("avx512bw", "avx2", "default")))
#else
#define VEXILLOR_VECTOR_CLONES
#endif
