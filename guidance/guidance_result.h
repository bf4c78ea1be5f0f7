// Result codes of guidance and voice output. Most operations answer as their callers expect:
// 1 done / 0 not done for the loaders, a length (0 nothing) for the image builders.
#pragma once

#include <cstdint>

namespace guidance_result {
constexpr int32_t kOk = 0;
constexpr int32_t kBadArgument = -1; // or a missing context
constexpr int32_t kLoaded = 1;       // LoadPromptTable
constexpr int32_t kNotLoaded = 0;
} // namespace guidance_result
