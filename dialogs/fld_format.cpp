/*
 * Edits one field's number format, a mask string and a rounding mode kept in g_FieldFormats. The
 * dialog keeps its state in members: ReadControls moves control values into them and ShowMembers
 * shows them in the controls. InitFields loads the stored mask of the field named by m_fieldName
 * into the members, and RebuildExample builds a new mask from the flags. The field list comes from
 * the enabled Format buttons of the parent window. The lists are filled only while m_refill is
 * set, and OK and Cancel set it again.
 */
#include "dialogs/fld_format.h"

#include "comms/formatter.h"
#include "comms/model_table.h"
#include "comms/settings.h"
#include "dialogs/dialog_units.h"
#include "gui_base/text.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

namespace {

// Same value as CDataDlg::kFirstFormatButton; FillLists looks these ids up on the parent.
constexpr int kFirstFormatButton = 1209; // the data-format dialog's Format button of field n is 1209 + n
// The decimals list is sorted, so the longer five-decimal entry added later lands after these.
constexpr const char* kDecimalPlaces[] = {"0", "0.0", "0.00", "0.000", "0.0000"};
constexpr const char* kFiveDecimals = "0.00000"; // offered for Unit Weight only
constexpr const char* kUnitWeight = "Unit Weight";
constexpr const char* kTotalQuantity = "Total Quantity";

// Shows a text in a drop-down list: the item that matches, else the text typed into it.
void ShowComboText(wxComboBox* combo, const std::string& text) {
    // Case-sensitive match; with none, ChangeValue sets the text without a combo box event, so no
    // handler runs again.
    const int item = combo->FindString(FromBytes(text), true);
    if (item != wxNOT_FOUND)
        combo->SetSelection(item);
    else
        combo->ChangeValue(FromBytes(text));
}

} // namespace

CFldFormat::CFldFormat(wxWindow* parent) : wxDialog(parent, wxID_ANY, "Extra Format") {
    // Any other value leaves m_conversion as it is; when it is empty, InitFields hides the
    // conversion row.
    if (g_WeightConversion == "1")
        m_conversion = "Kilograms to Grams";

    auto* fieldLabel = new wxStaticText(this, wxID_ANY, "Field Format:");
    m_fieldList = new wxComboBox(this, kIdField, "", wxDefaultPosition, wxDLG_UNIT(this, wxSize(90, -1)), 0,
                                 nullptr, wxCB_DROPDOWN);
    m_negativeBox = new wxCheckBox(this, kIdNegative, "Negative Number");
    auto* negativeHint = new wxStaticText(this, wxID_ANY, "(Show negative if present)");
    auto* exampleLabel = new wxStaticText(this, wxID_ANY, "Example:");
    // Fixed width with no auto resize, so a longer example does not resize the layout.
    m_exampleText = new wxStaticText(this, kIdExample, "", wxDefaultPosition,
                                     wxDLG_UNIT(this, wxSize(70, -1)), wxBORDER_SUNKEN | wxST_NO_AUTORESIZE);
    auto* decimalLabel = new wxStaticText(this, wxID_ANY, "Decimal Places");
    m_decimalList = new wxComboBox(this, kIdDecimals, "", wxDefaultPosition, wxDLG_UNIT(this, wxSize(60, -1)),
                                   0, nullptr, wxCB_DROPDOWN | wxCB_SORT);
    auto* roundingLabel = new wxStaticText(this, wxID_ANY, "Rounding");
    m_roundingList = new wxComboBox(this, kIdRounding, "", wxDefaultPosition,
                                    wxDLG_UNIT(this, wxSize(90, -1)), 0, nullptr, wxCB_DROPDOWN);
    m_signBox = new wxCheckBox(this, kIdSign, "Sign");
    auto* signHint = new wxStaticText(this, wxID_ANY, "(eg, + 12.01)");
    m_separatorBox = new wxCheckBox(this, kIdSeparator, "Use Separator ( , )     ");
    auto* separatorHint = new wxStaticText(this, wxID_ANY, "(eg, 1,000,000,000)");
    m_showUnitsBox = new wxCheckBox(this, kIdShowUnits, "Show Units");
    auto* showUnitsHint = new wxStaticText(this, wxID_ANY, "(Show units if present)");
    m_conversionLabel = new wxStaticText(this, kIdConversionLabel, "Weight Conversion");
    m_conversionText = new wxStaticText(this, kIdConversion, "");
    // Disabled because it only shows the conversion text.
    m_conversionText->Disable();
    auto* ok = new wxButton(this, wxID_OK, "OK");
    auto* cancel = new wxButton(this, wxID_CANCEL, "Cancel");
    ok->SetDefault();

    auto* grid = new wxFlexGridSizer(2, 6, 10);
    auto addRow = [grid](wxWindow* left, wxWindow* right) {
        grid->Add(left, 0, wxALIGN_CENTER_VERTICAL);
        grid->Add(right, 0, wxALIGN_CENTER_VERTICAL);
    };
    addRow(fieldLabel, m_fieldList);
    addRow(decimalLabel, m_decimalList);
    addRow(roundingLabel, m_roundingList);
    addRow(m_separatorBox, separatorHint);
    addRow(m_signBox, signHint);
    addRow(m_negativeBox, negativeHint);
    addRow(m_showUnitsBox, showUnitsHint);
    addRow(exampleLabel, m_exampleText);
    addRow(m_conversionLabel, m_conversionText);
    auto* buttons = new wxBoxSizer(wxVERTICAL);
    buttons->Add(ok, 0, wxBOTTOM, 5);
    buttons->Add(cancel);
    auto* top = new wxBoxSizer(wxHORIZONTAL);
    top->Add(grid, 1, wxALL, 8);
    top->Add(buttons, 0, wxALL, 8);
    SetSizerAndFit(top);
    PressDefaultOnReturn(this);
    ScrollIfTooLarge(this);

    Bind(wxEVT_INIT_DIALOG, &CFldFormat::OnInitDialog, this);
    Bind(wxEVT_BUTTON, &CFldFormat::OnOK, this, wxID_OK);
    // Bound so that Cancel also sets m_refill before closing.
    Bind(wxEVT_BUTTON, &CFldFormat::OnCancel, this, wxID_CANCEL);
    // Rounding, Negative and Show Units have no handler; ReadControls picks them up on the next
    // event or OK.
    Bind(wxEVT_COMBOBOX, &CFldFormat::OnSelchangeField, this, kIdField);
    Bind(wxEVT_COMBOBOX, &CFldFormat::OnSelchangeDecimals, this, kIdDecimals);
    Bind(wxEVT_CHECKBOX, &CFldFormat::OnFlagClicked, this, kIdSeparator);
    Bind(wxEVT_CHECKBOX, &CFldFormat::OnFlagClicked, this, kIdSign);
}

void CFldFormat::OnInitDialog(wxInitDialogEvent&) {
    InitFields();
}

void CFldFormat::FillLists() {
    // Only the fields that the current scale model sends: their Format buttons are enabled.
    const wxWindow* owner = GetParent();
    for (int n = 0; n < kFieldCount; ++n) {
        // With no parent, no field is listed.
        if (!g_FieldHasFormat[n] || !owner)
            continue;
        const wxWindow* button = owner->FindWindow(kFirstFormatButton + n);
        if (button && button->IsEnabled())
            m_fieldList->Append(g_FieldDisplayNames[n]);
    }
    for (const char* places : kDecimalPlaces)
        m_decimalList->Append(places);
    for (const RoundingMode& mode : g_RoundingModes)
        if (*mode.name != '\0')
            m_roundingList->Append(mode.name);
}

// Reads the stored mask of the field named in the field list into the members; runs again each
// time another field is picked.
void CFldFormat::InitFields() {
    if (m_refill)
        FillLists();

    // Five decimals is offered only for Unit Weight: it is added when that field is shown and
    // removed for any other, so the list holds it at most once.
    const int fiveDecimals = m_decimalList->FindString(kFiveDecimals, true);
    if (m_fieldName == kUnitWeight) {
        if (fiveDecimals == wxNOT_FOUND)
            m_decimalList->Append(kFiveDecimals);
    } else if (fiveDecimals != wxNOT_FOUND) {
        m_decimalList->Delete(fiveDecimals);
    }

    ModelRow model{};
    // The current model's row; its grams value controls Show Units below.
    LookupModel(&model, &g_ModelName);

    // An unknown name leaves the members as they were, and the flags below come from the old
    // example.
    const int field = FindFormattedFieldByDisplayName(m_fieldName);
    if (field >= 0) {
        const FieldFormat& format = g_FieldFormats[field];
        m_example = format.mask;
        // A leading "0" marks that negative numbers keep their sign.
        if (!m_example.empty() && m_example.front() == '0') {
            m_negative = true;
            m_example.erase(0, 1);
        }
        // When StripGramsSuffix reports a suffix, Show Units is ticked only if the model sends
        // grams.
        if (StripGramsSuffix(m_example))
            m_showUnits = model.grams != 0;
        for (size_t row = 0; row < g_RoundingModes.size(); ++row)
            if (g_RoundingModes[row].id == format.rounding)
                m_rounding = static_cast<int>(row);
    }
    m_sign = m_example.find('+') != std::string::npos;
    m_separator = m_example.find(',') != std::string::npos;
    const size_t point = m_example.find('.');
    // "+10,00.00" gives sign, separator and decimals "0.00"; "1000" gives decimals "0", matching
    // the list entries.
    m_decimals = point == std::string::npos ? "0" : "0" + m_example.substr(point);

    // The conversion row is hidden for Total Quantity and when there is no conversion.
    const bool showConversion = !m_conversion.empty() && m_fieldName != kTotalQuantity;
    m_conversionLabel->Show(showConversion);
    m_conversionText->Show(showConversion);
    m_showUnitsBox->Enable(model.grams != 0 && IsGramsOff());

    // Cleared so that later field changes don't append to the lists again.
    m_refill = false;
    ShowMembers();
}

void CFldFormat::ReadControls() {
    m_fieldName = ToBytes(m_fieldList->GetValue());
    m_negative = m_negativeBox->GetValue();
    m_decimals = ToBytes(m_decimalList->GetValue());
    m_rounding = m_roundingList->GetSelection();
    m_sign = m_signBox->GetValue();
    m_separator = m_separatorBox->GetValue();
    m_showUnits = m_showUnitsBox->GetValue();
}

void CFldFormat::ShowMembers() {
    ShowComboText(m_fieldList, m_fieldName);
    m_negativeBox->SetValue(m_negative);
    m_exampleText->SetLabelText(FromBytes(m_example));
    ShowComboText(m_decimalList, m_decimals);
    m_roundingList->SetSelection(m_rounding);
    m_signBox->SetValue(m_sign);
    m_separatorBox->SetValue(m_separator);
    m_showUnitsBox->SetValue(m_showUnits);
    m_conversionText->SetLabelText(FromBytes(m_conversion));
    // Needed because rows are shown or hidden and label texts change.
    Layout();
}

void CFldFormat::RebuildExample() {
    // The decimals entry supplies the last integer digit: sign, separator and "0.00" give
    // "+10,000.00"; no flags and "0" give "10000".
    m_example = std::string(m_sign ? "+" : "") + (m_separator ? "10,00" : "1000") + m_decimals;
    ShowMembers();
}

void CFldFormat::OnSelchangeField(wxCommandEvent&) {
    ReadControls();
    // The picked item's text replaces the text that ReadControls read from the edit part.
    m_fieldName = ToBytes(m_fieldList->GetStringSelection());
    InitFields();
}

void CFldFormat::OnSelchangeDecimals(wxCommandEvent&) {
    const std::string old = m_decimals;
    ReadControls();
    m_decimals = ToBytes(m_decimalList->GetStringSelection());
    // Choosing the same entry again keeps the shown example, such as one loaded from a stored
    // mask.
    if (m_decimals != old)
        RebuildExample();
}

// Only Separator and Sign are bound; Negative and Show Units are not part of the example.
void CFldFormat::OnFlagClicked(wxCommandEvent&) {
    ReadControls();
    RebuildExample();
}

void CFldFormat::OnOK(wxCommandEvent&) {
    ReadControls();
    const int field = FindFormattedFieldByDisplayName(m_fieldName);
    m_refill = true;
    if (field < 0) {
        // A name typed into the list that names no formatted field changes nothing.
        ShowMembers();
        EndDialog(wxID_OK);
        return;
    }
    // E.g. Negative with "+10,000.00" stores "0+10,000.00", which InitFields reads back by
    // stripping the "0".
    std::string mask = (m_negative ? "0" : "") + m_example;
    if (m_showUnits)
        AddGramsSuffix(mask);
    FieldFormat& format = g_FieldFormats[field];
    format.mask = mask;
    // With no rounding picked (text typed into the list) the field keeps its rounding, or rounds
    // down when what it holds is no rounding mode.
    if (m_rounding >= 0 && m_rounding < static_cast<int>(g_RoundingModes.size()))
        format.rounding = g_RoundingModes[m_rounding].id;
    else if (format.rounding < kRoundDown || format.rounding > kRoundNearest)
        format.rounding = kRoundDown;
    ShowMembers();
    EndDialog(wxID_OK);
}

void CFldFormat::OnCancel(wxCommandEvent&) {
    // g_FieldFormats is left as it was.
    m_refill = true;
    EndDialog(wxID_CANCEL);
}
