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

// A field a row must give. A row that leaves it out has it value-initialized
// and not given, which every_row_gives finds at build time: a flag, since an
// address compared with null is no constant where null checks are kept
// (GCC's -fsanitize=undefined).
template <typename T>
struct Required {
    T value{};
    bool given = false;

    constexpr Required() = default;
    constexpr Required(T given_value) : value(given_value), given(true) {}
    constexpr operator T() const { return value; }
};

// Whether every row gives the field.
template <typename Row, size_t N, typename T>
constexpr bool every_row_gives(const Row (&rows)[N], Required<T> Row::*field) {
    for (const Row& row : rows) {
        if (!(row.*field).given) {
            return false;
        }
    }
    return true;
}
