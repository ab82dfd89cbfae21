/*
 * Edits the spreadsheet output settings kept in globals: the workbook path, whether fields run by
 * column or by rows, the start cell, the sheet number, visibility at startup and the order of
 * output fields, which ends in an end mark. OnInitDialog copies the globals into the controls. The
 * list buttons rearrange the order list, and each one calls UpdateMoveButtons so that Up and Down
 * match the selection. OnOK checks every field and writes back those that pass, then closes only
 * when all checks passed and the end mark was copied. The file chooser is a function held in a
 * static, which SetFileChooser can replace.
 */
#include "dialogs/excel_dlg.h"

#include "comms/settings.h"
#include "core/settings_keys.h"
#include "dialogs/dialog_units.h"
#include "dialogs/typed_text.h"
#include "gui_base/message_box.h"
#include "gui_base/text.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/filedlg.h>
#include <wx/listbox.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace {

// At most this many fields stand before the end mark.
constexpr int kMaxListedFields = kOutputFieldCount - 1;

// Returns the picked path in the byte form the settings keep, or an empty string on Cancel;
// callers read empty as "nothing chosen".
std::string ChooseWorkbook(wxWindow* parent) {
    wxFileDialog dialog(parent, wxFileSelectorPromptStr, "", "",
                        "Microsoft Excel Files (*.xlsx)|*.xlsx;*.XLSX|All files (*.*)|*",
                        wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    if (dialog.ShowModal() != wxID_OK)
        return "";
    return PathToBytes(dialog.GetPath());
}

CExcelDlg::FileChooser& Chooser() {
    // A function-local static is made on first use, and SetFileChooser assigns into it, so a
    // replacement lasts for every later dialog.
    static CExcelDlg::FileChooser chooser = ChooseWorkbook;
    return chooser;
}

// The whole text as a decimal int, as a dialog's integer field takes it.
bool ParseInteger(const std::string& text, int* value) {
    const char* begin = text.c_str();
    char* end = nullptr;
    errno = 0;
    // strtol skips leading whitespace and takes an optional sign; errno was cleared just before,
    // so any ERANGE seen below comes from this call.
    const long parsed = std::strtol(begin, &end, 10);
    // Trailing spaces and tabs are allowed, so "3 " gives 3, while "3x" stops at 'x' and fails
    // below.
    while (*end == ' ' || *end == '\t')
        ++end;
    // Fails on no digits ("" or "abc"), on leftover text, or on a value that fits a long but not
    // an int; on failure *value is untouched, so the caller's default survives.
    if (end == begin || *end != '\0' || errno == ERANGE || parsed < INT_MIN || parsed > INT_MAX)
        return false;
    *value = static_cast<int>(parsed);
    return true;
}

void ToUpperAscii(std::string* text) {
    // Only bytes 'a' to 'z' change; every other byte, including those of multi-byte characters, is
    // kept.
    for (char& c : *text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
}

// A start cell names a column letter first and a row digit last; what lies between is left to
// the spreadsheet output.
bool IsCellStart(const std::string& cell) {
    // "A1" and "AB12" pass, "a1" fails (so OnOK uppercases first), and "1A" and "" fail; "A?1"
    // passes, since only the two ends are checked.
    return !cell.empty() && cell.front() >= 'A' && cell.front() <= 'Z' && cell.back() >= '0' &&
           cell.back() <= '9';
}

} // namespace

void CExcelDlg::SetFileChooser(FileChooser chooser) {
    // An empty chooser restores the wxFileDialog one, so Chooser() never holds an empty function.
    Chooser() = chooser ? std::move(chooser) : ChooseWorkbook;
}

CExcelDlg::CExcelDlg(wxWindow* parent) : wxDialog(parent, wxID_ANY, "Excel Format Setting") {
    // Created in tab order.
    auto* ok = new wxButton(this, wxID_OK, "OK");
    auto* cancel = new wxButton(this, wxID_CANCEL, "Cancel");
    auto* fileLabel = new wxStaticText(this, wxID_ANY, "Excel output file:");
    // No length limit here: a longer path would be cut without a word; OK says what Pondra.ini keeps.
    m_file = new wxTextCtrl(this, kIdFile, "", wxDefaultPosition, wxDLG_UNIT(this, wxSize(150, 12)));
    auto* browse = new wxButton(this, kIdBrowse, "Browse...");
    auto* directionLabel = new wxStaticText(this, wxID_ANY, "Display Field(s):");
    m_byColumn =
        new wxRadioButton(this, kIdByColumn, "By &Column", wxDefaultPosition, wxDefaultSize, wxRB_GROUP);
    m_byRows = new wxRadioButton(this, kIdByRows, "by &Rows");
    auto* cellLabel = new wxStaticText(this, wxID_ANY, "Cell Start:");
    m_cell = new wxTextCtrl(this, kIdCell, "", wxDefaultPosition, wxDLG_UNIT(this, wxSize(40, 12)));
    auto* sheetLabel = new wxStaticText(this, wxID_ANY, "Sheet Number:");
    m_sheet = new wxTextCtrl(this, kIdSheet, "", wxDefaultPosition, wxDLG_UNIT(this, wxSize(40, 12)));
    m_visibility = new wxCheckBox(this, kIdVisibility, "Startup &Visibility", wxDefaultPosition,
                                  wxDefaultSize, wxALIGN_RIGHT);
    auto* orderLabel = new wxStaticText(this, wxID_ANY, "Display Order:");
    m_order = new wxListBox(this, kIdOrder, wxDefaultPosition, wxDLG_UNIT(this, wxSize(90, 110)), 0, nullptr,
                            wxLB_SINGLE | wxLB_ALWAYS_SB);
    m_up = new wxButton(this, kIdUp, "&Up");
    m_down = new wxButton(this, kIdDown, "&Down");
    auto* blank = new wxButton(this, kIdBlank, "&Blank");
    auto* remove = new wxButton(this, kIdDelete, "&Delete");
    auto* reset = new wxButton(this, kIdReset, "&Reset");
    ok->SetDefault();

    // Two columns (label, control) with 5 px between rows and 8 px between columns; the
    // AddSpacer(0) below fills the label cell so the check box lines up under the controls.
    auto* settings = new wxFlexGridSizer(2, 5, 8);
    settings->Add(fileLabel, 0, wxALIGN_CENTER_VERTICAL);
    auto* fileRow = new wxBoxSizer(wxHORIZONTAL);
    fileRow->Add(m_file, 1, wxALIGN_CENTER_VERTICAL | wxRIGHT, 5);
    fileRow->Add(browse, 0, wxALIGN_CENTER_VERTICAL);
    settings->Add(fileRow, 1, wxEXPAND);
    settings->Add(directionLabel, 0, wxALIGN_CENTER_VERTICAL);
    auto* directionRow = new wxBoxSizer(wxHORIZONTAL);
    directionRow->Add(m_byColumn, 0, wxRIGHT, 10);
    directionRow->Add(m_byRows);
    settings->Add(directionRow);
    settings->Add(cellLabel, 0, wxALIGN_CENTER_VERTICAL);
    settings->Add(m_cell);
    settings->Add(sheetLabel, 0, wxALIGN_CENTER_VERTICAL);
    settings->Add(m_sheet);
    settings->AddSpacer(0);
    settings->Add(m_visibility);

    auto* listButtons = new wxBoxSizer(wxVERTICAL);
    for (wxButton* button : {m_up, m_down, blank, remove, reset})
        listButtons->Add(button, 0, wxBOTTOM | wxEXPAND, 4);
    auto* listRow = new wxBoxSizer(wxHORIZONTAL);
    listRow->Add(m_order, 1, wxEXPAND | wxRIGHT, 5);
    listRow->Add(listButtons);
    auto* left = new wxBoxSizer(wxVERTICAL);
    left->Add(settings, 0, wxEXPAND | wxBOTTOM, 8);
    left->Add(orderLabel, 0, wxBOTTOM, 3);
    left->Add(listRow, 1, wxEXPAND);
    auto* buttons = new wxBoxSizer(wxVERTICAL);
    buttons->Add(ok, 0, wxBOTTOM, 5);
    buttons->Add(cancel);
    auto* top = new wxBoxSizer(wxHORIZONTAL);
    top->Add(left, 1, wxALL | wxEXPAND, 8);
    top->Add(buttons, 0, wxALL, 8);
    SetSizerAndFit(top);
    // Return and keypad Enter press OK even while a text box has the focus, unless the focus is on
    // a button.
    PressDefaultOnReturn(this);
    // Must follow SetSizerAndFit: it reads the sizer's minimum size and may move every control
    // into a scrolled window.
    ScrollIfTooLarge(this);

    // wxEVT_INIT_DIALOG comes from InitDialog, which ShowModal calls, so the controls are refilled
    // from the globals each time the dialog is shown.
    Bind(wxEVT_INIT_DIALOG, &CExcelDlg::OnInitDialog, this);
    // Only OK is bound; Cancel takes wxDialog's own handling and leaves every global as it was.
    Bind(wxEVT_BUTTON, &CExcelDlg::OnOK, this, wxID_OK);
    Bind(wxEVT_BUTTON, &CExcelDlg::OnBrowse, this, kIdBrowse);
    Bind(wxEVT_BUTTON, &CExcelDlg::OnDown, this, kIdDown);
    Bind(wxEVT_BUTTON, &CExcelDlg::OnUp, this, kIdUp);
    Bind(wxEVT_LISTBOX, &CExcelDlg::OnSelchangeOrder, this, kIdOrder);
    Bind(wxEVT_BUTTON, &CExcelDlg::OnBlank, this, kIdBlank);
    Bind(wxEVT_BUTTON, &CExcelDlg::OnDelete, this, kIdDelete);
    Bind(wxEVT_BUTTON, &CExcelDlg::OnReset, this, kIdReset);
}

void CExcelDlg::AddDefaultOrder() {
    // The enabled fields in their fixed order; field 0 has no name and is never listed.
    int added = 0;
    // Stops after kMaxListedFields names, so the list still fits kOutputFieldCount rows once the
    // callers append the end mark.
    for (int n = 0; n < kFieldCount && added < kMaxListedFields; ++n) {
        if (g_FieldEnabled[n] != 0 && *g_FieldDisplayNames[n] != '\0') {
            m_order->Append(g_FieldDisplayNames[n]);
            ++added;
        }
    }
}

void CExcelDlg::OnInitDialog(wxInitDialogEvent&) {
    m_order->Clear();
    // With the stored file "0", the stored field list is ignored and the default order is shown;
    // the file box is not set.
    if (g_ExcelFile != "0") {
        m_file->ChangeValue(PathFromBytes(g_ExcelFile));
        for (int k = 0; k < kMaxListedFields; ++k) {
            const std::string& name = g_OutputFields[k];
            // Copying stops at the first empty name or end mark, and the one mark is appended
            // below, so the list ends with the mark even when none was stored.
            if (name.empty() || name == kEndMark)
                break;
            m_order->Append(FromBytes(name));
        }
    } else {
        AddDefaultOrder();
    }
    m_order->Append(kEndMark);
    m_sheet->ChangeValue(wxString::Format("%d", g_ExcelSheet));
    m_cell->ChangeValue(FromBytes(g_ExcelCell));
    (wxString(FromBytes(g_ExcelDisplay)).IsSameAs("Row", false) ? m_byRows : m_byColumn)->SetValue(true);
    m_visibility->SetValue(g_ExcelVisibility != 0);
    // Deferred with CallAfter, so the focus is given once the dialog is up.
    FocusFirstControl(this);
}

void CExcelDlg::UpdateMoveButtons() {
    const int selected = m_order->GetSelection();
    // With no selection both buttons are off; otherwise Up is off on the first row and Down on the
    // last, e.g. with 3 rows and row 2 selected only Up is on.
    if (selected == wxNOT_FOUND) {
        m_up->Disable();
        m_down->Disable();
        return;
    }
    m_up->Enable(selected != 0);
    m_down->Enable(selected != static_cast<int>(m_order->GetCount()) - 1);
}

void CExcelDlg::OnSelchangeOrder(wxCommandEvent&) {
    UpdateMoveButtons();
}

void CExcelDlg::MoveItem(int from, int to) {
    const wxString text = m_order->GetString(from);
    m_order->Freeze();
    // Delete shifts the later rows up, so inserting at `to` lands right for a one-step move:
    // A,B,C,D moving B from 1 to 2 gives A,C,D, then A,C,B,D.
    m_order->Delete(from);
    m_order->Insert(text, to);
    m_order->SetSelection(to);
    m_order->Thaw();
    UpdateMoveButtons();
}

void CExcelDlg::OnUp(wxCommandEvent&) {
    // The buttons can be stale after the selection was set by the dialog itself; a move past either
    // end would drop the item, so it is refused here as well.
    const int selected = m_order->GetSelection();
    if (selected != wxNOT_FOUND && selected > 0)
        MoveItem(selected, selected - 1);
}

void CExcelDlg::OnDown(wxCommandEvent&) {
    const int selected = m_order->GetSelection();
    // The Down bound: e.g. 4 rows with row 3 selected gives 4 < 4, which is false, so nothing
    // moves.
    if (selected != wxNOT_FOUND && selected + 1 < static_cast<int>(m_order->GetCount()))
        MoveItem(selected, selected + 1);
}

void CExcelDlg::OnDelete(wxCommandEvent&) {
    const int selected = m_order->GetSelection();
    // No selection gives empty text, which leads to the "select" message below.
    const std::string text = selected == wxNOT_FOUND ? "" : ToBytes(m_order->GetString(selected));
    // Matching is by text, so any row holding the end mark text is refused.
    if (text == kEndMark) {
        PondraMessageBox("Cannot delete end of field marking!", wxOK | wxICON_EXCLAMATION, this);
    } else if (!text.empty()) {
        m_order->Delete(selected);
        UpdateMoveButtons();
    } else {
        PondraMessageBox("Please select a delete field!", wxOK | wxICON_EXCLAMATION, this);
    }
}

void CExcelDlg::OnBlank(wxCommandEvent&) {
    // The filler goes after the end mark; it counts only once it is moved up above it.
    m_order->SetSelection(m_order->Append(kBlank));
    UpdateMoveButtons();
}

void CExcelDlg::OnReset(wxCommandEvent&) {
    m_order->Clear();
    // Always the default order, whatever is stored and whatever g_ExcelFile holds.
    AddDefaultOrder();
    m_order->Append(kEndMark);
    UpdateMoveButtons();
}

void CExcelDlg::OnBrowse(wxCommandEvent&) {
    // Cancelling the file chooser keeps the name that was there, and so does a path that cannot
    // be stored (the message says why).
    const std::string chosen = Chooser()(this);
    std::string path;
    // An empty result is a cancelled chooser; TakeTypedPath fills `path` only when it accepts the
    // path.
    if (!chosen.empty() &&
        TakeTypedPath(PathFromBytes(chosen), "file name", settings_keys::kExcel, this, &path))
        m_file->ChangeValue(PathFromBytes(path));
}

void CExcelDlg::OnOK(wxCommandEvent&) {
    // The next reading starts again at the start cell, whatever becomes of this press.
    g_ExcelNextCell.clear();
    // Every check runs even after one fails, so each message is shown in turn and each valid value
    // is stored even if the dialog stays open.
    bool failed = false;

    // Starts at the stored sheet because ParseInteger leaves it unchanged on failure, so a bad
    // entry stores the old sheet again below.
    int sheet = g_ExcelSheet;
    if (!ParseInteger(ToBytes(m_sheet->GetValue()), &sheet)) {
        PondraMessageBox("Please enter an integer.", wxOK | wxICON_EXCLAMATION, this);
        m_sheet->SetFocus();
        failed = true;
    }

    std::string file;
    if (!TakeTypedPath(m_file->GetValue(), "file name", settings_keys::kExcel, this, &file)) {
        failed = true;
    } else if (file.empty()) {
        PondraMessageBox("File Name is empty!", wxOK | wxICON_EXCLAMATION, this);
        failed = true;
    } else {
        g_ExcelFile = file;
    }

    std::string cell;
    const bool cellTaken = TakeTypedText(m_cell->GetValue(), "start cell", settings_keys::kCell, this, &cell);
    if (cellTaken) {
        ToUpperAscii(&cell);
        // The uppercased text goes back to the box, so "a1" shows as "A1" even if a later check
        // fails.
        m_cell->ChangeValue(FromBytes(cell));
    }
    if (!cellTaken) {
        failed = true;
    } else if (!IsCellStart(cell)) {
        PondraMessageBox("Invalid coordinate at Cell Start!", wxOK | wxICON_EXCLAMATION, this);
        failed = true;
    } else {
        g_ExcelCell = cell;
    }

    // Zero and negatives are refused: "0" parses but stops here.
    if (sheet < 1) {
        PondraMessageBox("Excel sheet number only allows positive number!", wxOK | wxICON_EXCLAMATION, this);
        failed = true;
    } else {
        g_ExcelSheet = sheet;
    }

    // These are stored with no check; byRows and the display text stay in step (1 with "Row", 0
    // with "Col"), and OnInitDialog reads the text back.
    const int byRows = m_byRows->GetValue() ? 1 : 0;
    g_ExcelVisibility = m_visibility->GetValue() ? 1 : 0;
    g_ExcelByRows = byRows;
    g_ExcelDisplay = byRows ? "Row" : "Col";

    // The list up to and with its end mark; entries after the copied mark keep their contents,
    // as the output reads no further than the mark.
    bool markCopied = false;
    const int count = static_cast<int>(m_order->GetCount());
    // Copying ends at kOutputFieldCount rows; with a mark below that row, the slots above are
    // already overwritten when the message appears.
    for (int k = 0; k < count && k < kOutputFieldCount; ++k) {
        g_OutputFields[k] = ToBytes(m_order->GetString(k));
        if (g_OutputFields[k] == kEndMark) {
            markCopied = true;
            break;
        }
    }
    if (!markCopied) {
        PondraMessageBox(
            "Only allow less than 32 lines.\nMake sure there is no blank line after end of field "
            "marking.",
            wxOK | wxICON_EXCLAMATION, this);
        // Returns without closing, whatever the other checks gave; values already written stay
        // written.
        return;
    }
    // Closes only when no check failed.
    if (!failed)
        EndDialog(wxID_OK);
}
