// The sheet composer: counts each full sheet, decides by range and sides whether it is sent,
// pauses for the printer when asked, and sends the underlined heading, the columns side by side
// row by row with the divider in the gutter, each overprint pass in its column, and a formfeed.
#pragma once

#include <string>

namespace vellip {

struct PrintJob;
struct PrintOption;

// Composes and sends the sheet held in the store, then empties the store.
void printSheet(PrintJob& job, const PrintOption& option);

// Ends the pass at its first carriage return and answers where the next pass begins; nothing
// when the pass is the last of its line. Changes the stored text. On the way it measures the
// pass: its length in bytes and the number of its backspaces. The line's 0 byte stands before
// `limit`, and no byte from `limit` on is read.
char* nextOverprintPass(char* pass, const char* limit, int& length, int& backspaces);

// The text that fills a gutter of `gutterWidth` between two columns on every row.
std::string dividerText(int gutterWidth, unsigned char divider);

}  // namespace vellip
