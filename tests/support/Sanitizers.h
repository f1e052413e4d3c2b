#pragma once

namespace vora::test {

// True in the build made by scripts/test-sanitize. Instrumented code runs many times slower
// (AddressSanitizer's checks, a heap frame for every stack frame), so bounds on CPU time are
// widened there by kSlowdown; they are meant for the normal build.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kUnderSanitizers = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kUnderSanitizers = true;
#else
inline constexpr bool kUnderSanitizers = false;
#endif
#else
inline constexpr bool kUnderSanitizers = false;
#endif
inline constexpr int kSlowdown = kUnderSanitizers ? 10 : 1;

} // namespace vora::test
