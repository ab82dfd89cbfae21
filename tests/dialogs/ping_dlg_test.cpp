/*
 * Opens the ping dialog modeless against the loopback address and pumps events until a run ends,
 * then checks the text appended to the read-only output. Retry is disabled while a run goes on and
 * enabled at its end, which the tests use as the sign that a run finished. A machine without an
 * ICMP socket shows a WSAError line instead, and the first test is then skipped.
 */
#include "dialogs/ping_dlg.h"
#include "modeless_driver.h"

#include <gtest/gtest.h>

#include <memory>
#include <wx/button.h>
#include <wx/textctrl.h>

namespace {

using namespace dialog_test;
using namespace std::chrono_literals;

// Each search restarts one character after the last match, so overlapping matches count: for text
// "aaa" and part "aa" it gives 2.
int Count(const wxString& text, const wxString& part) {
    int n = 0;
    for (size_t at = text.find(part); at != wxString::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

TEST(PingDlg, RunsFourEchoesAndRetryAppendsAnotherRun) {
    auto dlg = std::make_unique<CPingDlg>();
    dlg->m_address = "127.0.0.1";
    OpenModeless(dlg.get());
    EXPECT_EQ(dlg->GetTitle(), "Ping 127.0.0.1");
    EXPECT_FALSE(dlg->RetryButton()->IsEnabled());

    const auto output = [&] { return dlg->Output()->GetValue(); };
    // The wait also ends on any WSAError line, so a failed socket is seen at once instead of after
    // 30 s.
    if (!PumpUntil([&] { return dlg->RetryButton()->IsEnabled() || output().Contains("WSAError"); }, 30s))
        FAIL() << "the run did not end: " << output();
    if (output().Contains("socket() - WSAError"))
        GTEST_SKIP() << "no ICMP socket on this machine: " << output();

    wxString text = output();
    EXPECT_TRUE(text.StartsWith("\nPinging 127.0.0.1 with 32 bytes of data:\n")) << text;
    EXPECT_EQ(Count(text, "Reply from 127.0.0.1: bytes=32 time="), 4) << text;
    EXPECT_TRUE(text.Contains("Packets: Sent = 4, Received = 4, Lost = 0 (0% loss),")) << text;
    EXPECT_TRUE(text.Contains("Approximate round trip times in milli-seconds:")) << text;
    EXPECT_TRUE(dlg->Output()->IsEditable() == false);

    // Retry starts a second run below the first; the output is never cleared.
    Click(dlg.get(), CPingDlg::IDC_RETRY);
    EXPECT_FALSE(dlg->RetryButton()->IsEnabled());
    ASSERT_TRUE(PumpUntil([&] { return dlg->RetryButton()->IsEnabled(); }, 30s)) << output();
    text = output();
    EXPECT_EQ(Count(text, "Pinging 127.0.0.1"), 2) << text;
    // Eight replies: four from each of the two runs, both kept in the output.
    EXPECT_EQ(Count(text, "Reply from 127.0.0.1"), 8) << text;

    Click(dlg.get(), CPingDlg::IDC_CLOSE);
    EXPECT_EQ(dlg->GetReturnCode(), wxID_CANCEL);
}

TEST(PingDlg, ClosingDuringARunEndsTheWorker) {
    {
        auto dlg = std::make_unique<CPingDlg>();
        dlg->m_address = "127.0.0.1";
        OpenModeless(dlg.get());
        PumpUntil([&] { return dlg->Output()->GetValue().Contains("Reply from"); }, 30s);
        Click(dlg.get(), CPingDlg::IDC_CLOSE);
    } // the worker is stopped and joined here; lines it still queued go with the dialog
    Pump();
}

} // namespace
