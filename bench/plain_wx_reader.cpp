// The least a wxWidgets program does to show what scales send: one thread per serial port (a
// pseudo-terminal in the benchmark) that waits with poll() for the port or a stop pipe and reads
// what has come in raw mode, cuts it into lines and hands each line to the window thread, which
// appends it to a multi-line text control. The transfer benchmark runs it beside Pondra as the
// cost a window program can hardly go below. Arguments: the ports' paths.
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <string>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/textctrl.h>

namespace {

class PlainReaderApp : public wxApp {
public:
    bool OnInit() override {
        auto* frame = new wxFrame(nullptr, wxID_ANY, "Plain reader", wxDefaultPosition, wxSize(800, 600));
        m_text = new wxTextCtrl(frame, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize,
                                wxTE_MULTILINE | wxTE_WORDWRAP);
        frame->Show();
        if (pipe(m_stop) != 0)
            return false;
        for (int i = 1; i < argc; ++i) {
            const int fd = open(argv[i].utf8_str(), O_RDWR | O_NOCTTY);
            if (fd < 0)
                continue;
            termios tio{};
            tcgetattr(fd, &tio);
            cfmakeraw(&tio);
            tcsetattr(fd, TCSANOW, &tio);
            m_threads.emplace_back([this, fd, i] { Read(fd, i); });
        }
        return true;
    }
    int OnExit() override {
        if (write(m_stop[1], "x", 1) < 0) {
        }
        for (auto& thread : m_threads)
            thread.join();
        return 0;
    }

private:
    void Read(int fd, int index) {
        pthread_setname_np(pthread_self(), ("Scale" + std::to_string(index)).substr(0, 15).c_str());
        std::string line;
        char buffer[4096];
        pollfd fds[2] = {{fd, POLLIN, 0}, {m_stop[0], POLLIN, 0}};
        while (poll(fds, 2, 1000) >= 0 && !(fds[1].revents & POLLIN)) {
            if (!(fds[0].revents & POLLIN))
                continue;
            const ssize_t got = read(fd, buffer, sizeof buffer);
            if (got <= 0)
                break;
            for (ssize_t i = 0; i < got; ++i) {
                line += buffer[i];
                if (buffer[i] == '\n') {
                    CallAfter(
                        [this, text = std::move(line)] { m_text->AppendText(wxString::FromUTF8(text)); });
                    line.clear();
                }
            }
        }
        close(fd);
    }

    wxTextCtrl* m_text = nullptr;
    int m_stop[2] = {-1, -1};
    std::vector<std::thread> m_threads;
};

} // namespace

wxIMPLEMENT_APP(PlainReaderApp);
