// The second page of the print settings: the listing settings (line numbers, the mark on split
// lines, where long lines split, the tab width, terminal colours and a title), reached with F4
// from the print settings form. F10 takes the changes back to the form, F2 leaves them as they
// were, F5 saves the settings as defaults.
#pragma once

#include <cstdint>

#include "forms/form_model.h"

namespace vellip {

constexpr std::int16_t ListingSettingsFieldCount = 6;
extern FormField ListingSettingsForm[ListingSettingsFieldCount];
extern KeyBar ListingSettingsKeys;

// F4 on the print settings form: runs the page.
void editListingSettings();

}  // namespace vellip
