// What other clients and the user do with the keyboard and the mouse while this program types: an
// active grab of either by another client, and key and button presses that this program did not
// make. It watches on the connection that makes the key presses.
#pragma once

#include <deque>
#include <vector>

typedef struct _XDisplay Display;

namespace platform {

// The modifier bits that the keys set while they are held down.
unsigned ModifierBits(Display* display, const std::vector<unsigned>& keycodes);

class X11InputWatch {
public:
    // Gets ready to watch the display's key and button presses (XInput 2 raw events, which come
    // whatever window or grab takes them). Without XInput 2 no press is seen.
    void Start(Display* display);
    // No longer watches the presses until the next Forget(): between readings the presses of a
    // whole working day would pile up unread.
    void Idle();
    // Forgets the display, which the caller closes.
    void Stop();

    // The calls below are made while the caller holds the server grabbed and has just made a round
    // trip to the server, so that every press made before is known here.

    // Whether another client holds an active grab of the keyboard or the pointer (a menu, a window
    // being moved or resized, a screen locker, a mouse button held down): the keys would go to it.
    bool OthersGrab();
    // Forgets the presses so far and watches them: what is pressed from now on counts.
    void Forget();
    // Whether a key (other than a modifier) or a mouse button was pressed since Forget() that is not
    // one of the key presses this program reported through Pressed(), nor a press of a hotkey of
    // this program (which this program takes, not the window).
    bool ForeignPress();
    // This program pressed the key (XTest), after Forget().
    void Pressed(unsigned keycode);

private:
    void ReadEvents();
    void Watch(bool on);
    // The modifiers of the keys held down and the locked modifiers.
    unsigned ModifierState();
    unsigned long ServerTime();

    Display* m_display = nullptr;
    unsigned long m_window = 0;   // for the server's time
    int m_opcode = -1;            // XInput's major opcode; -1 without XInput 2
    bool m_watching = false;      // the raw events are selected
    std::vector<int> m_synthetic; // the XTest devices, through which this program's keys come
    std::deque<unsigned> m_ours;  // keys this program pressed that were not seen yet, oldest first
    std::vector<unsigned> m_down; // the keys held down, as the presses and releases seen say
    bool m_foreign = false;
    unsigned long m_time = 0; // the server time of the last property change on m_window
};

} // namespace platform
