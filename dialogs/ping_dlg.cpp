/*
 * Shows the output of a ping run against m_address, which the caller sets before showing the
 * dialog. m_worker runs the echoes and reports through m_messages. WorkerMessages::PostMessage
 * turns each report into a wxThreadEvent queued to the dialog, so the text is added on the GUI
 * thread. Retry stays disabled while a run is going, which is also what keeps StartPing from
 * starting a second, overlapping run.
 */
#include "dialogs/ping_dlg.h"

#include "dialogs/dialog_units.h"
#include "gui_base/text.h"

#include <wx/button.h>
#include <wx/settings.h>
#include <wx/textctrl.h>

namespace {
// Number of echoes each run asks the worker for.
constexpr int kEchoesPerRun = 4;
}

void CPingDlg::WorkerMessages::PostMessage(unsigned message, std::uintptr_t wParam, std::intptr_t lParam) {
    // The message number becomes the event id, so the Bind calls in the constructor route line and
    // done messages to different handlers.
    auto* event = new wxThreadEvent(wxEVT_THREAD, static_cast<int>(message));
    if (message == WM_PING_LINE) {
        event->SetInt(static_cast<int>(wParam));
        // Only line messages carry text; it travels through lParam and is fetched with
        // TakePostedText.
        event->SetString(FromBytes(TakePostedText(lParam)));
    }
    // wxQueueEvent takes ownership of the event and may be called from a thread other than the GUI
    // one.
    wxQueueEvent(m_dialog, event);
}

CPingDlg::CPingDlg(wxWindow* parent) : wxDialog(parent, wxID_ANY, "Ping Test") {
    SetClientSize(DialogSize(this, 246, 185));
    m_output = new wxTextCtrl(this, IDC_PING_OUTPUT, "", DialogPoint(this, 10, 10),
                              DialogSize(this, 224, 140), wxTE_MULTILINE | wxTE_READONLY);
    // The output is read-only but should look like a normal edit.
    m_output->SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW));
    m_retry = new wxButton(this, IDC_RETRY, "Retry", DialogPoint(this, 52, 160), DialogSize(this, 50, 14));
    m_retry->SetDefault();
    new wxButton(this, IDC_CLOSE, "Close", DialogPoint(this, 142, 160), DialogSize(this, 50, 14));
    // Esc acts like the Close button.
    SetEscapeId(IDC_CLOSE);
    PressDefaultOnReturn(this);
    ScrollIfTooLarge(this);

    Bind(wxEVT_INIT_DIALOG, &CPingDlg::OnInitDialog, this);
    Bind(wxEVT_THREAD, &CPingDlg::OnPingText, this, WM_PING_LINE);
    Bind(wxEVT_THREAD, &CPingDlg::OnPingDone, this, WM_PING_DONE);
    Bind(wxEVT_BUTTON, &CPingDlg::OnRetry, this, IDC_RETRY);
    Bind(wxEVT_BUTTON, &CPingDlg::OnCloseButton, this, IDC_CLOSE);
}

void CPingDlg::OnInitDialog(wxInitDialogEvent&) {
    // OnInitDialog reads m_address, so it must be set before ShowModal.
    SetTitle("Ping " + FromBytes(m_address));
    StartPing();
}

void CPingDlg::StartPing() {
    // A disabled Retry means a run is still in progress.
    if (!m_retry->IsEnabled())
        return;
    m_retry->Disable();
    m_worker.Start(kEchoesPerRun, m_address, &m_messages);
}

void CPingDlg::OnPingText(wxThreadEvent& event) {
    // The caret goes to the end first so the new text lands after the old text and the view
    // follows it.
    m_output->SetInsertionPointEnd();
    m_output->ShowPosition(m_output->GetLastPosition());
    // The lines end in CR LF; the edit here breaks lines at LF alone.
    wxString text = event.GetString();
    // Example: a line "Reply\r\n" is appended as "Reply\n".
    text.Replace("\r\n", "\n");
    m_output->AppendText(text);
}

void CPingDlg::OnPingDone(wxThreadEvent&) {
    m_retry->Enable();
}

void CPingDlg::OnRetry(wxCommandEvent&) {
    StartPing();
}

void CPingDlg::OnCloseButton(wxCommandEvent&) {
    // Closing always reports wxID_CANCEL; the dialog changes no settings.
    CloseDialog(this, wxID_CANCEL);
}
