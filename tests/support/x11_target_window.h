// X clients for keystroke tests: a plain window that takes the keyboard focus and collects the text
// of the key presses it receives, read through the keyboard layout as any program would; a person
// at the keyboard (XTest); another program's key grab; the keyboard layout, and its restoration.
// Include it after gtest: the X headers define macros (None, Bool, ...) that gtest's own headers
// would trip over.
#pragma once

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

// A focused window that collects the text of the key presses it receives.
class TargetWindow {
public:
    TargetWindow() {
        m_display = XOpenDisplay(nullptr);
        if (!m_display)
            return;
        m_window = XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), 0, 0, 200, 100, 0, 0, 0);
        XSelectInput(m_display, m_window, KeyPressMask | StructureNotifyMask | FocusChangeMask);
        XMapRaised(m_display, m_window);
        // A window manager that is just starting may miss the request: it is made again until the
        // window is mapped.
        const auto start = std::chrono::steady_clock::now();
        for (int tries = 1;; std::this_thread::sleep_for(std::chrono::milliseconds(5))) {
            XEvent event;
            if (XCheckTypedWindowEvent(m_display, m_window, MapNotify, &event))
                break;
            if (std::chrono::steady_clock::now() - start > tries * std::chrono::milliseconds(500)) {
                if (++tries > 20)
                    break;
                XMapRaised(m_display, m_window);
            }
        }
        Focus();
    }
    ~TargetWindow() {
        if (m_display)
            XCloseDisplay(m_display);
    }
    bool Ok() const { return m_display != nullptr; }
    // Collect looks each key up in the server's mapping at the moment it reads the key.
    void LookUpAsRead() { m_lookUpAsRead = true; }
    Window Id() const { return m_window; }
    // Where the window's top left corner is on the screen.
    void Origin(int* x, int* y) const {
        Window child = 0;
        XTranslateCoordinates(m_display, m_window, DefaultRootWindow(m_display), 0, 0, x, y, &child);
    }
    // Gives the window the keyboard focus, as a click into it does. A window manager shows its frame
    // around the window a moment after the window is mapped, and until then the server refuses the
    // focus (BadMatch, which would end the test program): the focus is given once the window can
    // be seen.
    void Focus() {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        XWindowAttributes attributes{};
        while (XGetWindowAttributes(m_display, m_window, &attributes) && attributes.map_state != IsViewable &&
               std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        XSync(m_display, False);
        const XErrorHandler previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        XSetInputFocus(m_display, m_window, RevertToParent, CurrentTime);
        XSync(m_display, False);
        XSetErrorHandler(previous);
    }

    // Reads `keyCount` key presses (other than modifiers), or what came within the limit. Each key
    // press adds its text; keys without text or with Ctrl or Alt add "<modifiers-keysym name>".
    // `whileWaiting` runs while no key is pending (a test whose own window types runs its events);
    // `beforeEvent` runs before each event is taken, with the count of keys read so far.
    std::string Collect(std::size_t keyCount, std::chrono::milliseconds limit = std::chrono::seconds(10),
                        const std::function<void()>& whileWaiting = {},
                        const std::function<void(std::size_t)>& beforeEvent = {}) {
        std::string text;
        std::size_t keys = 0;
        auto deadline = std::chrono::steady_clock::now() + limit;
        while (keys < keyCount && std::chrono::steady_clock::now() < deadline) {
            if (!XPending(m_display)) {
                if (whileWaiting)
                    whileWaiting();
                else
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                continue;
            }
            if (beforeEvent)
                beforeEvent(keys); // the keys read so far
            XEvent event;
            XNextEvent(m_display, &event);
            if (event.type == MappingNotify)
                XRefreshKeyboardMapping(&event.xmapping);
            if (event.type != KeyPress)
                continue;
            char buffer[16];
            KeySym keysym;
            int n = XLookupString(&event.xkey, buffer, sizeof buffer, &keysym, nullptr);
            if (m_lookUpAsRead && !(event.xkey.state & ~(ShiftMask | LockMask | Mod2Mask))) {
                // The key's symbol in the server's mapping of this moment, as a program that asks
                // for it only when it reads the key (the mapping Xlib keeps may lag behind).
                int perCode = 0;
                KeySym* syms =
                    XGetKeyboardMapping(m_display, static_cast<KeyCode>(event.xkey.keycode), 1, &perCode);
                keysym = syms && perCode > 0 ? syms[(event.xkey.state & ShiftMask) && perCode > 1 ? 1 : 0]
                                             : NoSymbol;
                if (syms)
                    XFree(syms);
                const bool latin1 = (keysym >= 0x20 && keysym <= 0x7E) || (keysym >= 0xA0 && keysym <= 0xFF);
                n = latin1 ? 1 : 0;
                buffer[0] = static_cast<char>(keysym);
            }
            if (IsModifierKey(keysym))
                continue;
            ++keys;
            if ((event.xkey.state & (ControlMask | Mod1Mask)) != 0 || n == 0) {
                text += "<";
                if (event.xkey.state & ControlMask)
                    text += "C-";
                if (event.xkey.state & Mod1Mask)
                    text += "A-";
                if (event.xkey.state & ShiftMask)
                    text += "S-";
                const char* name = XKeysymToString(XLookupKeysym(&event.xkey, 0));
                text += name ? name : "?";
                text += ">";
            } else {
                text.append(buffer, n);
            }
        }
        return text;
    }

private:
    Display* m_display = nullptr;
    Window m_window = 0;
    bool m_lookUpAsRead = false;
};

// Watches, on a connection of its own, the key presses that a window receives, so that a test can
// act at a given key while the window's own reader is busy; and asks a window, as the window manager
// does, whether its program still answers.
class KeyWatch {
public:
    explicit KeyWatch(Window window) : m_display(XOpenDisplay(nullptr)) {
        XSelectInput(m_display, window, KeyPressMask);
        // The answers to pings go to the root window.
        XSelectInput(m_display, DefaultRootWindow(m_display), SubstructureNotifyMask);
        XSync(m_display, False);
    }
    ~KeyWatch() { XCloseDisplay(m_display); }
    KeyWatch(const KeyWatch&) = delete;
    KeyWatch& operator=(const KeyWatch&) = delete;

    // Key presses other than modifiers so far, and how many of them were Return.
    std::size_t Keys() const { return m_keys; }
    std::size_t Returns() const { return m_returns; }
    // Waits until there were `count` key presses; false when they did not come within the limit.
    bool WaitForKeys(std::size_t count, std::chrono::milliseconds limit = std::chrono::seconds(30)) {
        return Wait([&] { return m_keys >= count; }, limit);
    }
    bool WaitForReturns(std::size_t count, std::chrono::milliseconds limit = std::chrono::seconds(30)) {
        return Wait([&] { return m_returns >= count; }, limit);
    }
    // The Returns that had reached the window when this was called, however far behind the watch
    // reads: a mark sent through the server now comes after every key press the server made before
    // it, and the Returns are counted up to the mark.
    std::size_t ReturnsUntilNow(std::chrono::milliseconds limit = std::chrono::seconds(30)) {
        const Window root = DefaultRootWindow(m_display);
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = root;
        event.xclient.message_type = XInternAtom(m_display, "PONDRA_TEST_MARK", False);
        event.xclient.format = 32;
        const long stamp = ++m_pings + 0x5000;
        event.xclient.data.l[1] = stamp;
        XSendEvent(m_display, root, False, SubstructureNotifyMask, &event);
        XFlush(m_display);
        Wait([&] { return m_answered == stamp; }, limit);
        return m_returns;
    }
    // Sends the window manager's ping (_NET_WM_PING) to the program's top-level window `client` and
    // waits for its answer; false when none came within the limit.
    bool Ping(Window client, std::chrono::milliseconds limit = std::chrono::seconds(30)) {
        const long stamp = ++m_pings + 0x5000;
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = client;
        event.xclient.message_type = XInternAtom(m_display, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(XInternAtom(m_display, "_NET_WM_PING", False));
        event.xclient.data.l[1] = stamp;
        event.xclient.data.l[2] = static_cast<long>(client);
        m_answered = 0;
        XSendEvent(m_display, client, False, NoEventMask, &event);
        XFlush(m_display);
        return Wait([&] { return m_answered == stamp; }, limit);
    }

private:
    bool Wait(const std::function<bool()>& done, std::chrono::milliseconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            if (!XPending(m_display)) {
                if (std::chrono::steady_clock::now() > deadline)
                    return false;
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                continue;
            }
            XEvent event;
            XNextEvent(m_display, &event);
            if (event.type == ClientMessage && event.xclient.window == DefaultRootWindow(m_display))
                m_answered = event.xclient.data.l[1]; // a ping's answer, or a mark
            if (event.type != KeyPress)
                continue;
            const KeySym keysym = XLookupKeysym(&event.xkey, 0);
            if (IsModifierKey(keysym))
                continue;
            ++m_keys;
            m_returns += keysym == XK_Return;
        }
        return true;
    }

    Display* m_display;
    std::size_t m_keys = 0;
    std::size_t m_returns = 0;
    long m_pings = 0;
    long m_answered = 0;
};

// Switches the keyboard layout of the display, as a user does with setxkbmap.
inline bool SetLayout(const char* layout) {
    const std::string command = std::string("setxkbmap ") + layout + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

// Puts the display's keyboard back as it was when the object was made: the keymap (a layout that a
// test switched, keys it bound), the layout names that setxkbmap reports, the locked modifiers
// (Caps Lock, Num Lock) and the locked group. A test that changes any of them holds one, so that
// a developer's desktop, where the tests may be asked to run, is left as it was.
class KeyboardKept {
public:
    KeyboardKept() : m_display(XOpenDisplay(nullptr)) {
        if (!m_display)
            return;
        m_keymap = Keymap();
        XkbStateRec state{};
        XkbGetState(m_display, XkbUseCoreKbd, &state);
        m_locks = state.locked_mods;
        m_group = state.locked_group;
        unsigned char* data = nullptr;
        unsigned long count = 0, after = 0;
        if (XGetWindowProperty(m_display, DefaultRootWindow(m_display), NamesAtom(), 0, 4096, False,
                               AnyPropertyType, &m_namesType, &m_namesFormat, &count, &after,
                               &data) == Success &&
            data && m_namesFormat == 8)
            m_names.assign(data, data + count);
        if (data)
            XFree(data);
    }
    ~KeyboardKept() {
        if (!m_display)
            return;
        // Loaded again only when changed: every client is told of a new keymap.
        if (!m_keymap.empty() && Keymap() != m_keymap) {
            if (FILE* load = popen("xkbcomp -w 0 - \"$DISPLAY\" >/dev/null 2>&1", "w")) {
                std::fwrite(m_keymap.data(), 1, m_keymap.size(), load);
                pclose(load);
            }
        }
        const Window root = DefaultRootWindow(m_display);
        if (m_namesType != 0)
            XChangeProperty(m_display, root, NamesAtom(), m_namesType, 8, PropModeReplace, m_names.data(),
                            static_cast<int>(m_names.size()));
        else
            XDeleteProperty(m_display, root, NamesAtom());
        XkbLockModifiers(m_display, XkbUseCoreKbd, 0xFF, m_locks);
        XkbLockGroup(m_display, XkbUseCoreKbd, m_group);
        XSync(m_display, False);
        XCloseDisplay(m_display);
    }
    KeyboardKept(const KeyboardKept&) = delete;
    KeyboardKept& operator=(const KeyboardKept&) = delete;

private:
    // The whole keymap as xkbcomp writes it out, which it loads back as it was.
    static std::string Keymap() {
        std::string text;
        if (FILE* dump = popen("xkbcomp -w 0 -xkb \"$DISPLAY\" - 2>/dev/null", "r")) {
            char buffer[4096];
            for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, dump)) > 0;)
                text.append(buffer, n);
            if (pclose(dump) != 0)
                text.clear();
        }
        return text;
    }
    Atom NamesAtom() const { return XInternAtom(m_display, "_XKB_RULES_NAMES", False); }

    Display* m_display;
    std::string m_keymap;
    unsigned m_locks = 0;
    unsigned m_group = 0;
    Atom m_namesType = 0;
    int m_namesFormat = 0;
    std::vector<unsigned char> m_names;
};

// A person at the keyboard, pressing and releasing keys on a connection of its own (XTest, so the
// keys are held for the whole display as real ones are).
class Human {
public:
    Human() : m_display(XOpenDisplay(nullptr)) {}
    ~Human() {
        if (m_display)
            XCloseDisplay(m_display);
    }
    Human(const Human&) = delete;
    Human& operator=(const Human&) = delete;

    // The key that gives `keysym` in the layout of the moment, plain (column 0) or with Shift or
    // Num Lock (column 1); 0 when there is none.
    unsigned Key(KeySym keysym, int* column = nullptr) const {
        int minCode, maxCode, perCode = 0;
        XDisplayKeycodes(m_display, &minCode, &maxCode);
        KeySym* map = XGetKeyboardMapping(m_display, minCode, maxCode - minCode + 1, &perCode);
        unsigned found = 0;
        for (int c = 0; c < 2 && c < perCode && !found; ++c)
            for (int code = minCode; code <= maxCode && !found; ++code)
                if (map[(code - minCode) * perCode + c] == keysym) {
                    found = static_cast<unsigned>(code);
                    if (column)
                        *column = c;
                }
        XFree(map);
        return found;
    }
    // What the key gives with the modifiers `state`.
    KeySym Lookup(unsigned keycode, unsigned state) const {
        KeySym keysym = NoSymbol;
        unsigned consumed;
        XkbLookupKeySym(m_display, static_cast<KeyCode>(keycode), state, &consumed, &keysym);
        return keysym;
    }
    void Down(KeySym keysym) { Send(Key(keysym), true); }
    void Up(KeySym keysym) { Send(Key(keysym), false); }
    void Send(unsigned keycode, bool down) {
        XTestFakeKeyEvent(m_display, keycode, down, CurrentTime);
        XSync(m_display, False);
    }
    // The mouse: to (x, y) of the screen; its left button down or up.
    void MoveTo(int x, int y) {
        XTestFakeMotionEvent(m_display, -1, x, y, CurrentTime);
        XSync(m_display, False);
    }
    void Button(bool down) {
        XTestFakeButtonEvent(m_display, 1, down, CurrentTime);
        XSync(m_display, False);
    }
    // Ctrl+Alt and the key, pressed and let go.
    void PressCtrlAlt(unsigned keycode) {
        Down(XK_Control_L);
        Down(XK_Alt_L);
        Send(keycode, true);
        Send(keycode, false);
        Up(XK_Alt_L);
        Up(XK_Control_L);
    }
    static void Wait(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
    // Locks exactly `mask` of Caps Lock and Num Lock.
    void SetLocks(unsigned mask) {
        const unsigned both = LockMask | NumLockMask();
        XkbLockModifiers(m_display, XkbUseCoreKbd, both, mask & both);
        XSync(m_display, False);
    }
    unsigned Locks() const {
        XkbStateRec state{};
        XkbGetState(m_display, XkbUseCoreKbd, &state);
        return state.locked_mods;
    }
    unsigned NumLockMask() const { return XkbKeysymToModifiers(m_display, XK_Num_Lock); }
    // The modifiers that keys held down set.
    unsigned Held() const {
        XkbStateRec state{};
        XkbGetState(m_display, XkbUseCoreKbd, &state);
        return state.base_mods;
    }

private:
    Display* m_display;
};

// Whether a client holds a grab of the key with exactly the modifiers `state`: the test tries to
// grab it itself, which the server refuses (BadAccess) while another client holds it. The trial
// grab is made and let go while the server serves this connection alone, so that no other client
// ever meets it: a program grabbing the key at that moment would be refused and lose its hotkey.
inline bool KeyIsGrabbed(unsigned keycode, unsigned state) {
    static bool refused;
    Display* display = XOpenDisplay(nullptr);
    refused = false;
    XErrorHandler previous = XSetErrorHandler([](Display*, XErrorEvent* error) {
        refused = refused || error->error_code == BadAccess;
        return 0;
    });
    const Window root = DefaultRootWindow(display);
    XGrabServer(display);
    XGrabKey(display, static_cast<int>(keycode), state, root, False, GrabModeAsync, GrabModeAsync);
    XUngrabKey(display, static_cast<int>(keycode), state, root); // touches no other client's grab
    XUngrabServer(display);
    XSync(display, False);
    XSetErrorHandler(previous);
    XCloseDisplay(display);
    return refused;
}

// Another program holding a key combination, for as long as the object exists: in every state of
// Caps Lock and Num Lock, as a program's hotkey is held, or with each of the `locks` given.
class ForeignGrab {
public:
    ForeignGrab(KeySym keysym, unsigned state, std::vector<unsigned> locks = {})
        : m_display(XOpenDisplay(nullptr)) {
        const int keycode = XKeysymToKeycode(m_display, keysym);
        if (locks.empty()) {
            const unsigned num = XkbKeysymToModifiers(m_display, XK_Num_Lock);
            locks = {0u, LockMask, num, num | LockMask};
        }
        for (unsigned lock : locks)
            XGrabKey(m_display, keycode, state | lock, DefaultRootWindow(m_display), False, GrabModeAsync,
                     GrabModeAsync);
        XSync(m_display, False);
    }
    ~ForeignGrab() { XCloseDisplay(m_display); }
    ForeignGrab(const ForeignGrab&) = delete;
    ForeignGrab& operator=(const ForeignGrab&) = delete;

private:
    Display* m_display;
};

// Another program holding the keyboard or the pointer to itself (an open menu, a screen locker), for
// as long as the object exists.
class ActiveGrab {
public:
    explicit ActiveGrab(bool keyboard) : m_display(XOpenDisplay(nullptr)) {
        const Window root = DefaultRootWindow(m_display);
        m_ok = (keyboard ? XGrabKeyboard(m_display, root, False, GrabModeAsync, GrabModeAsync, CurrentTime)
                         : XGrabPointer(m_display, root, False, 0, GrabModeAsync, GrabModeAsync, None, None,
                                        CurrentTime)) == GrabSuccess;
        XSync(m_display, False);
    }
    ~ActiveGrab() {
        // Let go before the object is gone: a closed connection's grab ends only when the server
        // gets round to it.
        XUngrabKeyboard(m_display, CurrentTime);
        XUngrabPointer(m_display, CurrentTime);
        XSync(m_display, False);
        XCloseDisplay(m_display);
    }
    ActiveGrab(const ActiveGrab&) = delete;
    ActiveGrab& operator=(const ActiveGrab&) = delete;
    bool Ok() const { return m_ok; }

private:
    Display* m_display;
    bool m_ok = false;
};
