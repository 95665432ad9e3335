// The second page of the print settings: the listing settings (line numbers, the mark on split
// lines, where long lines split, the tab width, terminal colours, a title, the count of sheets,
// the headings' dates, the files' labels, a heading and a footer of one's own) and the printer's
// queue, reached with F4 from the print settings form. F10 takes the changes back to the form,
// F2 leaves them as they were, F5 saves the settings as defaults (the queue is not stored).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "forms/form_model.h"

namespace vellip {

constexpr std::int16_t ListingSettingsFieldCount = 15;
extern FormField ListingSettingsForm[ListingSettingsFieldCount];
extern KeyBar ListingSettingsKeys;

// The queues the page offers besides "(default)", asked for each time it opens: the spooler's
// (printQueueNames), or those a test gives.
using QueueLister = std::vector<std::string> (*)();
extern QueueLister listPrintQueues;

// F4 on the print settings form: runs the page.
void editListingSettings();

}  // namespace vellip
