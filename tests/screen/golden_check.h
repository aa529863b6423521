// Comparing a rendering with a golden file, row by row, text and attributes.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "screen_rows.h"

inline void check_golden(const std::string& name, const ScreenRows& rows) {
    if (updating_golden()) {
        write_golden(name, golden_lines(rows));
        return;
    }
    const std::vector<std::string> expected = read_golden(name);
    // The file holds all text rows, then all attribute rows: with 25 rows, the first row's
    // attributes are at index 25. A wrong size must end the function here, or the indexing below
    // could run past the end.
    ASSERT_EQ(expected.size(), 2u * rows.text.size()) << name;
    for (size_t i = 0; i < rows.text.size(); ++i) {
        EXPECT_EQ(expected[i], rows.text[i])
            << name << ", text of row " << rows.first_row + static_cast<int>(i);
        EXPECT_EQ(expected[rows.text.size() + i], rows.attributes[i])
            << name << ", attributes of row " << rows.first_row + static_cast<int>(i);
    }
}
