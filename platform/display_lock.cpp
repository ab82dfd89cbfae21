/*
 * Take makes, once per display connection, a 1×1 input-only window to own the selection, and
 * interns the selection's atom. It then claims the selection unless another window owns it.
 * Release clears ownership only while it is still held, and Stop drops the display without any X
 * call.
 */
#include "platform/display_lock.h"

#include <X11/Xlib.h>

namespace platform {

bool DisplayLock::Take(Display* display) {
    if (m_display != display) {
        m_display = display;
        m_window = XCreateWindow(display, DefaultRootWindow(display), -1, -1, 1, 1, 0, 0, InputOnly,
                                 CopyFromParent, 0, nullptr);
        m_selection = XInternAtom(display, "_PONDRA_TYPING", False);
        m_held = false;
    }
    const Window owner = XGetSelectionOwner(m_display, m_selection);
    if (owner != None && owner != m_window)
        return false;
    XSetSelectionOwner(m_display, m_selection, m_window, CurrentTime);
    m_held = true;
    return true;
}

void DisplayLock::Release() {
    if (!m_held)
        return;
    m_held = false;
    // A selection that another client owns by now is left alone.
    if (XGetSelectionOwner(m_display, m_selection) == m_window)
        XSetSelectionOwner(m_display, m_selection, None, CurrentTime);
    XFlush(m_display);
}

void DisplayLock::Stop() {
    m_display = nullptr;
    m_window = 0;
    m_held = false;
}

} // namespace platform
