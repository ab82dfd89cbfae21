#include "dialogs/dialog_units.h"

#include <algorithm>
#include <functional>
#include <vector>
#include <wx/button.h>
#include <wx/display.h>
#include <wx/radiobut.h>
#include <wx/scrolwin.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/timer.h>

namespace {

wxWindow* FirstFocusableControl(wxWindow* parent) {
    for (wxWindow* child : parent->GetChildren()) {
        if (child->IsTopLevel() || !child->IsShown() || !child->IsEnabled())
            continue;
        if (auto* radio = dynamic_cast<wxRadioButton*>(child)) {
            for (wxRadioButton* member = radio->GetFirstInGroup(); member; member = member->GetNextInGroup())
                if (member->GetValue() && member->IsShown() && member->IsEnabled())
                    return member;
        }
        // A window that holds controls (the window a dialog too large for the screen scrolls) gives
        // the focus to its first control: focused itself, it would pass no key on to the dialog.
        if (wxWindow* inner = FirstFocusableControl(child))
            return inner;
        if (child->CanAcceptFocusFromKeyboard())
            return child;
    }
    return nullptr;
}

// Runs `fit` now, and again each time the shown dialog is idle until the window manager's frame
// around it is known: the toolkit learns the frame's size only as the dialog appears, and then keeps
// the client area as it was, so that the frame may have grown past the screen's edge.
void FitNowAndWhenFramed(wxDialog* dialog, std::function<void()> fit) {
    fit();
    dialog->Bind(wxEVT_IDLE, [dialog, fit, framed = false](wxIdleEvent& event) mutable {
        event.Skip();
        if (framed || !dialog->IsShown())
            return;
        framed = dialog->GetSize() != dialog->GetClientSize();
        fit();
    });
}

// The toolkit gives the focus to a control on a scrolling window only once that window has placed
// it, which on a busy machine can be seconds after the dialog appears: the focus given as the
// dialog opens does not take, and no key (Escape, Return, letters) reaches the dialog until Tab
// moves the focus. So for its first seconds on the screen the dialog gives the focus again to the
// control that holds it, until the user presses a key or moves the focus elsewhere.
class FocusRenewer : public wxTimer {
public:
    explicit FocusRenewer(wxDialog* dialog) : m_dialog(dialog) {
        dialog->Bind(wxEVT_SHOW, [this](wxShowEvent& event) {
            event.Skip();
            m_ticks = 0;
            m_target = nullptr;
            if (event.IsShown())
                Start(kTickMs);
            else
                Stop();
        });
        dialog->Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
            event.Skip();
            Stop(); // the keys reach the dialog
        });
        dialog->Bind(wxEVT_CHILD_FOCUS, [this](wxChildFocusEvent& event) {
            event.Skip();
            if (m_target && event.GetWindow() != m_target)
                Stop(); // the user moved the focus
        });
        dialog->Bind(wxEVT_DESTROY, [this, dialog](wxWindowDestroyEvent& event) {
            event.Skip();
            if (event.GetEventObject() == dialog)
                delete this;
        });
    }
    void Notify() override {
        if (++m_ticks >= kTicks)
            Stop();
        wxWindow* focus = wxWindow::FindFocus();
        if (!focus || wxGetTopLevelParent(focus) != m_dialog)
            return;
        m_target = focus;
        focus->SetFocus();
    }

private:
    static constexpr int kTickMs = 250;
    static constexpr int kTicks = 20; // five seconds
    wxDialog* m_dialog;
    wxWindow* m_target = nullptr;
    int m_ticks = 0;
};

} // namespace

void FocusFirstControl(wxWindow* dialog) {
    dialog->CallAfter([dialog] {
        if (wxWindow* first = FirstFocusableControl(dialog))
            first->SetFocus();
    });
}

void PressDefaultOnReturn(wxDialog* dialog) {
    dialog->Bind(wxEVT_CHAR_HOOK, [dialog](wxKeyEvent& event) {
        const int key = event.GetKeyCode();
        if ((key != WXK_RETURN && key != WXK_NUMPAD_ENTER) || event.HasAnyModifiers() ||
            dynamic_cast<wxButton*>(wxWindow::FindFocus())) {
            event.Skip();
            return;
        }
        auto* button = dynamic_cast<wxButton*>(dialog->GetDefaultItem());
        if (!button || !button->IsEnabled())
            return;
        wxCommandEvent click(wxEVT_BUTTON, button->GetId());
        click.SetEventObject(button);
        button->HandleWindowEvent(click);
    });
}

wxSize ClientRoom(wxWindow* dialog) {
    const int display = wxDisplay::GetFromWindow(dialog);
    const wxRect area =
        wxDisplay(display == wxNOT_FOUND ? 0u : static_cast<unsigned>(display)).GetClientArea();
    return area.GetSize() - (dialog->GetSize() - dialog->GetClientSize()); // less the window manager's frame
}

void ScrollIfTooLarge(wxDialog* dialog) {
    wxSizer* sizer = dialog->GetSizer();
    const wxSize needed = sizer ? sizer->GetMinSize() : dialog->GetClientSize();
    wxScrolledWindow* body = nullptr;
    auto fit = [dialog, needed, body]() mutable {
        const wxSize room = ClientRoom(dialog);
        if (needed.x <= room.x && needed.y <= room.y)
            return;
        if (!body) {
            body = new wxScrolledWindow(dialog, wxID_ANY, wxPoint(0, 0), dialog->GetClientSize(),
                                        wxHSCROLL | wxVSCROLL | wxTAB_TRAVERSAL | wxBORDER_NONE);
            new FocusRenewer(dialog);
            // The controls move in their order, which is their tab order and keeps their radio groups.
            const std::vector<wxWindow*> controls(dialog->GetChildren().begin(), dialog->GetChildren().end());
            for (wxWindow* control : controls)
                if (control != body && !control->IsTopLevel())
                    control->Reparent(body);
            dialog->SetExtraStyle(dialog->GetExtraStyle() | wxWS_EX_VALIDATE_RECURSIVELY);
            if (wxSizer* layout = dialog->GetSizer()) {
                dialog->SetSizer(nullptr, false);
                body->SetSizer(layout);
            }
            body->SetVirtualSize(needed);
            body->SetScrollRate(dialog->GetCharWidth(), dialog->GetCharHeight());
            dialog->SetMinSize(wxDefaultSize);
            // The toolkit forgets the default button of a window that lost it on the way.
            if (auto* button = dynamic_cast<wxButton*>(dialog->GetDefaultItem()))
                button->SetDefault();
        }
        // Room for a scroll bar across what does not scroll.
        const wxSize bars(needed.y > room.y ? wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, dialog) : 0,
                          needed.x > room.x ? wxSystemSettings::GetMetric(wxSYS_HSCROLL_Y, dialog) : 0);
        dialog->SetClientSize(
            wxSize(std::min(needed.x + bars.x, room.x), std::min(needed.y + bars.y, room.y)));
        body->SetSize(dialog->GetClientSize());
    };
    FitNowAndWhenFramed(dialog, fit);
}

void KeepOnScreen(wxDialog* dialog) {
    FitNowAndWhenFramed(dialog, [dialog] {
        const wxSize room = ClientRoom(dialog);
        const wxSize client = dialog->GetClientSize();
        if (client.x > room.x || client.y > room.y)
            dialog->SetClientSize(std::min(client.x, room.x), std::min(client.y, room.y));
    });
}
