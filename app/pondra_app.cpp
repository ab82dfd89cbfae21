/*
 * The application object and its single-document manager. The command line may name a start
 * document; OnInit installs end-signal handlers, then InitInstance sets up the per-user file
 * profile, loads the recent-file list and window placement, creates the main frame, opens a
 * document and shows the frame. The manager holds a pointer to the frame, so history changes
 * refresh its recent-files menu and documents can reach it. On exit, placement and history go back
 * to the profile before the manager is released.
 */
#include "app/pondra_app.h"

#include "app/main_frame.h"
#include "app/pondra_doc.h"
#include "comms/settings.h"
#include "dialogs/about_dialog.h"
#include "platform/x11_display_end.h"

#include <csignal>

#include <wx/cmdline.h>
#include <wx/config.h>
#include <wx/fileconf.h>
#include <wx/filehistory.h>
#include <wx/filename.h>
#include <wx/stdpaths.h>

// These start values equal the defaults in kWindowValues, so before LoadWindowSettings runs they
// match what a profile without the keys gives.
int g_WindowState = 1;
int g_WindowTop = 50;
int g_WindowLeft = 50;
int g_WindowBottom = 400;
int g_WindowRight = 600;

namespace {

constexpr const char* kVendor = "Kestrant Scales";
constexpr const char* kRecentFilesSection = "/Recent File List";

// Pairs a profile key with the global it fills and the value used when the key is absent.
struct ProfileValue {
    const char* key;
    int* value;
    int defaultValue;
};

// The placement values in the order they are read and written.
const ProfileValue kWindowValues[] = {
    {"/Settings/WindowState", &g_WindowState, 1},   {"/Settings/WindowTop", &g_WindowTop, 50},
    {"/Settings/WindowLeft", &g_WindowLeft, 50},    {"/Settings/WindowBottom", &g_WindowBottom, 400},
    {"/Settings/WindowRight", &g_WindowRight, 600},
};

} // namespace

// The base class is initialised here, not by its own constructor: a constructor calls only its own
// class's OnCreateFileHistory, which would keep nine files.
CPondraDocManager::CPondraDocManager() : wxDocManager(0, false) {
    SetMaxDocsOpen(1);
    Initialize();
}

wxFileHistory* CPondraDocManager::OnCreateFileHistory() {
    return new wxFileHistory(4);
}

// The base class updates the list first, so the refresh shows the new entry. m_frame is null
// before SetMainFrame and after a failed start.
void CPondraDocManager::AddFileToHistory(const wxString& file) {
    wxDocManager::AddFileToHistory(file);
    if (m_frame)
        m_frame->RefreshRecentFiles();
}

void CPondraDocManager::RemoveFileFromHistory(size_t i) {
    wxDocManager::RemoveFileFromHistory(i);
    if (m_frame)
        m_frame->RefreshRecentFiles();
}

CMainFrame* CPondraDocManager::MainFrameOf(wxDocument* doc) {
    // Gives null for a null document or for one whose manager is not a CPondraDocManager.
    auto* manager = doc ? dynamic_cast<CPondraDocManager*>(doc->GetDocumentManager()) : nullptr;
    return manager ? manager->GetMainFrame() : nullptr;
}

void UseProgramProfile() {
    // Get(false) does not create a default profile, so one set earlier is kept.
    if (wxConfigBase::Get(false))
        return;
    // With the XDG layout, GetUserConfigDir gives the XDG configuration folder rather than the
    // home folder.
    wxStandardPaths::Get().SetFileLayout(wxStandardPaths::FileLayout_XDG);
    wxFileName file(wxStandardPaths::Get().GetUserConfigDir(), "Pondra.conf");
    file.AppendDir(kVendor);
    // Creates missing parent folders, so wxFileConfig can write the file when it flushes.
    file.Mkdir(wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
    wxConfigBase::Set(
        new wxFileConfig("Pondra", kVendor, file.GetFullPath(), wxString(), wxCONFIG_USE_LOCAL_FILE));
}

CPondraApp::CPondraApp() {
    SetAppName("Pondra");
    SetVendorName(kVendor);
    Bind(wxEVT_MENU, &CPondraApp::OnAppAbout, this, wxID_ABOUT);
}

void CPondraApp::OnInitCmdLine(wxCmdLineParser& parser) {
    wxApp::OnInitCmdLine(parser);
    // One optional positional argument; only the first one is kept.
    parser.AddParam("document", wxCMD_LINE_VAL_STRING, wxCMD_LINE_PARAM_OPTIONAL);
}

bool CPondraApp::OnCmdLineParsed(wxCmdLineParser& parser) {
    if (parser.GetParamCount() > 0)
        m_startDocument = parser.GetParam(0);
    return wxApp::OnCmdLineParsed(parser);
}

bool CPondraApp::OnInit() {
    if (!wxApp::OnInit())
        return false;
    // Ended by the system (the desktop session ends, or the program is told to stop), Pondra cannot
    // ask whether to save: it saves the workbook of the transfer at once, writes the readings that
    // the data log holds or keeps them for the next start, then ends as it was told. Set before the
    // start, which may already start the transfer.
    for (const int signal : {SIGTERM, SIGHUP})
        SetSignalHandler(signal, &CPondraApp::OnEndSignal);
    if (!InitInstance())
        return false;
    // The frame is looked up when the display ends, so nothing is saved if it is already gone.
    platform::RunBeforeDisplayEnds([] {
        if (CMainFrame* frame = wxGetApp().GetMainFrame()) {
            frame->SaveWorkbookBeforeTheEnd(false);
            frame->CloseLogBeforeTheEnd(false);
        }
    });
    return true;
}

// Runs from the event loop, not inside the signal's handler.
void CPondraApp::OnEndSignal(int signal) {
    if (CMainFrame* frame = wxGetApp().GetMainFrame()) {
        frame->SaveWorkbookBeforeTheEnd(true);
        frame->CloseLogBeforeTheEnd(true);
    }
    // Restoring the default action and raising again ends the process by the same signal the
    // system sent.
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

int CPondraApp::OnExit() {
    // Runs before the base class, which deletes the global profile, so placement and history can
    // still be written.
    ExitInstance();
    return wxApp::OnExit();
}

void CPondraApp::LoadWindowSettings() {
    wxConfigBase* profile = wxConfigBase::Get();
    for (const ProfileValue& v : kWindowValues)
        *v.value = static_cast<int>(profile->ReadLong(v.key, v.defaultValue));
}

void CPondraApp::SaveWindowSettings() {
    wxConfigBase* profile = wxConfigBase::Get();
    for (const ProfileValue& v : kWindowValues)
        profile->Write(v.key, static_cast<long>(*v.value));
    // Writes the file now rather than waiting until the profile is deleted.
    profile->Flush();
}

bool CPondraApp::InitInstance(const std::string& settingsPath) {
    UseProgramProfile();
    m_docManager = std::make_unique<CPondraDocManager>();
    wxConfigBase* profile = wxConfigBase::Get();
    // FileHistoryLoad reads keys relative to the current path, so the section is selected first
    // and the path returns to the root afterwards.
    profile->SetPath(kRecentFilesSection);
    m_docManager->FileHistoryLoad(*profile);
    profile->SetPath("/");
    LoadWindowSettings();
    // The template registers itself with the manager, which owns and deletes it.
    new wxDocTemplate(m_docManager.get(), "Pondr", "*", "", "", "Pondr Document", "Pondr View",
                      CLASSINFO(CPondraDoc), CLASSINFO(CPondraView));

    auto* frame = new CMainFrame;
    // The pointer is cleared on each failure below, so the manager never keeps a destroyed frame.
    m_docManager->SetMainFrame(frame);
    if (!frame->Create(m_docManager.get(), settingsPath)) {
        frame->Destroy();
        m_docManager->SetMainFrame(nullptr);
        return false;
    }
    SetTopWindow(frame);
    frame->RefreshRecentFiles();

    // Without a command-line document a new one is created. wxDOC_SILENT opens the path without a
    // dialog. Either failure ends the start-up.
    const bool opened = m_startDocument.empty()
                            ? m_docManager->CreateNewDocument() != nullptr
                            : m_docManager->CreateDocument(m_startDocument, wxDOC_SILENT) != nullptr;
    if (!opened) {
        frame->Destroy();
        m_docManager->SetMainFrame(nullptr);
        return false;
    }
    frame->StartTransferOnStartUp();
    frame->DragAcceptFiles(true);
    // Starts minimised only for the "Mini" start-up, and never in "Test" output mode.
    if (g_StartUp == "Mini" && g_OutMode != "Test") {
        frame->Iconize(true);
        frame->Show();
    } else {
        frame->ShowWithoutActivating();
    }
    frame->Update();
    return true;
}

int CPondraApp::ExitInstance() {
    SaveWindowSettings();
    // Null if InitInstance never ran, so only the placement is written.
    if (m_docManager) {
        wxConfigBase* profile = wxConfigBase::Get();
        profile->SetPath(kRecentFilesSection);
        m_docManager->FileHistorySave(*profile);
        profile->SetPath("/");
        profile->Flush();
        m_docManager.reset();
    }
    return 0;
}

void CPondraApp::OnAppAbout(wxCommandEvent&) {
    CAboutDlg dialog;
    dialog.ShowModal();
}
