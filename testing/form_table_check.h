// Checks a form table and its key bar against what a form's owner promises the form engine:
// every field on the screen, clear of the help area and of rows 23 to 25, the first field
// visible, values and choices valid, help for every field, a key bar that fits its row.
#pragma once

#include <string>
#include <vector>

#include "forms/form_model.h"

namespace vellip::testing {

// One line per broken promise; empty when the table keeps them all.
std::vector<std::string> formTableProblems(const FormField* fields, int count, const KeyBar& keys);

}  // namespace vellip::testing
