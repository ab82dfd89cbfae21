/*
 * Shows one check box per listed scale device in a scrolling dialog, with the explanation and the
 * OK button above the boxes. The base class builds the frame in its constructor and builds the
 * boxes once, on the first init-dialog event. For that it asks the derived class which devices to
 * list (Lists), what each box says and in which font (Label, LabelFont), and which device int the
 * box mirrors (Flag); MakeFonts runs before any LabelFont call. Each click writes the box's state
 * straight into that device field, so OK and Cancel only tear the boxes down and close. Box k has
 * id kFirstBoxId + k, and m_listedScales[k] holds its device's index in g_DeviceList.
 */
#include "dialogs/scale_check_dlgs.h"

#include "comms/device.h"
#include "dialogs/dialog_units.h"
#include "gui_base/text.h"

#include <algorithm>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/panel.h>
#include <wx/stattext.h>

namespace {
constexpr int kRowStep = 24;         // pixels between two rows of boxes, more where a box is taller
constexpr int kOkBelowLastRow = 36;  // the OK button's distance below the top of the last row, as much
                                     // more as a row is
constexpr int kRowsShownAtOnce = 10; // from 30 boxes on, the window shows ten rows and scrolls
constexpr int kColumns = 3;
// Box ids run from kFirstBoxId to kFirstBoxId + kMaxScales - 1, which keeps them below the
// toolkit's reserved ids such as wxID_OK.
static_assert(ScaleCheckDialog::kFirstBoxId + kMaxScales <= wxID_LOWEST, "a box id would be the toolkit's");
} // namespace

ScaleCheckDialog::ScaleCheckDialog(wxWindow* parent, const wxString& caption, const wxString& explanation)
    : wxDialog(parent, wxID_ANY, caption, wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX) {
    // On a screen narrower than the layout, as wide as the screen allows: the boxes' columns and the
    // explanation follow the dialog's width.
    const wxSize layout = DialogSize(this, 380, 40);
    SetClientSize(std::min(layout.x, ClientRoom(this).x), layout.y);
    // A top-level window cannot carry a scroll bar itself here, so everything sits on one panel
    // that fills the dialog and scrolls.
    m_body = new wxPanel(this, wxID_ANY, wxPoint(0, 0), GetClientSize(), wxVSCROLL | wxALWAYS_SHOW_SB);
    // The explanation wraps within the dialog, as far from its right edge as from its left; the OK
    // button stands below it, not on its second line, and the dialog grows by what that takes.
    const wxPoint textAt = DialogPoint(this, 20, 10);
    // The text is as wide as the client area less the left margin twice over, so its right margin
    // equals its left; it starts one 15-unit line high.
    auto* text = new wxStaticText(m_body, wxID_ANY, explanation, textAt,
                                  wxSize(GetClientSize().x - 2 * textAt.x, DialogSize(this, 0, 15).y));
    text->Wrap(text->GetSize().x);
    // Wrapping at that width can take more lines, so the height becomes the wrapped text's best
    // height, never less than the single line it started with.
    text->SetSize(text->GetSize().x, std::max(text->GetSize().y, text->GetBestSize().y));
    // The OK button keeps its usual top at 15 units unless the text reaches lower; then it sits 6
    // pixels under the text's bottom edge.
    const int okTop = std::max(DialogPoint(this, 0, 15).y, text->GetRect().GetBottom() + 6);
    m_ok = new wxButton(m_body, wxID_OK, "OK", wxPoint(DialogPoint(this, 168, 0).x, okTop),
                        DialogSize(this, 45, 14));
    m_ok->SetDefault();
    PressDefaultOnReturn(this);
    KeepOnScreen(this);
    // grown is zero for a one-line explanation; otherwise it is how far the button moved down, and
    // the client area and the scrolling panel grow by exactly that much.
    const int grown = okTop - DialogPoint(this, 0, 15).y;
    SetClientSize(GetClientSize() + wxSize(0, grown));
    m_body->SetSize(GetClientSize());

    Bind(wxEVT_INIT_DIALOG, &ScaleCheckDialog::OnInitDialog, this);
    // This takes every check box event with no id range, so OnBoxClicked filters the ids itself.
    Bind(wxEVT_CHECKBOX, &ScaleCheckDialog::OnBoxClicked, this);
    Bind(wxEVT_BUTTON, &ScaleCheckDialog::OnOK, this, wxID_OK);
    Bind(wxEVT_BUTTON, &ScaleCheckDialog::OnCancel, this, wxID_CANCEL);
    // The close box and Esc end the dialog the same way.
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) {
        // OnCancel never reads its event, so this one only has to match the signature; the close
        // event is not skipped, and OnCancel does the closing.
        wxCommandEvent cancel(wxEVT_BUTTON, wxID_CANCEL);
        OnCancel(cancel);
    });
    // Every kind of scroll event goes to OnVScroll and then to ScrollBy, but only line, page and
    // thumb-release events move the body there.
    for (const wxEventTypeTag<wxScrollWinEvent>& type :
         {wxEVT_SCROLLWIN_LINEUP, wxEVT_SCROLLWIN_LINEDOWN, wxEVT_SCROLLWIN_PAGEUP, wxEVT_SCROLLWIN_PAGEDOWN,
          wxEVT_SCROLLWIN_THUMBRELEASE, wxEVT_SCROLLWIN_THUMBTRACK, wxEVT_SCROLLWIN_TOP,
          wxEVT_SCROLLWIN_BOTTOM})
        m_body->Bind(type, &ScaleCheckDialog::OnVScroll, this);
}

void ScaleCheckDialog::OnInitDialog(wxInitDialogEvent&) {
    if (m_initialised)
        return; // the layout is built once, however often the dialog is shown
    m_initialised = true;
    wxRect window = GetRect();
    const int w = window.width / 4;
    // The window is split into quarters: each box is a quarter wide, and the columns start at
    // 1/24, 3/8 and 17/24 of the width. A 400-pixel window gives w = 100 and columns at 16, 150
    // and 283.
    const int columnX[kColumns] = {w / 6, 3 * w / 2, 17 * w / 6};
    // Rows are counted down from the OK button's top as the constructor left it; 40 stands in when
    // there is no button.
    const int referenceTop = m_ok ? m_ok->GetPosition().y : 40;

    MakeFonts(GetFont());

    int y = referenceTop;
    int rememberedY = 0;
    auto* probe = new wxCheckBox(m_body, wxID_ANY, "Scale");
    // A throwaway box measures how tall a check box is in this font, and the row step widens from
    // 24 pixels when a box needs more; a 26-pixel box gives a step of 28.
    const int rowStep = std::max(kRowStep, probe->GetBestSize().y + 2);
    probe->Destroy();
    for (int i = 0; i < g_DeviceCount; ++i) {
        Device& dev = *g_DeviceList[static_cast<std::size_t>(i)];
        // Only listed devices get a box, so k counts boxes, not devices: box ids stay dense while
        // device indexes may skip.
        if (!Lists(dev))
            continue;
        const int k = ListedCount();
        // Boxes 0, 3, 6 and so on start new rows. y steps down before the first box of each row,
        // so the first row already sits one step below the OK button's original top.
        if (k % kColumns == 0)
            y += rowStep;
        auto* box = new wxCheckBox(m_body, kFirstBoxId + k, FromBytes(Label(dev)),
                                   wxPoint(columnX[k % kColumns], y), wxSize(w, wxDefaultCoord));
        box->SetFont(LabelFont(dev));
        // Any non-zero flag shows as checked.
        box->SetValue(Flag(dev) != 0);
        m_boxes.push_back(box);
        // The device index is kept at the box's position, so OnBoxClicked can find the device from
        // the box id.
        m_listedScales.push_back(i);
        // On the 30th listed box, rememberedY keeps the top of the tenth row, which later sets how
        // tall the visible window stays.
        if (ListedCount() == kColumns * kRowsShownAtOnce)
            rememberedY = y;
    }

    // delta moves the OK button from above the boxes to 36 pixels below the last row's top, plus
    // however much the row step exceeds 24. Seven boxes at a 24-pixel step make three rows, y -
    // referenceTop = 72 and delta = 108; with no boxes delta is just 36.
    const int delta = std::max(y - referenceTop, 0) + kOkBelowLastRow + (rowStep - kRowStep);
    if (m_ok)
        m_ok->Move(m_ok->GetPosition().x, m_ok->GetPosition().y + delta);
    window.height += delta;
    SetSize(window);
    // m_fullRect keeps the height that shows every row, and ScrollRange is its difference from the
    // height finally shown.
    m_fullRect = window;
    if (rememberedY != 0) {
        // With 30 or more boxes the window shrinks back to its original height plus rememberedY,
        // and the rows that no longer fit are reached by scrolling.
        window.height += rememberedY - delta;
        SetSize(window);
    }
    m_finalHeight = window.height;
    m_scrollPosition = 0;

    const int range = ScrollRange();
    m_body->SetSize(GetClientSize());
    // The thumb is a tenth of the range, and the total is the range plus that thumb, so thumb
    // positions run from 0 to range: a range of 200 gives a thumb of 20 and a total of 220. With
    // fewer than 30 boxes the range is 0.
    m_body->SetScrollbar(wxVERTICAL, 0, range / 10, range + range / 10);
    TransferDataToWindow();
}

int ScaleCheckDialog::ScrollRange() const {
    return std::max(m_fullRect.height - m_finalHeight, 0);
}

void ScaleCheckDialog::ScrollBy(wxEventType type, int thumbPosition) {
    // A line moves a hundredth of the range and a page a tenth, each clamped so the position stays
    // within 0..range; a range of 250 gives steps of 2 and 25. Thumb release jumps straight to the
    // thumb's position, while dragging, top and bottom return without a change.
    const int range = m_fullRect.height - m_finalHeight;
    const int pos = m_scrollPosition;
    int step = 0;
    if (type == wxEVT_SCROLLWIN_LINEUP && pos > 0)
        step = -std::min(pos, range / 100);
    else if (type == wxEVT_SCROLLWIN_LINEDOWN && pos < range)
        step = std::min(range - pos, range / 100);
    else if (type == wxEVT_SCROLLWIN_PAGEUP && pos > 0)
        step = -std::min(pos, range / 10);
    else if (type == wxEVT_SCROLLWIN_PAGEDOWN && pos < range)
        step = std::min(range - pos, range / 10);
    else if (type == wxEVT_SCROLLWIN_THUMBRELEASE)
        step = thumbPosition - pos;
    else
        return;
    m_scrollPosition = pos + step;
    // The scroll bar always takes the new position; the children move up by step pixels only when
    // the position changed, so their offset keeps matching m_scrollPosition.
    m_body->SetScrollPos(wxVERTICAL, m_scrollPosition, true);
    if (step != 0)
        m_body->ScrollWindow(0, -step);
}

void ScaleCheckDialog::OnVScroll(wxScrollWinEvent& event) {
    // Horizontal events are dropped, since the panel carries only a vertical bar.
    if (event.GetOrientation() == wxVERTICAL)
        ScrollBy(event.GetEventType(), event.GetPosition());
}

void ScaleCheckDialog::OnBoxClicked(wxCommandEvent& event) {
    const int k = event.GetId() - kFirstBoxId;
    // Ids that belong to no listed box are ignored.
    if (k < 0 || k >= ListedCount())
        return;
    const int i = m_listedScales[static_cast<std::size_t>(k)];
    // The device index is checked again against the current g_DeviceCount, then the box's state
    // goes straight into the device field Flag returns: 1 when checked, 0 when not.
    if (i >= 0 && i < g_DeviceCount)
        Flag(*g_DeviceList[static_cast<std::size_t>(i)]) = Box(k)->GetValue() ? 1 : 0;
}

void ScaleCheckDialog::OnOK(wxCommandEvent& event) {
    // Every click was already stored by OnBoxClicked, so OK has nothing to copy and ends the same
    // way as Cancel.
    OnCancel(event);
}

void ScaleCheckDialog::OnCancel(wxCommandEvent&) {
    // The boxes are destroyed and both lists emptied together, which keeps box k and
    // m_listedScales[k] in step; the dialog then closes with wxID_CANCEL whichever button was
    // pressed.
    for (wxCheckBox*& box : m_boxes) {
        box->Destroy();
        box = nullptr;
    }
    m_boxes.clear();
    m_listedScales.clear();
    CloseDialog(this, wxID_CANCEL);
}

CScaleCommsStatus::CScaleCommsStatus(wxWindow* parent)
    : ScaleCheckDialog(
          parent, "Scale Communication Status",
          "The status (Good/Error/None) of the last communication with the scales. Uncheck a scale "
          "to suspend communication with it.") {}

bool CScaleCommsStatus::Lists(const Device& dev) const {
    // Every device not marked deleted gets a box, whether or not its communication is active.
    return dev.m_deleted == 0;
}

std::string CScaleCommsStatus::Label(const Device& dev) const {
    // Any session state other than good or error reads as None; for example, a label reads "name -
    // Error".
    const char* status = dev.m_sessionState == kSessionGood    ? "Good"
                         : dev.m_sessionState == kSessionError ? "Error"
                                                               : "None";
    return dev.m_name + " - " + status;
}

const wxFont& CScaleCommsStatus::LabelFont(const Device& dev) const {
    return dev.m_sessionState == kSessionGood    ? m_goodFont
           : dev.m_sessionState == kSessionError ? m_errorFont
                                                 : m_noneFont;
}

int& CScaleCommsStatus::Flag(Device& dev) const {
    // Unchecking a scale here clears m_active, the same field CTransferSelect lists by.
    return dev.m_active;
}

void CScaleCommsStatus::MakeFonts(const wxFont& dialogFont) {
    m_noneFont = dialogFont;
    m_goodFont = dialogFont;
    m_errorFont = dialogFont;
    // Only the error font differs: its weight is doubled and capped at 1000, so a normal 400
    // becomes 800.
    m_errorFont.SetNumericWeight(std::min(dialogFont.GetNumericWeight() * 2, 1000));
}

CTransferSelect::CTransferSelect(wxWindow* parent)
    : ScaleCheckDialog(
          parent, "Transfer Select",
          "Select the scales from which data will be retrieved by the 'Get' request in Command mode.") {}

bool CTransferSelect::Lists(const Device& dev) const {
    // Only devices with communication active are offered, so a scale unchecked in
    // CScaleCommsStatus has no box here.
    return dev.m_active != 0;
}

std::string CTransferSelect::Label(const Device& dev) const {
    return dev.m_name;
}

const wxFont& CTransferSelect::LabelFont(const Device&) const {
    return m_font;
}

int& CTransferSelect::Flag(Device& dev) const {
    return dev.m_gettable;
}

void CTransferSelect::MakeFonts(const wxFont& dialogFont) {
    m_font = dialogFont;
}
