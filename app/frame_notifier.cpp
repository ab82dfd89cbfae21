#include "app/frame_notifier.h"

#include <algorithm>
#include <wx/thread.h>

wxDEFINE_EVENT(EVT_SCALE_MESSAGE, wxThreadEvent);
wxDEFINE_EVENT(EVT_WORKER_MESSAGE_BOX, wxThreadEvent);

FrameNotifier& TheFrameNotifier() {
    // Never destroyed: workers may still hold its address while the program ends.
    static FrameNotifier* notifier = new FrameNotifier;
    return *notifier;
}

void FrameNotifier::SetTarget(wxEvtHandler* target) {
    std::vector<std::shared_ptr<WorkerMessageBox>> released;
    {
        std::lock_guard lock(m_mutex);
        m_target = target;
        if (!target)
            released.swap(m_pending);
    }
    for (const auto& request : released) {
        std::lock_guard lock(request->mutex);
        request->done = true;
        request->closed.notify_all();
    }
}

void FrameNotifier::SetReadingSink(ReadingSink* sink) {
    std::lock_guard lock(m_mutex);
    m_sink = sink;
}

void FrameNotifier::DropReadingSink(ReadingSink* sink) {
    std::lock_guard lock(m_mutex);
    if (m_sink == sink)
        m_sink = nullptr;
}

void FrameNotifier::PostMessage(unsigned message, std::uintptr_t wParam, std::intptr_t lParam) {
    // The lock keeps the window (and the sink) from being detached and destroyed meanwhile.
    std::lock_guard lock(m_mutex);
    if (message == WM_SCALE_TEXT && m_sink && m_sink->TakeTextReady(wParam))
        return;
    if (!m_target)
        return;
    auto* event = new wxThreadEvent(EVT_SCALE_MESSAGE);
    event->SetPayload(ScaleMessage{message, wParam, lParam});
    wxQueueEvent(m_target, event);
}

void FrameNotifier::AfterParse(std::uintptr_t scale) {
    // Under the lock, so that the sink is not dropped and destroyed meanwhile.
    std::lock_guard lock(m_mutex);
    if (m_sink)
        m_sink->DeliverNow(scale);
}

void FrameNotifier::ShowMessageBoxAndWait(const std::string& text) {
    auto request = std::make_shared<WorkerMessageBox>();
    request->text = text;
    if (wxIsMainThread()) {
        // Waiting here for the GUI thread would wait forever: hand the box over and go on.
        std::lock_guard lock(m_mutex);
        if (m_target) {
            auto* event = new wxThreadEvent(EVT_WORKER_MESSAGE_BOX);
            event->SetPayload(request);
            wxQueueEvent(m_target, event);
        }
        return;
    }
    {
        std::lock_guard lock(m_mutex);
        if (!m_target)
            return;
        m_pending.push_back(request);
        auto* event = new wxThreadEvent(EVT_WORKER_MESSAGE_BOX);
        event->SetPayload(request);
        wxQueueEvent(m_target, event);
    }
    std::unique_lock lock(request->mutex);
    request->closed.wait(lock, [&] { return request->done; });
}

void FrameNotifier::Complete(const std::shared_ptr<WorkerMessageBox>& request) {
    {
        std::lock_guard lock(m_mutex);
        m_pending.erase(std::remove(m_pending.begin(), m_pending.end(), request), m_pending.end());
    }
    std::lock_guard lock(request->mutex);
    request->done = true;
    request->closed.notify_all();
}
