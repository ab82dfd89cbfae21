#include "core/log_file.h"

#include "core/excel_journal.h"
#include "core/scale_messages.h"
#include "platform/file_replace.h"
#include "platform/journal_file.h"
#include "platform/regular_file.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <system_error>
#include <utility>

namespace fs = std::filesystem;

LogFile g_LogFile;

std::string LogBackupName(const std::string& path, int n) {
    // Only a "." inside the file name starts an extension: "/data/v1.2/log" has none, and a name
    // that begins with "." (such as ".log") is all base.
    const std::size_t slash = path.find_last_of('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const std::size_t dot = path.find_last_of('.');
    std::string base = path;
    if (dot != std::string::npos && dot > nameStart)
        base = path.substr(0, dot);
    return base + std::to_string(n) + ".bak";
}

std::string FindFreeLogBackupName(const std::string& path) {
    std::string name;
    for (int n = 0; n < kLogBackupCount; ++n) {
        name = LogBackupName(path, n);
        std::error_code ec;
        if (!fs::exists(name, ec))
            break;
    }
    return name;
}

namespace {

// True when the file ends inside a line (cut off by a crash, or typed by hand).
bool EndsInsideALine(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    char last = '\n';
    return in.seekg(-1, std::ios::end) && in.get(last) && last != '\n';
}

} // namespace

platform::MessageText LogFile::Open(const std::string& path) {
    Close();
    m_path = path;
    platform::MessageText notice;
    std::error_code ec;
    bool exists = fs::exists(path, ec);
    if (exists && fs::is_regular_file(path, ec)) {
        const std::uintmax_t size = fs::file_size(path, ec);
        // A log that a save would not replace (read-only, more than one name) is not begun anew
        // either: it is appended to, or refused when it cannot be written.
        if (!ec && size > kLogRotationThreshold && platform::WhyNotReplaceable(path).empty()) {
            const std::string backup = FindFreeLogBackupName(path);
            // The log is set aside whole or not at all: a copy that fails (a full disk) leaves no
            // part of a backup, and a log that cannot be deleted after its copy keeps no copy of
            // itself; it is then appended to, and the user told. A log reached through a symbolic
            // link is begun anew where the link leads, so that it stays a link.
            const bool copied = fs::copy_file(path, backup, fs::copy_options::none, ec);
            if (copied && fs::remove(platform::ResolveLinks(path), ec)) {
                exists = false;
            } else if (ec != std::errc::file_exists) {
                std::error_code ignored;
                fs::remove(backup, ignored);
                notice = "Data log " + platform::MessageText::Path(path) + ": larger than " +
                         std::to_string(kLogRotationThreshold) + " bytes, but it could not be set aside as " +
                         platform::MessageText::Path(backup) + " (" + ec.message() +
                         "); the readings are added to it.";
            }
        }
    }
    // Always appending: an existing file is never written from its start. A folder, a named pipe
    // or a device is no log: it is refused with what it is, rather than waited on.
    platform::OpenedFile failure;
    if (m_file.Open(path, &failure)) {
        m_lineOpen = EndsInsideALine(path);
        m_open = true;
        m_begunAnew = false;
        return notice;
    }
    return platform::MessageText(exists || !failure.notAFile.empty() ? "Cannot open log file"
                                                                     : "Cannot create log file") +
           "\n" + platform::MessageText::Path(path) + ": " + failure.Reason() + ".";
}

int LogFile::Reopen() {
    std::error_code ignored;
    if (const fs::path folder = fs::path(m_path).parent_path(); !folder.empty())
        fs::create_directories(folder, ignored);
    platform::OpenedFile failure;
    if (!m_file.Open(m_path, &failure))
        return failure.error != 0 ? failure.error : EISDIR; // what the path names is no file
    m_lineOpen = EndsInsideALine(m_path);
    m_begunAnew = true;
    return 0;
}

namespace {

std::string WithCrLf(const std::string& text) {
    std::string out;
    out.reserve(text.size() + 8);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            continue; // the "\n" that follows is written as CR LF
        if (text[i] == '\n')
            out += '\r';
        out += text[i];
    }
    return out;
}

} // namespace

int LogFile::Append(const std::string& text) {
    // A log deleted or moved away during the transfer would swallow every later reading unseen.
    if (!m_file.IsAt(m_path))
        if (const int error = Reopen())
            return error;
    // The first reading goes on a line of its own, after whatever ends the file.
    const int error = m_file.Append(WithCrLf(m_lineOpen ? "\n" + text : text));
    if (error == 0)
        m_lineOpen = false;
    return error;
}

int LogFile::WriteHeld(std::size_t* written) {
    while (!m_held.empty()) {
        if (const int error = Append(m_held.front()))
            return error;
        m_heldBytes -= m_held.front().size();
        m_held.pop_front();
        ++*written;
    }
    return 0;
}

LogWrite LogFile::WriteReading(const std::string& text) {
    LogWrite result;
    if (!IsOpen())
        return result;
    result.error = WriteHeld(&result.heldWritten);
    if (result.error == 0)
        result.error = Append(text);
    result.begunAnew = std::exchange(m_begunAnew, false);
    if (result.error == 0) {
        result.written = true;
        m_lost = 0;
        return result;
    }
    // Later readings wait behind the held ones, so that the log keeps the order of the readings.
    if (m_held.size() < kMaxHeldLogReadings && m_heldBytes + text.size() <= kMaxHeldLogBytes) {
        m_held.push_back(text);
        m_heldBytes += text.size();
        result.held = true;
    } else {
        ++m_lost;
    }
    result.unlogged = m_held.size() + m_lost;
    return result;
}

LogWrite LogFile::WriteHeldNow() {
    LogWrite result;
    if (!IsOpen() || m_held.empty())
        return result;
    result.error = WriteHeld(&result.heldWritten);
    result.begunAnew = std::exchange(m_begunAnew, false);
    result.written = result.heldWritten > 0;
    if (result.error == 0)
        m_lost = 0;
    result.unlogged = m_held.size() + m_lost;
    return result;
}

LogUnwritten LogFile::Close() {
    LogUnwritten result;
    if (IsOpen())
        result.error = WriteHeld(&result.heldWritten);
    m_open = false;
    result.readings.assign(m_held.begin(), m_held.end());
    m_held.clear();
    m_heldBytes = 0;
    m_lost = 0;
    m_file.Close();
    return result;
}

platform::MessageText LogWriteNote(const std::string& path, const LogWrite& write) {
    const platform::MessageText log = "Data log " + platform::MessageText::Path(path) + ": ";
    platform::MessageText note;
    if (write.begunAnew)
        note = log + "the file was deleted or moved away; a new log was begun at its path";
    if (write.heldWritten > 0 && !note.empty())
        note += "\r\n";
    if (write.heldWritten > 0)
        note += log + "written again; " + ReadingCountText(write.heldWritten) + " held meanwhile now logged";
    if (write.written || write.error == 0)
        return note;
    if (!note.empty())
        note += "\r\n";
    note += log + ReadingCountText(write.unlogged) + " not logged (" +
            std::generic_category().message(write.error) + ")";
    if (write.held)
        note += "; held until the log can be written again";
    else
        note += "; no more can be held, so the last reading is lost to the log";
    return note;
}

platform::MessageText LogCloseNote(const std::string& path, const LogUnwritten& close) {
    if (close.readings.empty())
        return {};
    const std::size_t count = close.readings.size();
    std::string readings; // the held readings, a line each
    for (const std::string& reading : close.readings) {
        readings += "\r\n" + reading;
        while (!readings.empty() && (readings.back() == '\n' || readings.back() == '\r'))
            readings.pop_back();
    }
    const platform::MessageText fate =
        close.keptIn.empty()
            ? platform::MessageText(" lost to the log") +
                  (close.keepError.empty() ? "" : " (they could not be kept: " + close.keepError + ")")
            : " kept in " + platform::MessageText::Path(close.keptIn) +
                  ", and the next start writes them to the log";
    return "Data log " + platform::MessageText::Path(path) + ": cannot be written (" +
           std::generic_category().message(close.error) + "); " +
           (count == 1 ? "this held reading is" : "these " + ReadingCountText(count) + " held are") + fate +
           ":" + readings;
}

namespace {

const char kKeptHeading[] = "Pondra readings not yet written to the data log";
const char kKeptLogLine[] = "Log: ";
const char kKeptStem[] = "PondraLog";

struct KeptReadings {
    std::string log;
    std::vector<std::string> readings;
};

// A file of kept readings: the heading, the log's path, then one reading a line. Only whole lines
// count.
std::optional<KeptReadings> ParseKeptReadings(std::string_view text) {
    std::vector<std::string_view> lines;
    for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string_view::npos;
         start = end + 1)
        lines.push_back(text.substr(start, end - start));
    if (lines.size() < 2 || lines[0] != kKeptHeading || !lines[1].starts_with(kKeptLogLine))
        return std::nullopt;
    KeptReadings kept{UnescapeJournalText(lines[1].substr(std::string_view(kKeptLogLine).size())), {}};
    for (std::size_t i = 2; i < lines.size(); ++i)
        kept.readings.push_back(UnescapeJournalText(lines[i]));
    return kept;
}

// Writes the readings to a new file in `folder`; "" or why not.
std::string KeepReadings(const std::string& folder, const std::string& logPath,
                         const std::vector<std::string>& readings, std::string* keptIn) {
    platform::JournalFile file;
    if (std::string error = file.Create(folder, kKeptStem); !error.empty())
        return platform::MessageText::Path(file.Path()).Bytes() + ": " + error;
    std::error_code ignored;
    const std::string absolute = fs::absolute(logPath, ignored).string();
    std::string text = std::string(kKeptHeading) + "\n" + kKeptLogLine +
                       EscapeJournalText(absolute.empty() ? logPath : absolute) + "\n";
    for (const std::string& reading : readings)
        text += EscapeJournalText(reading) + "\n";
    if (std::string error = file.Append(text); !error.empty()) {
        file.Remove();
        return platform::MessageText::Path(file.Path()).Bytes() + ": " + error;
    }
    *keptIn = file.Path();
    return "";
}

} // namespace

void KeepUnloggedReadings(const std::string& folder, const std::string& logPath, LogUnwritten* close) {
    if (!close->readings.empty())
        close->keepError = KeepReadings(folder, logPath, close->readings, &close->keptIn);
}

platform::MessageText WriteKeptReadingsToLogs(const std::string& folder) {
    platform::MessageText report;
    std::error_code error;
    for (const std::string& file : FindJournals(folder, kKeptStem)) {
        platform::JournalLock lock;
        if (!lock.Lock(file))
            continue; // a running Pondra is writing it
        std::ifstream in(file, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        const std::optional<KeptReadings> kept = ParseKeptReadings(text.str());
        if (!kept)
            continue;
        const platform::MessageText logName = platform::MessageText::Path(kept->log);
        if (!report.empty())
            report += "\n\n";
        report += "An earlier run of Pondra could not write " + ReadingCountText(kept->readings.size()) +
                  " to the data log " + logName + ".\n";
        LogFile log;
        const platform::MessageText opened = log.Open(kept->log);
        LogUnwritten left;
        const bool wasOpen = log.IsOpen();
        if (wasOpen) {
            for (const std::string& reading : kept->readings)
                log.WriteReading(reading);
            left = log.Close();
        } else {
            left.readings = kept->readings;
        }
        if (left.readings.empty()) {
            fs::remove(file, error);
            report += "They were written to it now.";
            continue;
        }
        const platform::MessageText why =
            wasOpen ? platform::MessageText(std::generic_category().message(left.error)) : opened.FirstLine();
        const bool none = left.readings.size() == kept->readings.size();
        report += std::string(none ? "They" : "Of them, " + ReadingCountText(left.readings.size())) +
                  " cannot be written to it now (" + why + "); ";
        if (none) {
            report += "they stay in " + platform::MessageText::Path(file) + " for the next start.";
            continue;
        }
        // Those that went in now are not kept, so that no reading goes into the log twice; when the
        // rest cannot be kept apart from them, the user is given them.
        std::string keptIn;
        const std::string keepError = KeepReadings(folder, kept->log, left.readings, &keptIn);
        fs::remove(file, error);
        if (keepError.empty()) {
            report += "they stay in " + platform::MessageText::Path(keptIn) + " for the next start.";
            continue;
        }
        report += "they could not be kept (" + keepError + ") and are lost to the log:";
        for (const std::string& reading : left.readings) {
            std::string line = reading;
            while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
                line.pop_back();
            report += "\n" + line;
        }
    }
    return report;
}

std::string LogFilePathIn(const std::string& settingsFolder, const std::string& logFile) {
    if (logFile.empty() || fs::path(logFile).is_absolute())
        return logFile;
    return (fs::path(settingsFolder.empty() ? "." : settingsFolder) / logFile).string();
}
