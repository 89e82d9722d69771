// Included first in every source of the browser build: the few C++20 library templates the
// engine uses that the browser toolchain's older standard library lacks, defined only when
// the library itself does not say it has them.
#pragma once

#include <memory>
#include <type_traits>

#if defined(_LIBCPP_VERSION) && !defined(__cpp_lib_smart_ptr_for_overwrite)
namespace std {
template <class T, enable_if_t<is_unbounded_array_v<T>, int> = 0>
unique_ptr<T> make_unique_for_overwrite(size_t n) {
  return unique_ptr<T>(new remove_extent_t<T>[n]);
}
template <class T, enable_if_t<!is_array_v<T>, int> = 0>
unique_ptr<T> make_unique_for_overwrite() {
  return unique_ptr<T>(new T);
}
}  // namespace std
#endif
