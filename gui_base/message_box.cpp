/*
 * Every box goes either to the test hook or to the screen. On screen, ShowModal-style text whose
 * estimated wrapped height is above half the display goes to the scrolling dialog that
 * MakeLongMessageBox builds, and any other text goes to wxMessageBox. WrappedLines drives both
 * that choice and the dialog's height. The hook is one function-local object that
 * SetMessageBoxHook writes and both public entry points read.
 */
#include "gui_base/message_box.h"

#include "gui_base/text.h"

#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/dcscreen.h>
#include <wx/dialog.h>
#include <wx/display.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <memory>

namespace {
// A function-local static is constructed on first use, so the hook exists whichever of the three
// callers reaches it first.
MessageBoxHook& Hook() {
    static MessageBoxHook hook;
    return hook;
}

constexpr int kWrapCharacters = 80;

// The lines the text takes wrapped at kWrapCharacters characters, roughly.
int WrappedLines(const wxString& text) {
    int lines = 0;
    // The escape character '\0' turns escape handling off, so every '\n' splits the text.
    for (const wxString& line : wxSplit(text, '\n', '\0'))
        lines += std::max<int>(1, static_cast<int>((line.length() + kWrapCharacters - 1) / kWrapCharacters));
    return lines;
}

} // namespace

std::unique_ptr<wxDialog> MakeLongMessageBox(const wxString& text, const wxString& caption, long style,
                                             wxWindow* parent) {
    auto owned = std::make_unique<wxDialog>(parent, wxID_ANY, caption, wxDefaultPosition, wxDefaultSize,
                                            wxDEFAULT_DIALOG_STYLE);
    wxDialog& dialog = *owned;
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    // Error is checked first, then information; any other style, wxICON_EXCLAMATION or no icon
    // flag at all, shows the warning art.
    const wxArtID icon = style & wxICON_ERROR         ? wxART_ERROR
                         : style & wxICON_INFORMATION ? wxART_INFORMATION
                                                      : wxART_WARNING;
    row->Add(new wxStaticBitmap(&dialog, wxID_ANY, wxArtProvider::GetBitmap(icon, wxART_MESSAGE_BOX)), 0,
             wxALL, 10);
    auto* textBox = new wxTextCtrl(&dialog, wxID_ANY, text, wxDefaultPosition, wxDefaultSize,
                                   wxTE_MULTILINE | wxTE_READONLY | wxTE_WORDWRAP);
    // A window on no display, or no parent at all, falls back to display 0.
    const int shown = parent ? wxDisplay::GetFromWindow(parent) : wxNOT_FOUND;
    const wxRect screen = wxDisplay(shown == wxNOT_FOUND ? 0u : static_cast<unsigned>(shown)).GetClientArea();
    // The width is 80 'x' characters in the box's font, but at most two thirds of the screen.
    const int width =
        std::min(textBox->GetTextExtent(wxString('x', kWrapCharacters)).x, screen.width * 2 / 3);
    // One line more than the text needs, but at most half the screen; longer text scrolls inside
    // the box. For example, 10 lines at 16 px give 176 px.
    const int height = std::min((WrappedLines(text) + 1) * textBox->GetCharHeight(), screen.height / 2);
    textBox->SetInitialSize(textBox->GetSizeFromTextSize(width, height));
    row->Add(textBox, 1, wxALL | wxEXPAND, 10);
    top->Add(row, 1, wxEXPAND);
    auto* buttons = new wxStdDialogButtonSizer;
    wxButton* byDefault = nullptr;
    if (style & wxYES_NO) {
        auto* yes = new wxButton(&dialog, wxID_YES);
        auto* no = new wxButton(&dialog, wxID_NO);
        buttons->AddButton(yes);
        buttons->AddButton(no);
        // With wxNO_DEFAULT, Enter answers No.
        byDefault = style & wxNO_DEFAULT ? no : yes;
        dialog.SetEscapeId(wxID_NO);
        dialog.SetAffirmativeId(wxID_YES);
        // Ending the modal loop with the button's id makes ShowModal return wxID_YES or wxID_NO.
        for (wxButton* button : {yes, no})
            button->Bind(wxEVT_BUTTON,
                         [owned = owned.get()](wxCommandEvent& event) { owned->EndModal(event.GetId()); });
    } else {
        byDefault = new wxButton(&dialog, wxID_OK);
        buttons->AddButton(byDefault);
        dialog.SetEscapeId(wxID_OK);
    }
    buttons->Realize();
    top->Add(buttons, 0, wxALL | wxALIGN_RIGHT, 10);
    // The dialog is fitted around the text box's initial size, the icon and the buttons.
    dialog.SetSizerAndFit(top);
    // The default and the focus are set after the fit, so that Enter answers the chosen button at
    // once.
    byDefault->SetDefault();
    byDefault->SetFocus();
    dialog.CentreOnParent();
    return owned;
}

namespace {
int LongMessageBox(const wxString& text, const wxString& caption, long style, wxWindow* parent) {
    // The returned dialog is destroyed at the end of this full expression, after ShowModal
    // returns. Any id other than Yes or No maps to wxOK.
    switch (MakeLongMessageBox(text, caption, style, parent)->ShowModal()) {
    case wxID_YES:
        return wxYES;
    case wxID_NO:
        return wxNO;
    default:
        return wxOK;
    }
}

int ShowMessageBox(const wxString& text, const wxString& caption, long style, wxWindow* parent) {
    // The desktop's own box cannot scroll: a text it would show taller than half the screen goes to
    // a box that scrolls it.
    wxScreenDC dc;
    dc.SetFont(*wxNORMAL_FONT);
    const int lineHeight = dc.GetCharHeight();
    // For example, with 16 px lines on a 1080 px display, 34 wrapped lines (544 px) go to the long
    // box and 33 (528 px) do not.
    if (WrappedLines(text) * lineHeight > wxGetDisplaySize().y / 2)
        return LongMessageBox(text, caption, style, parent);
    return wxMessageBox(text, caption, style, parent);
}
} // namespace

int PondraMessageBox(const platform::MessageText& text, long style, wxWindow* parent,
                     const std::string& caption) {
    // While a hook is set, no window is shown; the hook gets the same text the box would show, as
    // UTF-8.
    if (Hook())
        return Hook()(FromMessage(text).utf8_string(), caption, style);
    return ShowMessageBox(FromMessage(text), FromBytes(caption), style, parent);
}

int PondraWideMessageBox(const wxString& text, long style, wxWindow* parent) {
    if (Hook())
        return Hook()(text.utf8_string(), "Pondra", style);
    return ShowMessageBox(text, "Pondra", style, parent);
}

void SetMessageBoxHook(MessageBoxHook hook) {
    // An empty function unsets the hook, so boxes are shown again.
    Hook() = std::move(hook);
}
