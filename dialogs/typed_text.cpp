/*
 * Checks text typed in a dialog before it becomes a stored byte string. TakeTypedText refuses
 * characters outside Latin-1, and TakeTypedPath refuses a non-empty path whose byte form comes out
 * empty. When a settings key is given, both then refuse a value the settings file could not hold
 * as it is. Each refusal is shown in a warning box and returns false, and *bytes is written only
 * when the value is accepted.
 */
#include "dialogs/typed_text.h"

#include "core/settings_file.h"
#include "gui_base/message_box.h"
#include "gui_base/text.h"

namespace {

// The message for a value that "Pondra.ini" would not give back, or "" when it would.
wxString SettingsProblemText(const wxString& what, const char* key, const std::string& bytes) {
    // With a null key, no settings rule is checked.
    if (key == nullptr)
        return "";
    switch (CheckSettingsValue(key, bytes)) {
    case SettingsValueProblem::None:
        return "";
    case SettingsValueProblem::Semicolon:
        return "The " + what + " cannot hold the character \";\": Pondra.ini ends a value there.";
    case SettingsValueProblem::LineBreak:
        return "The " + what + " cannot hold a line break.";
    case SettingsValueProblem::EdgeBlank:
        return "The " + what + " cannot start or end with a blank: Pondra.ini would drop it.";
    case SettingsValueProblem::TooLong:
        // The length limit depends on the key and is named in the message.
        return wxString::Format("The %s is too long: Pondra.ini keeps at most %zu bytes of it.", what,
                                MaxSettingsValueLength(key));
    }
    return "";
}

// Returns true, after warning, exactly when there is a message; an empty message lets the caller
// go on.
bool Refused(const wxString& message, wxWindow* parent) {
    if (message.empty())
        return false;
    PondraWideMessageBox(message, wxOK | wxICON_EXCLAMATION, parent);
    return true;
}

} // namespace

bool TakeTypedText(const wxString& text, const char* what, const char* key, wxWindow* parent,
                   std::string* bytes) {
    const size_t at = FindNonLatin1(text);
    if (at != wxString::npos) {
        // The message names the first such character and its code point, for example U+20AC for
        // the euro sign.
        const wxUniChar c = text[at];
        Refused(wxString::Format("The %s cannot hold the character \"%s\" (U+%04X): Pondra keeps text in "
                                 "ISO-8859-1 (Latin-1).",
                                 what, wxString(c), static_cast<unsigned>(c.GetValue())),
                parent);
        return false;
    }
    const std::string taken = ToBytes(text);
    if (Refused(SettingsProblemText(what, key, taken), parent))
        return false;
    *bytes = taken;
    return true;
}

bool TakeTypedPath(const wxString& path, const char* what, const char* key, wxWindow* parent,
                   std::string* bytes) {
    const std::string taken = PathToBytes(path);
    // An empty byte form from a non-empty path means the path could not be converted; an empty
    // path itself goes on to the settings check.
    if (taken.empty() && !path.empty()) {
        Refused("The " + wxString(what) + " holds characters that no file name can hold.", parent);
        return false;
    }
    if (Refused(SettingsProblemText(what, key, taken), parent))
        return false;
    *bytes = taken;
    return true;
}
