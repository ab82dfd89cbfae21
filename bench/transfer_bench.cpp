// Pondra's transfer as a user runs it: the real program, copied into a fresh folder with a prepared
// Pondra.ini beside it (start-up "Mini", so the transfer starts at once, output mode "Log"), fed by
// simulated scales on pseudo-terminals and loopback TCP. It reports
//   - the delay from a frame's last byte at the scale to its line in the data log (median and 99th
//     percentile), in run modes "Manual" and "Stream", frames 100 ms and 5-15 ms apart;
//   - the readings lost in run mode "Stream" from a scale that sends 100 frames a second;
//   - the window thread's CPU time per reading over a burst, with 1,000, 100,000 and 200,000
//     readings already shown, and the program's memory at each of these points;
//   - the program's CPU use while 16 scales are connected and silent (run mode "Manual");
//   - the whole program with 1, 16 and 64 scales streaming all day, beside two baselines (see
//     MeasureWhole).
// CPU times of the program's threads come from /proc (schedstat, in nanoseconds).
// The figures are printed; nothing here fails on a slow machine. Without a display the benchmark
// runs itself again under xvfb-run.
#include "comms/device.h"
#include "comms/settings.h"
#include "core/settings_file.h"
#include "support/sim_scale.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <iterator>
#include <pthread.h>
#include <termios.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A frame of the TR-70 line protocol carrying a number in the code-number field; its log line,
// "\tB<number>\r\n", holds that number, so each line is matched to its frame.
std::string Frame(int seq) {
    return "3B" + std::to_string(seq) + "\r\r\n";
}
// A frame whose line is as long as a typical reading line (34 characters with a six-digit
// number): the number, then a fixed tail.
constexpr char kLongTail[] = "-PONDRA-BENCH-0123456789";
constexpr int kLongLineBytes = 34;
std::string LongFrame(int seq) {
    return "3B" + std::to_string(seq) + kLongTail + "\r\r\n";
}

// One run of the program in its own folder, with its own home folder for the profile.
class Program {
public:
    Program() {
        char pattern[] = "/tmp/pondra-bench-XXXXXX";
        if (!mkdtemp(pattern)) {
            std::perror("mkdtemp");
            std::exit(1);
        }
        m_dir = pattern;
        fs::copy_file(PONDRA_EXECUTABLE, m_dir / "Pondra");
    }
    ~Program() {
        Stop();
        std::error_code ignored;
        fs::remove_all(m_dir, ignored);
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    fs::path LogPath() const { return m_dir / "Data.log"; }

    // Writes Pondra.ini for the scales now in the device list and the current settings values.
    void WriteSettings() const {
        FrameSettings frame;
        frame.m_logFile = LogPath().string();
        std::string text = BuildSettingsText(frame);
        std::string crlf;
        for (char c : text) {
            if (c == '\n')
                crlf += '\r';
            crlf += c;
        }
        std::ofstream(m_dir / "Pondra.ini", std::ios::binary) << crlf;
    }

    void Start() {
        m_pid = fork();
        if (m_pid == 0) {
            setenv("HOME", m_dir.c_str(), 1);
            const std::string program = (m_dir / "Pondra").string();
            execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    void Stop() {
        if (m_pid <= 0)
            return;
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }
    pid_t Pid() const { return m_pid; }

    // True when the program has the file at `path` open.
    bool HasOpen(const std::string& path) const {
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(m_pid) + "/fd", ec)) {
            std::error_code linkError;
            if (fs::read_symlink(entry.path(), linkError) == path)
                return true;
        }
        return false;
    }

private:
    fs::path m_dir;
    pid_t m_pid = -1;
};

void PrepareSettings(const char* runMode) {
    ResetSettingsValues();
    g_RunMode = runMode;
    g_OutMode = "Log";
    g_StartUp = "Mini";
    g_ExcelDisplay = "Col"; // a value the settings reader takes, so that no box waits at the start
    g_ModelName = "TR-70";
    g_FieldEnabled.fill(0);
    g_FieldEnabled[DF_ID_CODE] = 1;
    DestroyDeviceList();
}

// Waits until the program has opened the link to every scale.
bool WaitForLinks(const Program& program, std::vector<std::unique_ptr<sim::SimScale>>& scales,
                  sim::SimScale::Transport transport) {
    const auto deadline = Clock::now() + 15s;
    for (auto& scale : scales) {
        if (transport == sim::SimScale::Tcp) {
            if (!scale->WaitForConnection(15s))
                return false;
            continue;
        }
        while (!program.HasOpen(scale->PortPath())) {
            if (Clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(10ms);
        }
    }
    return true;
}

double Percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    const std::size_t at = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
    return values[at];
}

// Watches the data log on a thread of its own and notes when each numbered line first appears.
class LogWatcher {
public:
    explicit LogWatcher(fs::path path) : m_path(std::move(path)), m_thread([this] { Watch(); }) {}
    ~LogWatcher() {
        m_running = false;
        m_thread.join();
    }
    LogWatcher(const LogWatcher&) = delete;
    LogWatcher& operator=(const LogWatcher&) = delete;

    // The time the line of `seq` was first seen; false when it has not been.
    bool Seen(int seq, Clock::time_point* when) const {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto found = m_seen.find(seq);
        if (found == m_seen.end())
            return false;
        *when = found->second;
        return true;
    }
    std::size_t Lines() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_lines;
    }
    std::size_t Repeats() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_repeats;
    }
    // Waits until the line of `seq` appeared; false after the time-out.
    bool WaitFor(int seq, std::chrono::milliseconds timeout) const {
        const auto deadline = Clock::now() + timeout;
        Clock::time_point ignored;
        while (!Seen(seq, &ignored)) {
            if (Clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(200us);
        }
        return true;
    }

private:
    void Watch() {
        std::string text;
        std::size_t parsed = 0;
        while (m_running) {
            struct stat info {};
            if (::stat(m_path.c_str(), &info) == 0 && static_cast<std::size_t>(info.st_size) > text.size()) {
                std::ifstream in(m_path, std::ios::binary);
                in.seekg(static_cast<std::streamoff>(text.size()));
                std::ostringstream more;
                more << in.rdbuf();
                text += more.str();
                const auto now = Clock::now();
                std::lock_guard<std::mutex> lock(m_mutex);
                for (std::size_t end; (end = text.find('\n', parsed)) != std::string::npos;
                     parsed = end + 1) {
                    // "\tB<seq>...\r\n"
                    const std::size_t b = text.find('B', parsed);
                    if (b == std::string::npos || b > end)
                        continue;
                    const int seq = std::atoi(text.c_str() + b + 1);
                    ++m_lines;
                    if (!m_seen.emplace(seq, now).second)
                        ++m_repeats;
                }
            }
            std::this_thread::sleep_for(100us);
        }
    }

    fs::path m_path;
    mutable std::mutex m_mutex;
    std::map<int, Clock::time_point> m_seen;
    std::size_t m_lines = 0;
    std::size_t m_repeats = 0;
    std::atomic<bool> m_running{true};
    std::thread m_thread;
};

bool WriteAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Starts the program in `runMode` with one scale on `transport`; no scale (and a line printed)
// when the program did not open its link.
std::unique_ptr<sim::SimScale> StartWithOneScale(Program& program, const char* runMode,
                                                 sim::SimScale::Transport transport) {
    PrepareSettings(runMode);
    std::vector<std::unique_ptr<sim::SimScale>> scales;
    scales.push_back(std::make_unique<sim::SimScale>(transport));
    scales[0]->Attach(CreateDevice());
    program.WriteSettings();
    program.Start();
    if (!WaitForLinks(program, scales, transport)) {
        std::printf("%s: the program did not open the scale's link\n", runMode);
        return nullptr;
    }
    return std::move(scales[0]);
}

// Sends numbered frames until one is in the log (the stream engine drops the bytes up to the
// first line feed); the number of the last frame sent.
int Synchronise(int fd, const LogWatcher& log) {
    int seq = 0;
    while (seq < 50 && WriteAll(fd, Frame(++seq)) && !log.WaitFor(seq, 500ms)) {
    }
    return seq;
}

// The pause between a frame's line and the next frame: a scale that prints now and then, or one
// that streams so fast that its frames come while the link still gathers the last ones.
struct Pacing {
    const char* name;
    int minimumMs;
    int spreadMs;
};
constexpr Pacing kQuiet{"100 ms apart", 100, 1};
constexpr Pacing kBusy{"5-15 ms apart", 5, 11};

void MeasureLatency(const char* runMode, sim::SimScale::Transport transport, const Pacing& pacing,
                    int frames) {
    const char* transportName = transport == sim::SimScale::Pty ? "pseudo-terminal" : "TCP";
    Program program;
    const auto scale = StartWithOneScale(program, runMode, transport);
    if (!scale)
        return;
    const int fd = scale->LineFd();
    LogWatcher log(program.LogPath());
    std::vector<double> delays;
    int seq = Synchronise(fd, log);
    int missing = 0;
    for (int i = 0; i < frames; ++i) {
        const auto sent = Clock::now();
        if (!WriteAll(fd, Frame(++seq)))
            break;
        Clock::time_point seen;
        if (log.WaitFor(seq, 2s) && log.Seen(seq, &seen))
            delays.push_back(std::chrono::duration<double, std::milli>(seen - sent).count());
        else
            ++missing;
        // A pause between frames, as between two readings of a real scale.
        std::this_thread::sleep_for(std::chrono::milliseconds(pacing.minimumMs + i % pacing.spreadMs));
    }
    program.Stop();
    if (delays.empty()) {
        std::printf("%-7s %-16s %-17s no line reached the log\n", runMode, transportName, pacing.name);
        return;
    }
    std::printf("%-7s %-16s %-17s %4zu frames  median %6.2f ms  99th percentile %6.2f ms  max %6.2f ms%s\n",
                runMode, transportName, pacing.name, delays.size(), Percentile(delays, 0.5),
                Percentile(delays, 0.99), Percentile(delays, 1.0),
                missing ? "  (some lines never came)" : "");
    std::fflush(stdout);
}

// A scale in run mode "Stream" that sends a frame every 10 ms: how many of its readings reach the
// log, and how late.
void MeasureStreamLoss(sim::SimScale::Transport transport, int frames) {
    const char* transportName = transport == sim::SimScale::Pty ? "pseudo-terminal" : "TCP";
    Program program;
    const auto scale = StartWithOneScale(program, "Stream", transport);
    if (!scale)
        return;
    const int fd = scale->LineFd();
    LogWatcher log(program.LogPath());
    int seq = Synchronise(fd, log);
    const int first = seq + 1;
    std::vector<Clock::time_point> sent;
    const auto start = Clock::now();
    for (int i = 0; i < frames; ++i) {
        std::this_thread::sleep_until(start + i * 10ms);
        sent.push_back(Clock::now());
        if (!WriteAll(fd, Frame(++seq)))
            break;
    }
    std::this_thread::sleep_for(1s);
    program.Stop();
    std::vector<double> delays;
    for (int i = 0; i < static_cast<int>(sent.size()); ++i) {
        Clock::time_point seen;
        if (log.Seen(first + i, &seen))
            delays.push_back(std::chrono::duration<double, std::milli>(seen - sent[i]).count());
    }
    const double lost =
        100.0 * static_cast<double>(sent.size() - delays.size()) / static_cast<double>(sent.size());
    std::printf("Stream  %-16s 100 frames/s      %4zu frames sent, %4zu logged: %5.1f%% lost", transportName,
                sent.size(), delays.size(), lost);
    if (!delays.empty())
        std::printf("  median delay %6.2f ms  99th percentile %6.2f ms", Percentile(delays, 0.5),
                    Percentile(delays, 0.99));
    std::printf("\n");
    std::fflush(stdout);
}

// CPU time of one thread of the process, in seconds.
double ThreadCpu(pid_t pid, pid_t tid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(tid) + "/schedstat");
    double run = 0;
    in >> run;
    return run * 1e-9;
}

// The program's resident memory in bytes.
double ResidentBytes(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atof(line.c_str() + 6) * 1024;
    return 0;
}

// Run mode "Manual", output "Log": the view is filled to each mark with readings sent in chunks
// the program keeps up with. Then the window thread's CPU time per reading is measured twice: over
// a burst of readings sent in one go, and over readings sent 5 ms apart, each of which the window
// shows before the next comes. The program's memory at the mark is printed with it.
void MeasureWindowThread(const std::vector<int>& marks, int burst, int spaced) {
    Program program;
    const auto scale = StartWithOneScale(program, "Manual", sim::SimScale::Pty);
    if (!scale)
        return;
    const int fd = scale->LineFd();
    LogWatcher log(program.LogPath());
    const pid_t pid = program.Pid();
    int seq = 0;
    auto sendUpTo = [&](int last, int chunk) {
        while (seq < last) {
            std::string bytes;
            const int end = std::min(last, seq + chunk);
            while (seq < end)
                bytes += LongFrame(++seq);
            if (!WriteAll(fd, bytes) || !log.WaitFor(seq, 120s))
                return false;
        }
        return true;
    };
    // Window-thread CPU per reading while `send` runs, in milliseconds.
    auto cpuPerReading = [&](int readings, const std::function<bool()>& send) {
        std::this_thread::sleep_for(300ms); // the window settles
        const double before = ThreadCpu(pid, pid);
        if (!send())
            return -1.0;
        std::this_thread::sleep_for(300ms); // and draws what came last
        return (ThreadCpu(pid, pid) - before) / readings * 1e3;
    };
    double lastResident = 0;
    int lastMark = 0;
    for (int mark : marks) {
        if (!sendUpTo(mark, 500)) {
            std::printf("window: readings up to %d did not all reach the log\n", mark);
            return;
        }
        const double resident = ResidentBytes(pid);
        const double inBurst = cpuPerReading(burst, [&] { return sendUpTo(seq + burst, burst); });
        const double apart = cpuPerReading(spaced, [&] {
            for (int i = 0; i < spaced; ++i) {
                if (!WriteAll(fd, LongFrame(++seq)))
                    return false;
                std::this_thread::sleep_for(5ms);
            }
            return log.WaitFor(seq, 60s);
        });
        if (inBurst < 0 || apart < 0) {
            std::printf("window: readings after %d did not all reach the log\n", mark);
            return;
        }
        std::printf(
            "window  %6d readings shown (%4.2f MB of lines so far)  window-thread CPU per reading: %6.3f ms in a "
            "burst of %d, %6.3f ms 5 ms apart   program memory %6.1f MB",
            mark, mark * kLongLineBytes / 1e6, inBurst, burst, apart, resident / 1e6);
        if (lastMark > 0)
            std::printf(" (%+.0f bytes per reading since %d)", (resident - lastResident) / (mark - lastMark),
                        lastMark);
        std::printf("\n");
        std::fflush(stdout);
        lastResident = resident;
        lastMark = mark;
    }
    program.Stop();
    if (log.Repeats() > 0)
        std::printf("window: %zu log lines were repeats\n", log.Repeats());
}

// CPU time of every thread of the process so far, in nanoseconds, and how often its threads ran.
struct CpuUse {
    double nanoseconds = 0;
    double timeslices = 0;
    int threads = 0;
};
CpuUse ProcessCpu(pid_t pid) {
    CpuUse use;
    std::error_code ec;
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
        std::ifstream in(task.path() / "schedstat");
        double run = 0, wait = 0, slices = 0;
        if (in >> run >> wait >> slices) {
            use.nanoseconds += run;
            use.timeslices += slices;
            ++use.threads;
        }
    }
    return use;
}

void MeasureIdle(int scaleCount, std::chrono::seconds span) {
    PrepareSettings("Manual");
    std::vector<std::unique_ptr<sim::SimScale>> ptys, sockets;
    for (int i = 0; i < scaleCount; ++i) {
        auto& group = i % 2 ? sockets : ptys;
        group.push_back(std::make_unique<sim::SimScale>(i % 2 ? sim::SimScale::Tcp : sim::SimScale::Pty));
        group.back()->Attach(CreateDevice());
    }
    Program program;
    program.WriteSettings();
    program.Start();
    if (!WaitForLinks(program, ptys, sim::SimScale::Pty) ||
        !WaitForLinks(program, sockets, sim::SimScale::Tcp)) {
        std::printf("idle: the program did not open every scale's link\n");
        return;
    }
    std::this_thread::sleep_for(2s); // the start settles
    const CpuUse before = ProcessCpu(program.Pid());
    const auto start = Clock::now();
    std::this_thread::sleep_for(span);
    const CpuUse after = ProcessCpu(program.Pid());
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    program.Stop();
    const double cpu = (after.nanoseconds - before.nanoseconds) * 1e-9;
    std::printf("idle    %2d scales silent (%zu pseudo-terminals, %zu TCP)  over %.1f s: %.2f%% of one core "
                "(%.1f ms CPU), %.0f wake-ups/s, %d threads\n",
                scaleCount, ptys.size(), sockets.size(), seconds, cpu / seconds * 100, cpu * 1e3,
                (after.timeslices - before.timeslices) / seconds, after.threads);
}

// The whole program as a user runs it all day: scales on pseudo-terminals, each sending a 53-byte
// TR-70 frame 10 times a second, byte by byte at the pace of a 9600-baud line, to Pondra in run
// mode "Stream" with output to the view and the data log; beside it, in the same run and fed the
// same way, a plain reader that reads each port in canonical (line) mode and does nothing else, and
// a minimal window program that reads raw and appends each line to a text control. For each it
// prints its share of one core (the X server's beside it), its threads' wake-ups per second by
// kind, and for Pondra the readings lost and the median delay from a frame's last byte to its
// line in the log; then Pondra's cost as a ratio to each baseline's.
constexpr int kWholeFrameBytes = 53;
constexpr double kLineBytesPerSecond9600 = 960; // 9600 baud, 10 bit times per byte
std::string WholeFrame(int seq) {
    std::string frame = "3B" + std::to_string(seq) + "\r";
    frame += 'Z'; // a record of a code the model does not use: it fills the frame and is skipped
    frame += std::string(kWholeFrameBytes - frame.size() - 3, 'x');
    return frame + "\r\r\n";
}

// Sends frames to every scale at 9600-baud pace, 10 a second each, the scales' frames spread over
// the 100 ms; notes when each frame's last byte went.
class PacedFeeder {
public:
    explicit PacedFeeder(std::vector<int> fds) : m_fds(std::move(fds)), m_thread([this] { Feed(); }) {}
    ~PacedFeeder() {
        m_running = false;
        m_thread.join();
    }
    PacedFeeder(const PacedFeeder&) = delete;
    PacedFeeder& operator=(const PacedFeeder&) = delete;
    // Frames whose last byte went between `from` and `to`, by number.
    std::map<int, Clock::time_point> SentBetween(Clock::time_point from, Clock::time_point to) const {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::map<int, Clock::time_point> sent;
        for (const auto& [seq, when] : m_sent)
            if (when >= from && when < to)
                sent.emplace(seq, when);
        return sent;
    }

private:
    void Feed() {
        const std::size_t count = m_fds.size();
        std::vector<std::string> frame(count);
        std::vector<std::size_t> next(count, 0);
        std::vector<int> frames(count, 0);
        std::vector<Clock::time_point> start(count);
        const auto t0 = Clock::now();
        for (std::size_t i = 0; i < count; ++i)
            start[i] = t0 + std::chrono::microseconds(100000 * i / count);
        const auto byteTime = std::chrono::duration<double>(1.0 / kLineBytesPerSecond9600);
        while (m_running) {
            const auto now = Clock::now();
            for (std::size_t i = 0; i < count; ++i) {
                if (now < start[i])
                    continue;
                if (frame[i].empty()) {
                    frame[i] = WholeFrame(static_cast<int>(i) * 100000 + ++frames[i]);
                    next[i] = 0;
                }
                const auto due = static_cast<std::size_t>(std::min<double>(
                    frame[i].size(), std::chrono::duration<double>(now - start[i]) / byteTime + 1));
                if (due > next[i]) {
                    if (::write(m_fds[i], frame[i].data() + next[i], due - next[i]) < 0) {
                    }
                    next[i] = due;
                }
                if (next[i] == frame[i].size()) {
                    {
                        std::lock_guard<std::mutex> lock(m_mutex);
                        m_sent.emplace(static_cast<int>(i) * 100000 + frames[i], Clock::now());
                    }
                    frame[i].clear();
                    start[i] += 100ms;
                }
            }
            std::this_thread::sleep_for(
                std::chrono::microseconds(1000000 / static_cast<int>(kLineBytesPerSecond9600)));
        }
    }

    std::vector<int> m_fds;
    mutable std::mutex m_mutex;
    std::map<int, Clock::time_point> m_sent;
    std::atomic<bool> m_running{true};
    std::thread m_thread;
};

// The X server of this display (the one xvfb-run started), or -1.
pid_t XServerPid() {
    const char* display = std::getenv("DISPLAY");
    const std::string number = display && *display == ':' ? std::string(display) : "";
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
        std::ifstream in(entry.path() / "cmdline", std::ios::binary);
        std::string cmdline((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::replace(cmdline.begin(), cmdline.end(), '\0', ' ');
        if (cmdline.find("Xvfb") != std::string::npos && cmdline.find(number + " ") != std::string::npos)
            return static_cast<pid_t>(std::atoi(entry.path().filename().c_str()));
    }
    return -1;
}

// CPU time and times run, by thread kind: the main (window) thread, the scale threads (named after
// their scale), the output thread and the toolkit's other threads.
constexpr int kKinds = 4;
struct KindUse {
    double seconds[kKinds] = {};
    double runs[kKinds] = {};
};
KindUse CpuByKind(pid_t pid) {
    KindUse use;
    std::error_code ec;
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
        std::ifstream in(task.path() / "schedstat");
        std::ifstream commIn(task.path() / "comm");
        std::string comm;
        std::getline(commIn, comm);
        double run = 0, wait = 0, slices = 0;
        if (!(in >> run >> wait >> slices))
            continue;
        const int kind = task.path().filename() == std::to_string(pid) ? 0
                         : comm.rfind("Scale", 0) == 0                 ? 1
                         : comm == "Output"                            ? 2
                                                                       : 3;
        use.seconds[kind] += run * 1e-9;
        use.runs[kind] += slices;
    }
    return use;
}

struct WholeFigures {
    double core = 0; // % of one core, the program alone
    double byKind[kKinds] = {};
    double xServer = 0; // % of one core, the X server meanwhile
    double wakeups[kKinds] = {};
    long sent = 0;
    long lost = 0;
    double medianMs = -1;
};

// Measures the process `pid` (and the X server) over `span` while `feeder` sends.
WholeFigures MeasureProcess(pid_t pid, std::chrono::seconds span) {
    const pid_t xServer = XServerPid();
    const KindUse before = CpuByKind(pid);
    const double xBefore = xServer > 0 ? ProcessCpu(xServer).nanoseconds : 0;
    const auto start = Clock::now();
    std::this_thread::sleep_for(span);
    const KindUse after = CpuByKind(pid);
    const double xAfter = xServer > 0 ? ProcessCpu(xServer).nanoseconds : 0;
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    WholeFigures figures;
    for (int kind = 0; kind < kKinds; ++kind) {
        figures.byKind[kind] = (after.seconds[kind] - before.seconds[kind]) / seconds * 100;
        figures.core += figures.byKind[kind];
        figures.wakeups[kind] = (after.runs[kind] - before.runs[kind]) / seconds;
    }
    figures.xServer = (xAfter - xBefore) * 1e-9 / seconds * 100;
    return figures;
}

// Runs `argv` (a baseline) as a child on the scales' ports.
pid_t StartChild(std::vector<std::string> argv) {
    const pid_t pid = fork();
    if (pid == 0) {
        std::vector<char*> args;
        for (auto& arg : argv)
            args.push_back(arg.data());
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    return pid;
}

void StopChild(pid_t pid) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

// The plain canonical-mode reader: one thread per port, each a blocking read() of a line.
int RunCanonicalReader(int argc, char** argv) {
    std::vector<std::thread> threads;
    for (int i = 2; i < argc; ++i) {
        const int fd = ::open(argv[i], O_RDWR | O_NOCTTY);
        if (fd < 0)
            continue;
        termios tio{};
        tcgetattr(fd, &tio);
        cfmakeraw(&tio);
        tio.c_lflag |= ICANON;
        tcsetattr(fd, TCSANOW, &tio);
        threads.emplace_back([fd, i] {
            pthread_setname_np(pthread_self(), ("Scale" + std::to_string(i)).c_str());
            char line[4096];
            long lines = 0;
            while (::read(fd, line, sizeof line) > 0)
                ++lines;
            return lines;
        });
    }
    for (auto& thread : threads)
        thread.join();
    return 0;
}

void PrintWhole(const char* name, const WholeFigures& f) {
    std::printf(
        "  %-22s %6.2f%% of a core (window %.2f, scale threads %.2f, output %.2f, other %.2f) + X server "
        "%5.2f%%   wake-ups/s: window %6.0f  scale threads %7.0f  output %5.0f  other %5.0f",
        name, f.core, f.byKind[0], f.byKind[1], f.byKind[2], f.byKind[3], f.xServer, f.wakeups[0],
        f.wakeups[1], f.wakeups[2], f.wakeups[3]);
    if (f.sent > 0)
        std::printf("   lost %ld of %ld, median delay to the log %.2f ms", f.lost, f.sent, f.medianMs);
    std::printf("\n");
    std::fflush(stdout);
}

void MeasureWhole(int scaleCount, std::chrono::seconds span, int rounds, const char* self) {
    std::vector<WholeFigures> pondra, canonical, window;
    for (int round = 0; round < rounds; ++round) {
        // Pondra.
        {
            PrepareSettings("Stream");
            g_OutMode = "Log";
            std::vector<std::unique_ptr<sim::SimScale>> scales;
            std::vector<int> fds;
            for (int i = 0; i < scaleCount; ++i) {
                scales.push_back(std::make_unique<sim::SimScale>(sim::SimScale::Pty));
                scales.back()->Attach(CreateDevice());
                fds.push_back(scales.back()->LineFd());
            }
            Program program;
            program.WriteSettings();
            program.Start();
            if (!WaitForLinks(program, scales, sim::SimScale::Pty)) {
                std::printf("whole: the program did not open every scale's link\n");
                return;
            }
            LogWatcher log(program.LogPath());
            PacedFeeder feeder(fds);
            std::this_thread::sleep_for(2s); // every scale synchronised, the window settled
            const auto from = Clock::now();
            WholeFigures figures = MeasureProcess(program.Pid(), span);
            const auto to = Clock::now();
            std::this_thread::sleep_for(1s); // the last frames reach the log
            std::vector<double> delays;
            for (const auto& [seq, sent] : feeder.SentBetween(from, to)) {
                ++figures.sent;
                Clock::time_point seen;
                if (log.Seen(seq, &seen))
                    delays.push_back(std::chrono::duration<double, std::milli>(seen - sent).count());
                else
                    ++figures.lost;
            }
            if (!delays.empty())
                figures.medianMs = Percentile(delays, 0.5);
            program.Stop();
            pondra.push_back(figures);
        }
        // The baselines, on ports of their own fed the same way.
        for (int baseline = 0; baseline < 2; ++baseline) {
            std::vector<std::unique_ptr<sim::SimScale>> scales;
            std::vector<int> fds;
            std::vector<std::string> argv = baseline == 0 ? std::vector<std::string>{self, "canonical-reader"}
                                                          : std::vector<std::string>{PLAIN_WX_READER};
            for (int i = 0; i < scaleCount; ++i) {
                scales.push_back(std::make_unique<sim::SimScale>(sim::SimScale::Pty));
                fds.push_back(scales.back()->LineFd());
                argv.push_back(scales.back()->PortPath());
            }
            const pid_t pid = StartChild(argv);
            std::this_thread::sleep_for(1s);
            PacedFeeder feeder(fds);
            std::this_thread::sleep_for(2s);
            (baseline == 0 ? canonical : window).push_back(MeasureProcess(pid, span));
            StopChild(pid);
        }
    }
    // The median round of each, by CPU.
    const auto median = [](std::vector<WholeFigures> runs) {
        std::sort(runs.begin(), runs.end(), [](const auto& a, const auto& b) { return a.core < b.core; });
        return runs[runs.size() / 2];
    };
    const WholeFigures p = median(pondra), c = median(canonical), w = median(window);
    std::printf("%d scale%s, %lld s a round, median of %d rounds:\n", scaleCount, scaleCount == 1 ? "" : "s",
                static_cast<long long>(span.count()), rounds);
    PrintWhole("Pondra", p);
    PrintWhole("plain canonical reader", c);
    PrintWhole("minimal wx program", w);
    const auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
    const auto wakeups = [](const WholeFigures& f) {
        double sum = 0;
        for (double kind : f.wakeups)
            sum += kind;
        return sum;
    };
    std::printf(
        "  Pondra with X server: %.2f times the canonical reader's CPU (with X server), %.2f times the "
        "minimal wx program's (with X server); %.2f times the canonical reader's wake-ups\n",
        ratio(p.core + p.xServer, c.core + c.xServer), ratio(p.core + p.xServer, w.core + w.xServer),
        ratio(wakeups(p), wakeups(c)));
    std::fflush(stdout);
}

} // namespace

// With no arguments every case runs; "latency", "loss", "window", "idle" or "whole" runs one.
int main(int argc, char** argv) {
    if (!std::getenv("DISPLAY")) {
        if (std::getenv("PONDRA_BENCH_UNDER_XVFB")) {
            std::fprintf(stderr, "transfer_bench: no display, and xvfb-run did not provide one\n");
            return 1;
        }
        setenv("PONDRA_BENCH_UNDER_XVFB", "1", 1);
        std::vector<char*> args = {const_cast<char*>("xvfb-run"), const_cast<char*>("-a"),
                                   const_cast<char*>("-s"), const_cast<char*>("-screen 0 1280x1024x24")};
        for (int i = 0; i < argc; ++i)
            args.push_back(argv[i]);
        args.push_back(nullptr);
        execvp("xvfb-run", args.data());
        std::perror("xvfb-run");
        return 1;
    }
    const std::string only = argc > 1 ? argv[1] : "";
    if (only == "canonical-reader")
        return RunCanonicalReader(argc, argv);
    if (only.empty() || only == "latency") {
        std::printf(
            "Delay from a frame's last byte at the scale to its line in the data log (output mode Log)\n");
        for (const Pacing* pacing : {&kQuiet, &kBusy})
            for (const char* mode : {"Manual", "Stream"})
                for (auto transport : {sim::SimScale::Pty, sim::SimScale::Tcp})
                    MeasureLatency(mode, transport, *pacing, pacing == &kQuiet ? 150 : 300);
    }
    if (only.empty() || only == "loss") {
        std::printf("Readings lost in run mode Stream, one frame every 10 ms (output mode Log)\n");
        for (auto transport : {sim::SimScale::Pty, sim::SimScale::Tcp})
            MeasureStreamLoss(transport, 1000);
    }
    if (only.empty() || only == "window") {
        std::printf("Window thread (run mode Manual, output mode Log, 34-character lines)\n");
        MeasureWindowThread({1000, 100000, 200000}, 2000, 300);
    }
    if (only.empty() || only == "idle") {
        std::printf("Program CPU while its scales are connected and silent (run mode Manual)\n");
        MeasureIdle(16, 10s);
    }
    if (only.empty() || only == "whole") {
        // "whole [seconds a round] [rounds]", else PONDRA_BENCH_WHOLE_SECONDS and
        // PONDRA_BENCH_WHOLE_ROUNDS, else 60 s and 3 rounds.
        const auto setting = [&](int at, const char* name, int otherwise) {
            const char* text = argc > at ? argv[at] : std::getenv(name);
            return text ? std::atoi(text) : otherwise;
        };
        const int seconds = setting(2, "PONDRA_BENCH_WHOLE_SECONDS", 60);
        const int rounds = setting(3, "PONDRA_BENCH_WHOLE_ROUNDS", 3);
        std::printf("The whole program, run mode Stream, output to the view and the data log, 53-byte frames "
                    "10 a second per scale at 9600-baud pace\n");
        // PONDRA_BENCH_WHOLE_SCALES: one scale count instead of 1, 16 and 64.
        std::vector<int> counts{1, 16, 64};
        if (const char* one = std::getenv("PONDRA_BENCH_WHOLE_SCALES"))
            counts = {std::max(1, std::atoi(one))};
        for (int scales : counts)
            MeasureWhole(scales, std::chrono::seconds(std::max(1, seconds)), std::max(1, rounds),
                         "/proc/self/exe");
    }
    return 0;
}
