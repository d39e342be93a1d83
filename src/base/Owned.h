#pragma once

#include <memory>

namespace quillmarsh {

// Releases a handle of a C library with that library's own function.
template <auto Release> struct Releaser {
    template <typename T> void operator()(T* handle) const noexcept { Release(handle); }
};

// Owns one handle of a C library (a curl handle or list, an iconv descriptor, PCRE2 code, match
// data or contexts): released once, on every way out of its owner's scope, exceptions included.
template <typename T, auto Release> using Owned = std::unique_ptr<T, Releaser<Release>>;

} // namespace quillmarsh
