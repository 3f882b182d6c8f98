#pragma once

// QUILLORY_TEST_ASAN is defined when AddressSanitizer is on: it reserves far more address space
// than a cap on it could leave, so tests of running out of memory skip there.
#if defined(__SANITIZE_ADDRESS__)
#define QUILLORY_TEST_ASAN
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUILLORY_TEST_ASAN
#endif
#endif
