/*
 * Edits three settings the scale workers use: the model name, the run mode and the command
 * interval. On the init-dialog event, the dialog copies the stored values into its controls and
 * looks the stored model up in the model table. It then limits the run-mode radios to what that
 * model offers, and if the mode has to change, it stops the scales through the SetStopScales
 * callback before writing it back. Picking another model from the list only re-limits the radios.
 * The globals change on OK, which stops the scales first and then writes the model, mode, interval
 * and model code.
 */
#include "dialogs/scale_set.h"

#include "comms/model_table.h"
#include "comms/settings.h"
#include "dialogs/dialog_units.h"
#include "gui_base/text.h"

#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/radiobut.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/valtext.h>

namespace {
constexpr int kMaxIntervalChars = 4;
} // namespace

CScaleSet::CScaleSet(wxWindow* parent) : wxDialog(parent, wxID_ANY, "Scale Setting") {
    // Positions and sizes are given in dialog units and converted by the three helpers below.
    SetClientSize(DialogSize(this, 229, 172));
    auto at = [this](int x, int y) { return DialogPoint(this, x, y); };
    auto size = [this](int w, int h) { return DialogSize(this, w, h); };
    auto width = [this](int w) { return DialogWidth(this, w); };

    new wxStaticText(this, wxID_ANY, "Scale Type:", at(22, 20));
    m_scaleTypeList = new wxComboBox(this, IDC_SCALE_TYPE, "", at(69, 18), width(131));
    new wxStaticBox(this, IDC_RUN_MODE_GROUP, "Run Mode", at(31, 43), size(168, 88));
    m_stream =
        new wxRadioButton(this, IDC_STREAM_MODE, "&Stream Mode", at(57, 59), wxDefaultSize, wxRB_GROUP);
    m_manual = new wxRadioButton(this, IDC_MANUAL_MODE, "&Manual Mode", at(57, 77), wxDefaultSize);
    m_command = new wxRadioButton(this, IDC_COMMAND_MODE, "&Command Mode", at(57, 94), wxDefaultSize);
    new wxStaticText(this, wxID_ANY, "Command Interval", at(66, 108));
    m_intervalEdit = new wxTextCtrl(this, IDC_COMMAND_INTERVAL, "", at(129, 107), size(20, 12), 0,
                                    wxTextValidator(wxFILTER_DIGITS));
    // Only digits can be typed, and at most four of them, so the interval never exceeds 9999.
    m_intervalEdit->SetMaxLength(kMaxIntervalChars);
    new wxStaticText(this, wxID_ANY, "minutes", at(154, 108));
    auto* ok = new wxButton(this, wxID_OK, "OK", at(57, 143), size(45, 14));
    ok->SetDefault();
    new wxButton(this, wxID_CANCEL, "Cancel", at(125, 143), size(43, 14));
    PressDefaultOnReturn(this);
    ScrollIfTooLarge(this);

    Bind(wxEVT_INIT_DIALOG, &CScaleSet::OnInitDialog, this);
    Bind(wxEVT_COMBOBOX, &CScaleSet::OnSelchangeScaleType, this, IDC_SCALE_TYPE);
    // Stream and Manual share one handler that greys out the interval box; only Command enables
    // it.
    Bind(wxEVT_RADIOBUTTON, &CScaleSet::OnStreamOrManual, this, IDC_STREAM_MODE);
    Bind(wxEVT_RADIOBUTTON, &CScaleSet::OnStreamOrManual, this, IDC_MANUAL_MODE);
    Bind(wxEVT_RADIOBUTTON, &CScaleSet::OnCommandMode, this, IDC_COMMAND_MODE);
    Bind(wxEVT_BUTTON, &CScaleSet::OnOK, this, wxID_OK);
}

bool CScaleSet::TransferDataToWindow() {
    // ChangeValue sets the text without sending a text-changed event.
    m_intervalEdit->ChangeValue(FromBytes(m_commandInterval));
    return true;
}

bool CScaleSet::TransferDataFromWindow() {
    // At most four bytes are kept, matching the edit's length limit.
    m_commandInterval = ToBytes(m_intervalEdit->GetValue()).substr(0, kMaxIntervalChars);
    return true;
}

void CScaleSet::CheckRunMode(const std::string& mode) {
    m_stream->SetValue(mode == "Stream");
    m_manual->SetValue(mode == "Manual");
    m_command->SetValue(mode == "Command");
}

void CScaleSet::OnInitDialog(wxInitDialogEvent&) {
    m_commandInterval = g_CommandInterval;
    // Any stored mode other than Stream or Manual is shown as Command.
    CheckRunMode(g_RunMode == "Stream" || g_RunMode == "Manual" ? g_RunMode : "Command");

    ModelRow row{};
    std::string name = g_ModelName;
    // LookupModel fills row for the stored name, and row.name, not the stored name, is what the
    // dialog then shows and stores.
    LookupModel(&row, &name);
    m_scaleTypeList->Clear();
    // Table rows with an empty name are left out of the list.
    for (const ModelRow& model : g_ModelTable)
        if (model.name[0] != '\0')
            m_scaleTypeList->Append(model.name);
    g_ModelName = row.name;
    m_scaleTypeList->SetValue(FromBytes(g_ModelName));
    // The run mode the model offers is stored at once; workers read it, so it changes only when
    // it must, once they have ended.
    const std::string mode = ApplyModeSupport(row.command, row.manual, row.stream);
    if (mode != g_RunMode) {
        // The scales are stopped only when the model rules out the stored mode; otherwise
        // g_RunMode is left untouched.
        if (m_stopScales)
            m_stopScales();
        g_RunMode = mode;
    }
    TransferDataToWindow();
}

std::string CScaleSet::ApplyModeSupport(unsigned char command, unsigned char manual, unsigned char stream) {
    m_command->Enable(command != 0);
    m_manual->Enable(manual != 0);
    m_stream->Enable(stream != 0);

    // The checked radio is read first, with Command when neither Stream nor Manual is checked; a
    // mode the model does not offer then falls to another in a fixed order. For a model offering
    // only Manual with Stream checked, the first two tests pass it by and the third picks Manual,
    // since Command is not offered.
    std::string mode = m_stream->GetValue() ? "Stream" : m_manual->GetValue() ? "Manual" : "Command";
    if (!command && mode == "Command")
        mode = manual ? "Manual" : "Stream";
    if (!manual && mode == "Manual")
        mode = command ? "Command" : "Stream";
    if (!stream && mode == "Stream")
        mode = command ? "Command" : "Manual";
    CheckRunMode(mode);
    // The interval can only be typed in Command mode.
    m_intervalEdit->Enable(mode == "Command");
    return mode;
}

void CScaleSet::OnSelchangeScaleType(wxCommandEvent&) {
    TransferDataFromWindow();
    const int selection = m_scaleTypeList->GetSelection();
    // When the list reports no selection, the model and the radios stay as they are.
    if (selection == wxNOT_FOUND)
        return;
    // The choice is kept only in m_scaleType; g_ModelName changes in OnOK.
    m_scaleType = ToBytes(m_scaleTypeList->GetString(selection));
    ModelRow row{};
    std::string name = m_scaleType;
    LookupModel(&row, &name);
    // Unlike in OnInitDialog, the returned mode is not stored: only the radios on screen change.
    ApplyModeSupport(row.command, row.manual, row.stream);
    Refresh();
}

void CScaleSet::OnStreamOrManual(wxCommandEvent&) {
    m_intervalEdit->Disable();
    Refresh();
}

void CScaleSet::OnCommandMode(wxCommandEvent&) {
    m_intervalEdit->Enable();
    Refresh();
}

void CScaleSet::OnOK(wxCommandEvent&) {
    TransferDataFromWindow();
    // The scales are stopped on every OK, whether or not a value changed, before any global is
    // written.
    if (m_stopScales)
        m_stopScales();
    // An empty m_scaleType means no model was picked from the list, so the stored name stays.
    if (!m_scaleType.empty())
        g_ModelName = m_scaleType;
    // When no radio is checked, g_RunMode keeps its value.
    if (m_command->GetValue())
        g_RunMode = "Command";
    else if (m_manual->GetValue())
        g_RunMode = "Manual";
    else if (m_stream->GetValue())
        g_RunMode = "Stream";
    g_CommandInterval = m_commandInterval;
    // SetModelCode gets the final model name, after the choice above has been applied.
    SetModelCode(g_ModelName);
    CloseDialog(this, wxID_OK);
}
