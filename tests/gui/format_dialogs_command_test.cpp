/*
 * Checks when the commands that open the data format, output mode, hot key, scale and port dialogs
 * stop a running scale worker, and that the settings those workers read change only after the
 * worker has ended. The fixture helper starts an idle worker on the first device and runs a
 * command while a ModalAnswerer clicks a fixed button on each modal dialog. It records the dialog
 * titles and reports whether the worker was stopped. The helper takes the front of g_DeviceList,
 * so each test starts the window before calling it.
 */
#include "window_fixture.h"

#include "app/command_ids.h"
#include "comms/device.h"
#include "comms/settings.h"
#include "dialogs/dialog_driver.h"
#include "dialogs/output_mode.h"
#include "dialogs/port_dlg.h"
#include "dialogs/scale_set.h"

#include <chrono>
#include <functional>
#include <thread>

namespace {

using namespace dialog_test;

// Adds to WindowTest a helper that runs one command under a running worker and keeps the titles of
// the dialogs it showed.
class FormatDialogCommandTest : public WindowTest {
protected:
    // Runs the command with a scale running, answers its dialog, and says whether the scale stopped.
    bool StopsTheScale(int command, int answer) {
        // The list must not be empty, so the window has to be started first.
        Device* dev = g_DeviceList.front().get();
        // Clearing the stop flag and the event first means a stop from an earlier call in the same
        // test does not count for this one.
        dev->m_stopping = 0;
        dev->StopEvent.Reset();
        StartIdleWorker(dev);
        {
            // The answerer lives only for this block, so its answer covers just the dialogs this
            // command opens, and the titles are copied out before it goes.
            ModalAnswerer answerer(answer);
            Command(command);
            titles = answerer.Titles();
        }
        // Nothing but a stop ends the idle worker.
        const bool stopped = WasStopped(dev);
        // The worker is ended whether or not it was stopped, so the next call starts a fresh one.
        EndIdleWorker(dev);
        return stopped;
    }
    // Titles of the modal dialogs seen during the latest StopsTheScale call, in the order they
    // opened.
    std::vector<std::string> titles;
};

TEST_F(FormatDialogCommandTest, DataFormatStopsTheScalesBeforeItOpens) {
    ASSERT_TRUE(StartWithDefaults());
    EXPECT_TRUE(IsEnabled(ID_FIELD_SELECT));
    // Even a cancelled Data Format dialog leaves the scale stopped, because the stop comes before
    // the dialog opens.
    EXPECT_TRUE(StopsTheScale(ID_FIELD_SELECT, wxID_CANCEL));
    EXPECT_EQ(titles, std::vector<std::string>{"Data Format Setting"});
}

TEST_F(FormatDialogCommandTest, OutputModeAndHotKeyStopTheScalesOnlyWhenConfirmed) {
    ASSERT_TRUE(StartWithDefaults());
    const struct {
        int command;
        const char* title;
    } commands[] = {{ID_OUTPUT_MODE, "Computer Mode Setting"},
                    {ID_HOTKEY_SETTING, "Start Up & Hot Key Setting"}};
    for (const auto& c : commands) {
        EXPECT_TRUE(IsEnabled(c.command));
        // Cancel must leave the worker running; the same command answered with OK must then stop
        // it.
        EXPECT_FALSE(StopsTheScale(c.command, wxID_CANCEL)) << c.title;
        EXPECT_EQ(titles, std::vector<std::string>{c.title});
        EXPECT_TRUE(StopsTheScale(c.command, wxID_OK)) << c.title;
    }
    // None of these commands shows a message box on either answer.
    EXPECT_TRUE(m_boxes.empty());
}

// A setting that running workers read changes only once they have ended: a worker told to stop may
// still finish the frame in hand, and this one reads the setting as it does.
TEST_F(FormatDialogCommandTest, SettingsWorkersReadChangeOnlyOnceTheyHaveEnded) {
    ASSERT_TRUE(StartWithDefaults());
    Device* dev = g_DeviceList.front().get();
    const struct {
        int command;
        std::function<void()> change; // then OK
        std::function<std::string()> setting;
    } cases[] = {
        {ID_OUTPUT_MODE,
         [] {
             // The dialog action is armed before the command runs, so it acts on the dialog that
             // the command then opens.
             WhenOpened<COutputMode>([](COutputMode& dialog) {
                 ChooseRadio(&dialog, COutputMode::kIdLog);
                 Click(&dialog, wxID_OK);
             });
         },
         [] { return g_OutMode; }},
        {ID_SCALE_SETTING,
         [] {
             WhenOpened<CScaleSet>([](CScaleSet& dialog) {
                 ChooseRadio(&dialog, CScaleSet::IDC_STREAM_MODE);
                 Click(&dialog, wxID_OK);
             });
         },
         [] { return g_RunMode; }},
        {ID_PORT_SETTING,
         [] {
             WhenOpened<CPortDlg>([](CPortDlg& dialog) {
                 Type(&dialog, CPortDlg::IDC_NAME, "Renamed");
                 Click(&dialog, wxID_OK);
             });
         },
         [dev] { return dev->m_name; }},
    };
    for (const auto& c : cases) {
        const std::string before = c.setting();
        std::string seen;
        dev->m_stopping = 0;
        dev->StopEvent.Reset();
        // A worker of its own instead of the idle one: once stopped it lingers 200 ms and then
        // reads the setting, like a worker finishing its frame.
        dev->m_worker = std::make_unique<platform::WorkerThread>();
        dev->m_worker->Start("finishing", [&] {
            dev->StopEvent.Wait(10000);
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            seen = c.setting();
            return 0u;
        });
        c.change();
        Command(c.command);
        // Ending the worker before the checks makes `seen` final.
        EndIdleWorker(dev);
        // The worker still saw the old value 200 ms after the stop, so the command held the change
        // back until the worker ended; the next check shows that the change did land.
        EXPECT_EQ(seen, before) << c.command;
        EXPECT_NE(c.setting(), before) << c.command;
    }
    EXPECT_TRUE(m_boxes.empty());
}

TEST_F(FormatDialogCommandTest, CancelledExcelModeWithoutAWorkbookFallsBackToTest) {
    ASSERT_TRUE(StartWithDefaults());
    // An Excel output whose workbook name is "0" counts as no workbook here, as the expected box
    // text shows.
    g_OutMode = "Excel";
    g_ExcelFile = "0";
    // Boxes from the start are cleared, so only the fallback message is compared.
    m_boxes.clear();
    {
        ModalAnswerer answerer(wxID_CANCEL);
        Command(ID_OUTPUT_MODE);
    }
    EXPECT_EQ(m_boxes,
              std::vector<std::string>{"Output ExcelFile is not specified, Output set to Test mode."});
    EXPECT_EQ(g_OutMode, "Test");

    // With a workbook, or in another mode, Cancel leaves the mode alone.
    g_OutMode = "Excel";
    g_ExcelFile = "/data/book.xlsx";
    {
        ModalAnswerer answerer(wxID_CANCEL);
        Command(ID_OUTPUT_MODE);
    }
    EXPECT_EQ(g_OutMode, "Excel");
    // Still one box: the second Cancel added none.
    EXPECT_EQ(m_boxes.size(), 1u);
}

} // namespace
