/*
 * Test helpers that run the program's main window inside the test process, each test with its own
 * temporary folder for the settings file and the profile. SetUp points the global config at that
 * folder and hooks message boxes so their texts and captions are recorded and answered with OK.
 * Start, CloseWindow, Restart and TearDown drive the app's start and exit. Pump runs events
 * between steps so deferred work such as window destruction takes place. The free functions give a
 * scale an idle worker that only ends when its stop event is set.
 */
#include "window_fixture.h"

#include "app/command_ids.h"
#include "comms/device.h"
#include "comms/settings.h"
#include "core/settings_file.h"
#include "gui_base/message_box.h"
#include "gui_base/text.h"

#include <wx/config.h>
#include <wx/dialog.h>
#include <wx/fileconf.h>
#include <wx/menu.h>
#include <wx/toplevel.h>
#include <wx/utils.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

void StartIdleWorker(Device* dev) {
    dev->m_worker = std::make_unique<platform::WorkerThread>();
    // The worker returns 0 when the stop event is set within the wait and 1 when the wait runs
    // out.
    dev->m_worker->Start("idle", [dev] { return dev->StopEvent.Wait(10000) ? 0u : 1u; });
}

bool WaitForEnd(Device* dev) {
    // The window forgets a stopped worker once it has ended.
    for (int i = 0; i < 500 && dev->m_worker && !dev->m_worker->HasEnded(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return !dev->m_worker || dev->m_worker->HasEnded();
}

bool WasStopped(const Device* dev) {
    // A null worker also counts as stopped.
    return dev->m_stopping != 0 || !dev->m_worker || dev->m_worker->HasEnded();
}

void EndIdleWorker(Device* dev) {
    dev->StopEvent.Set();
    EXPECT_TRUE(WaitForEnd(dev));
    if (dev->m_worker)
        dev->m_worker->Join();
}

ModalAnswerer::ModalAnswerer(int answer) : m_answer(answer) {
    // Each 20 ms tick ends at most one modal dialog, the first one found among the top-level
    // windows. A dialog opened from inside another's modal loop is handled on a later tick.
    m_timer.Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
        for (wxWindow* window : wxTopLevelWindows) {
            auto* dialog = dynamic_cast<wxDialog*>(window);
            if (dialog && dialog->IsModal()) {
                m_titles.push_back(ToBytes(dialog->GetTitle()));
                dialog->EndModal(m_answer);
                return;
            }
        }
    });
    m_timer.Start(20);
}

ModalAnswerer::~ModalAnswerer() {
    m_timer.Stop();
}

void WindowTest::SetUp() {
    char pattern[] = "/tmp/pondra-window-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    m_dir = pattern;
    // Set returns the previous global config, which is deleted here.
    delete wxConfigBase::Set(new wxFileConfig("Pondra", "Kestrant Scales",
                                              FromBytes((m_dir / "profile.conf").string()), wxString(),
                                              wxCONFIG_USE_LOCAL_FILE));
    DestroyDeviceList();
    ResetSettingsValues();
    g_WindowState = 1;
    // No box is shown. Each text and caption is kept in order and the call returns wxOK.
    SetMessageBoxHook([this](const std::string& text, const std::string& caption, long) {
        m_boxes.push_back(text);
        m_boxCaptions.push_back(caption);
        return wxOK;
    });
}

void WindowTest::TearDown() {
    if (Frame()) {
        // Destroy is deferred, so Pump lets the frame really go before Exit.
        Frame()->Destroy();
        Pump();
    }
    Exit();
    SetMessageBoxHook(nullptr);
    // Set(nullptr) hands back the profile config that SetUp installed, which is deleted here.
    delete wxConfigBase::Set(nullptr);
    DestroyDeviceList();
    std::error_code ignored;
    std::filesystem::remove_all(m_dir, ignored);
}

bool WindowTest::Start() {
    const bool started = wxGetApp().InitInstance(SettingsPath());
    Pump();
    return started && Frame() != nullptr;
}

bool WindowTest::StartWithDefaults() {
    std::string text = BuildDefaultSettingsText();
    // Puts "\r" before every "\n". The search goes on from at + 2 because the insertion moves the
    // "\n" one place on; "a\nb" becomes "a\r\nb" and the next search starts at index 3.
    for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 2))
        text.insert(at, "\r");
    WriteFile(SettingsPath(), text);
    return Start();
}

bool WindowTest::CloseWindow(int answer, bool byExitCommand) {
    if (!Frame())
        return true;
    {
        // The answerer must exist while Close or the exit command runs, because any exit question
        // is shown modally inside that call.
        ModalAnswerer answerer(answer);
        if (byExitCommand)
            Command(ID_APP_EXIT);
        else
            Frame()->Close();
        // Copied before the answerer's destructor stops its timer.
        m_dialogTitles = answerer.Titles();
    }
    Pump();
    return Frame() == nullptr;
}

void WindowTest::Exit() {
    if (wxGetApp().GetDocManager())
        wxGetApp().ExitInstance();
}

bool WindowTest::Restart() {
    // Destroy skips the close event, so the settings are saved here and no exit question comes.
    Frame()->SaveSettings();
    Frame()->Destroy();
    Pump();
    Exit();
    m_boxes.clear();
    return Start();
}

void WindowTest::Pump(int rounds) {
    for (int i = 0; i < rounds; ++i) {
        wxTheApp->ProcessPendingEvents();
        wxTheApp->ProcessIdle();
        wxYield();
        wxMilliSleep(5);
    }
}

void WindowTest::Command(int id) {
    // The frame is set as the event object, as for a real menu choice.
    wxCommandEvent event(wxEVT_MENU, id);
    event.SetEventObject(Frame());
    Frame()->ProcessWindowEvent(event);
    Pump();
}

bool WindowTest::IsEnabled(int id) {
    // Runs the update-UI handlers first so the menu item's enabled state is current; an id missing
    // from the menu bar gives false.
    Frame()->UpdateWindowUI(wxUPDATE_UI_RECURSE);
    wxMenuItem* item = Frame()->GetMenuBar()->FindItem(id);
    return item && item->IsEnabled();
}

std::string WindowTest::ReadFile(const std::filesystem::path& path) const {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    // A file that cannot be opened gives an empty string.
    text << in.rdbuf();
    return text.str();
}

void WindowTest::WriteFile(const std::filesystem::path& path, const std::string& text) const {
    std::ofstream(path, std::ios::binary) << text;
}

long WindowTest::ProfileValue(const char* key, long fallback) const {
    // A separate config on the same file reads what is on disk, not what the global config holds
    // in memory.
    wxFileConfig profile("Pondra", "Kestrant Scales", FromBytes((m_dir / "profile.conf").string()),
                         wxString(), wxCONFIG_USE_LOCAL_FILE);
    return profile.ReadLong(key, fallback);
}

void WindowTest::SetProfileValue(const char* key, long value) const {
    wxConfigBase::Get()->Write(key, value);
    // Flush writes the value to the file so a fresh reader sees it.
    wxConfigBase::Get()->Flush();
}
