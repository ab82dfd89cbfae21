// Texts the main window shows or derives from the settings, kept out of the window code so that they
// are tested without a display.
#pragma once

#include "platform/message_text.h"

#include <string>

// The port pane of the status bar: the settings of the only scale, "" when there are several.
// A TCP scale reads "Ethernet: address:port", a serial one "port: baud, parity, data, stop, flow",
// the port's device path as the file system spells it.
platform::MessageText PortPaneText();

// The pane of frames that held no reading: "Scale01: 3 frames held no reading" for each scale whose
// session counted any, joined by "; "; "" while none did.
std::string NoReadingPaneText();

// What Start says when no field selected for output is one that the model sends (PC Date Time and
// Scale Name aside), so that its readings would carry nothing the scale sent.
std::string FieldsNotSentText(const std::string& modelName);

// The data log path as chosen in the Log File dialog: ".log" is appended unless the name already
// ends in it (in any case).
std::string WithLogExtension(std::string path);
