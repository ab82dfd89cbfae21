// One reading at a time on a display, among all the programs of this kind that type there: the lock
// is the ownership of a selection of the display. The server gives a selection up when its owner's
// connection ends, however the program ends, so a lock is never left behind.
#pragma once

typedef struct _XDisplay Display;

namespace platform {

class DisplayLock {
public:
    // Takes the lock on the connection unless another program holds it; true when it is held now.
    // Called with the server grabbed, so that the look and the taking are one step.
    bool Take(Display* display);
    // Gives the lock up when it is held.
    void Release();
    // Forgets the display, which the caller closes.
    void Stop();

private:
    Display* m_display = nullptr;
    unsigned long m_window = 0; // the selection's owner
    unsigned long m_selection = 0;
    bool m_held = false;
};

} // namespace platform
