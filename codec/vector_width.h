// The widest vector unit the processor offers, asked once at run time. Hot
// loops are written once, as plain C++ the compiler vectorises, and compiled
// again under the target attributes below; the pass calls the copy the
// processor can run. Compilers without these attributes, and other
// processors, get the one baseline copy.
#pragma once

namespace vexillor {

enum class VectorWidth { Baseline, Avx2, Avx512 };

#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
#define VEXILLOR_TARGET_AVX2 __attribute__((target("avx2")))
#define VEXILLOR_TARGET_AVX512 __attribute__((target("avx512f,avx512bw,avx512dq,avx512vl")))

inline VectorWidth DetectVectorWidth() {
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
      __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512vl")) {
    return VectorWidth::Avx512;
  }
  return __builtin_cpu_supports("avx2") ? VectorWidth::Avx2 : VectorWidth::Baseline;
}
#else
#define VEXILLOR_TARGET_AVX2
#define VEXILLOR_TARGET_AVX512
inline VectorWidth DetectVectorWidth() { return VectorWidth::Baseline; }
#endif

// The width the passes use: what the processor has, unless a test has
// lowered it to run a narrower copy (never set it above DetectVectorWidth()).
inline VectorWidth& ChosenVectorWidth() {
  static VectorWidth width = DetectVectorWidth();
  return width;
}

// Calls the widest of the three copies of a pass the processor runs.
template <typename Avx512, typename Avx2, typename Baseline>
void CallWidest(Avx512 avx512, Avx2 avx2, Baseline baseline) {
  switch (ChosenVectorWidth()) {
    case VectorWidth::Avx512:
      return avx512();
    case VectorWidth::Avx2:
      return avx2();
    case VectorWidth::Baseline:
      break;
  }
  baseline();
}

}  // namespace vexillor
