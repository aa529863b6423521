// Checks for the tables that are one row each, indexed by the row's id: made in
// a static_assert, so that a row out of its place or short of a field does
// not build.
#pragma once

#include <cstddef>

// Whether every row's id is its index.
template <typename Row, size_t N>
constexpr bool ids_are_indices(const Row (&rows)[N]) {
    for (size_t index = 0; index < N; ++index) {
        if (static_cast<size_t>(rows[index].id) != index) {
            return false;
        }
    }
    return true;
}

// Whether every row has the pointer field set (a row that leaves out its last
// fields has them null).
template <typename Row, size_t N, typename Field>
constexpr bool every_row_has(const Row (&rows)[N], Field Row::*field) {
#ifdef LPTGEN_NULL_CHECKS_KEPT
    // GCC's null sanitizers keep null-pointer checks, so an address against null is no
    // constant there; the build without them makes the check.
    (void)rows;
    (void)field;
    return true;
#else
    for (const Row& row : rows) {
        if (row.*field == nullptr) {
            return false;
        }
    }
    return true;
#endif
}
