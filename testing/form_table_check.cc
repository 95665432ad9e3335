// The form table check.
#include "testing/form_table_check.h"

#include <cstring>
#include <string_view>

namespace vellip::testing {

namespace {

// Both ends belong to the area: 3 rows of 53 columns, the same limits checkHelp holds the text to,
// so the two change together.
constexpr int HelpTop = 19, HelpBottom = 21, HelpLeft = 2, HelpRight = 54;

void checkPlace(const FormField& f, const std::string& name, std::vector<std::string>& problems) {
  const int first = f.column;
  // The value starts right after the label, and this is its last column: column 10, a label of 5
  // and a width of 20 end at 34.
  const int last = f.column + static_cast<int>(std::strlen(f.label)) + f.width - 1;
  if (f.row < 1 || f.row > 22) problems.push_back(name + ": row outside 1 to 22");
  if (first < 1 || last > 80) problems.push_back(name + ": label or value off the screen");
  if (f.width < 1) problems.push_back(name + ": no value area");
  // Two closed ranges overlap when each starts before the other ends; a field from column 55 on
  // may share these rows.
  if (f.row >= HelpTop && f.row <= HelpBottom && first <= HelpRight && last >= HelpLeft) {
    problems.push_back(name + ": inside the help area");
  }
}

void checkValue(const FormField& f, const std::string& name, std::vector<std::string>& problems) {
  switch (f.kind) {
    case NumberField:
      if (!std::holds_alternative<std::int32_t*>(f.value)) problems.push_back(name + ": no number");
      // A number needs the edit buffer as well as its pointer.
      [[fallthrough]];
    case TextField:
      if (!f.text) problems.push_back(name + ": no edit buffer");
      return;
    case ChoiceField: {
      const auto* index = std::get_if<std::int16_t*>(&f.value);
      // The order matters: another pointer type in the variant, then a null pointer, are ruled out
      // before the index is read below.
      if (!index || !*index || !f.choices) {
        problems.push_back(name + ": no choice index or list");
        return;
      }
      if (**index < 0 || **index > f.lastChoice) problems.push_back(name + ": index out of range");
      bool any = false;
      // lastChoice is itself a valid index; null or empty choices are allowed as long as one has
      // text.
      for (int i = 0; i <= f.lastChoice; ++i) any = any || (f.choices[i] && f.choices[i][0]);
      if (!any) problems.push_back(name + ": every choice is empty");
      return;
    }
    case YesNoField: {
      const auto* index = std::get_if<std::int16_t*>(&f.value);
      if (!index || !*index || **index < 0 || **index > 1) problems.push_back(name + ": not 0 or 1");
      return;
    }
    default:
      problems.push_back(name + ": unknown kind");
  }
}

void checkHelp(const FormField& f, const std::string& name, std::vector<std::string>& problems) {
  // Zeroed, with a byte to spare, so the text is empty if the routine writes nothing and still
  // ends if it fills HelpBufferSize bytes.
  char help[HelpBufferSize + 1] = {};
  f.routine(Help, help);
  std::string_view text = help;
  if (text.empty()) problems.push_back(name + ": no help");
  if (text.ends_with('\n')) text.remove_suffix(1);  // a closing line break starts no line
  int lines = 0;
  // With <=, an empty line counts too: "a\n\nb" gives 3.
  for (std::size_t at = 0; at <= text.size(); ++lines) {
    std::size_t end = std::min(text.find('\n', at), text.size());
    if (end - at > 53) problems.push_back(name + ": help line longer than 53 characters");
    at = end + 1;
  }
  if (lines > 3) problems.push_back(name + ": more than three help lines");
}

}  // namespace

std::vector<std::string> formTableProblems(const FormField* fields, int count, const KeyBar& keys) {
  std::vector<std::string> problems;
  // An empty table is reported here without reading fields[0]; the key bar is still checked.
  if (count < 1 || !fields[0].visible) problems.push_back("the first field is not visible");
  for (int i = 0; i < count; ++i) {
    const FormField& f = fields[i];
    const std::string name = "field " + std::to_string(i) + " \"" + f.label + "\"";
    checkPlace(f, name, problems);
    checkValue(f, name, problems);
    if (!f.routine) {
      problems.push_back(name + ": no routine");
    } else {
      checkHelp(f, name, problems);
    }
  }
  int barWidth = 0;
  for (std::size_t k = 0; k < keys.size(); ++k) {
    // The length stops at the array's size, so a label without a terminator is not read past its
    // end.
    const std::size_t length = strnlen(keys[k].label, sizeof keys[k].label);
    if (length == sizeof keys[k].label) problems.push_back("key label without a terminator");
    // A label of 4 takes 8 columns, or 9 on the tenth key; disabled keys take none.
    if (keys[k].enabled) barWidth += static_cast<int>(length + (k == 9 ? 3 : 2) + 2);
  }
  if (barWidth > 80) problems.push_back("the enabled keys do not fit on the key bar");
  return problems;
}

}  // namespace vellip::testing
