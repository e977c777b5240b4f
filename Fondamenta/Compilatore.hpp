#pragma once
// g++ 12 reports -Wrestrict on the copy inside std::string's insert / replace /
// operator+ when they are inlined with constant arguments: a known false
// positive of its <string> (the offsets it prints are impossible). Wrap only
// the statement it points at, so any other warning still stands out.
#if defined(__GNUC__) && !defined(__clang__)
#define FONDAMENTA_FALSO_WRESTRICT(...)                                                          \
  do {                                                                                           \
    _Pragma("GCC diagnostic push") _Pragma("GCC diagnostic ignored \"-Wrestrict\"") __VA_ARGS__; \
    _Pragma("GCC diagnostic pop")                                                                \
  } while (false)
#else
#define FONDAMENTA_FALSO_WRESTRICT(...) \
  do {                                  \
    __VA_ARGS__;                        \
  } while (false)
#endif

// Built with AddressSanitizer: GCC says so with __SANITIZE_ADDRESS__, clang 14
// only through __has_feature.
#if defined(__SANITIZE_ADDRESS__)
#define FONDAMENTA_CON_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define FONDAMENTA_CON_ASAN 1
#endif
#endif
