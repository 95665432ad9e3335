// The print settings form: the program's main screen, on which the user fills in the print
// settings and leaves with F10 to print or F2 to quit; F3 shows the sheets a run would send,
// F5 saves the settings as defaults, F6 edits the printing options and F9 opens a shell.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "forms/form_model.h"
#include "records/print_settings.h"

namespace vellip {

constexpr std::int16_t PrintSettingsFieldCount = 17;
extern FormField PrintSettingsForm[PrintSettingsFieldCount];
extern KeyBar PrintSettingsKeys;

// What the last print run did, shown on the message row when the form is drawn next, then emptied.
extern std::string runReport;

// What the file list matched at the form's last check of it: F10's (which checks every field that
// shows) or F3's. F10 prints these files and F3 shows them, matching nothing again; a file gone
// since then is told by its own open.
const FileListMatches& checkedFileList();

// What F3 shows once the file list and the option have passed their checks: the sheets a run of
// these files (as the check matched them) would send; true when the user asked there to print. The program
// sets it at start-up, since the sheet view is built on this form's records; unset, F3 does nothing.
using SheetViewer = bool (*)(const std::vector<std::string>& files);
extern SheetViewer sheetViewer;

// What F6 opens: the printing options' editor, which stands beside this form. The program sets it
// at start-up; unset, F6 does nothing.
extern KeyAction optionEditor;

// The screen routine: the frame with the title and the frame of the layout diagram.
void drawPrintSettingsScreen();

// F5: writes the settings block of the configuration file and tells where.
void saveDefaults();

}  // namespace vellip
