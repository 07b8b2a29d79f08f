#pragma once
// One box of the setup dialog as a table row: the control's name and caption,
// the settings field it edits, how it is shown and the range OK clamps it to.
#include <string>
#include <variant>
#include <vector>

#include "config/Options.h"

namespace vexlo {

// An accessor of one settings field; OPT(Field) writes one for a field path.
using FlagRef = bool& (*)(TOptions&);
using NumberRef = int& (*)(TOptions&);
using TextRef = std::string& (*)(TOptions&);
using OptionRef = std::variant<FlagRef, NumberRef, TextRef>;
#define OPT(field) (+[](::vexlo::TOptions& o) -> decltype(auto) { return (o.field); })

enum class FieldKind {
    Check,   // check box over a flag
    Number,  // whole number in a text box
    Text,    // text box
    Secret,  // text box shown as dots
    Choice,  // drop-down list of `items`, the field holds the index
    Folder,  // text box with a folder chooser titled `items`
    File,    // text box with a file chooser filtered by `items` ("Wav file|*.wav"; none: executables, then all files)
};

struct SetupField {
    const char* name;  // object name of the control
    const char* caption = "";  // check box text, or the label before the box
    FieldKind kind = FieldKind::Check;
    OptionRef ref = FlagRef{};
    const char* suffix = "";     // text after the box
    int min = 0, max = 0;        // clamp range of a Number when max > min; else it must just be a number
    const char* enabledBy = "";  // name of the check box that enables this control
    const char* group = "";      // caption of the group box the control sits in
    const char* hint = "";
    const char* items = "";      // Choice items "|"-joined; chooser title or filter
    bool firstLine = false;      // cleaned on every change: first line only, trimmed
    int scale = 1;               // shown value = stored value / scale (hours for minutes)
};

// The boxes of a table page in layout order.
using SetupTable = std::vector<SetupField>;

}  // namespace vexlo
