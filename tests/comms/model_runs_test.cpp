// Every scale model through every run mode its row offers, over a pseudo-terminal and over
// loopback TCP: the PC sends exactly the model's command and handshake bytes, and the reading
// comes out in the fields.
#include "model_run_fixture.h"
#include "support/model_frames.h"

#include <fcntl.h>
#include <optional>
#include <set>
#include <sys/ioctl.h>
#include <tuple>
#include <unistd.h>
#include <utility>

using namespace sim;
using namespace std::chrono_literals;
using namespace std::string_view_literals;

namespace {

struct ModelCase {
    const char* model;
    std::string command; // the exact bytes the PC sends for a reading
    std::string frame;   // one reading as the scale sends it
    Fields fields;
};

const Fields kNetTare{{DF_NET_WEIGHT, "12.500"}, {DF_TARE_WEIGHT, "0.250"}};
const std::string kCodedFrame = "0 12.5\r4 0.25\r\n";

const std::vector<ModelCase> kModels{
    {"TR-11", "\x05", kCodedFrame, kNetTare},
    {"TR-24", "\x06", kCodedFrame, kNetTare},
    {"TR-70", "\x05", kCodedFrame, kNetTare},
    {"TR-150", "\x06", "0012.50\r0000.25\r\n", kNetTare},
    {"TR-152 / TR-156",
     "\x05",
     "B0S\r0  12.50\r4   0.25\rV07\r\n",
     {{DF_NET_WEIGHT, "12.500"}, {DF_TARE_WEIGHT, "0.250"}, {DF_STATUS, "S"}, {DF_SCALE_NO, "07"}}},
    {"TR-175", "\x05", kCodedFrame, kNetTare},
    {"TR-500",
     "\x06\x01",
     "CABC000123\rN00012.50\rT00000.25\r\n",
     {{DF_ID_CODE, "ABC000123"}, {DF_NET_WEIGHT, "12.500"}, {DF_TARE_WEIGHT, "0.250"}}},
    {"TC-180", "", kCodedFrame, kNetTare},
    {"TS-440", "\x05", "\x02\x01" + kCodedFrame, kNetTare},
    {"TS-740",
     "\x05",
     "\x02"
     "0012500\x03",
     {{DF_NET_WEIGHT, "12.500"}}},
    {"TS-748",
     "\x05",
     "S \r0012.50\r4000.25\rU001250\rT0015.62\r\n",
     {{DF_STATUS, "S"},
      {DF_NET_WEIGHT, "12.500"},
      {DF_TARE_WEIGHT, "0.250"},
      {DF_UNIT_PRICE, "1250"},
      {DF_TOTAL_PRICE, "15.62"}}},
    {"Orvel QB/QT",
     "P1\r\n",
     "0012 000012.50 kg\r\n",
     {{DF_SCALE_NO, "0012"}, {DF_GROSS_WEIGHT, "12.500"}, {DF_WEIGHT_UNIT, "kg"}}},
    {"Mareno Kiki - HL/Vela/AK",
     "O8\r\n",
     "+0012.500kgST\r\n",
     {{DF_NET_WEIGHT, "+0012.500"}, {DF_WEIGHT_UNIT, "kg"}, {DF_STATUS, "ST"}}},
    {"KT m25", "\x01\r\n",
     "\x01\x02"
     "030012.50 kg\x02"
     "020000.25 kg\r\n",
     kNetTare},
    {"TRX-3005", "\x05", kCodedFrame, kNetTare},
    {"TSX-4000",
     "\x05",
     "B0S\r0  12.50\r4   0.25\rV07\r\n",
     {{DF_NET_WEIGHT, "12.500"}, {DF_TARE_WEIGHT, "0.250"}, {DF_STATUS, "S"}, {DF_SCALE_NO, ""}}},
};

const std::set<std::string> kAckModels{"TR-11", "TR-175", "TS-440"};

// The scale's side of one reading in a run mode, handshakes included.
std::vector<Step> ScaleScript(const ModelCase& m, char mode) {
    const std::string model = m.model;
    const std::string ack = "\x06", eot = "\x04", dc1 = "\x11";
    if (mode == 'S')
        return {Send("tail of an earlier line\r\n" + m.frame)};
    if (mode == 'M' && kAckModels.count(model))
        return {Send(dc1), Expect(ack), Send(m.frame), Expect(ack), Send(eot)};
    if (mode == 'M')
        return {Send(m.frame)};
    if (kAckModels.count(model))
        return {Expect(m.command), Send(ack), Expect(ack), Send(m.frame), Expect(ack), Send(eot)};
    if (model == "TS-740")
        return {Expect(m.command), Send(ack), Expect(dc1), Send(m.frame), Expect(m.frame.substr(0, 9)),
                Send(ack)};
    if (model == "Mareno Kiki - HL/Vela/AK")
        return {Expect(m.command), Send("  RECEIVED\r\n" + m.frame)};
    return {Expect(m.command), Send(m.frame)};
}

// The same reading `count` times, the n-th frame cut after its n-th byte and its two pieces sent
// apart; where nothing passes between two readings (no request, no handshake), the last piece of
// one is glued to the first of the next in one write. The way the link gathers bytes (raw, or
// the kernel's lines) must change no reading.
std::vector<Step> SplitScript(const ModelCase& m, char mode, std::size_t* count) {
    std::vector<Step> script;
    *count = m.frame.size() - 1;
    for (std::size_t cut = 1; cut <= *count; ++cut) {
        for (Step step : ScaleScript(m, mode)) {
            const std::size_t at =
                step.kind == Step::Kind::Send ? step.bytes.find(m.frame) : std::string::npos;
            if (at == std::string::npos) {
                script.push_back(step);
                continue;
            }
            // The Stream start's line before the first frame is sent once.
            const std::size_t from = mode == 'S' && cut > 1 ? at : 0;
            const std::string first = step.bytes.substr(from, at + cut - from);
            if (!script.empty() && script.back().kind == Step::Kind::Send)
                script.back().bytes += first; // glued to the previous reading's last piece
            else
                script.push_back(Send(first));
            script.push_back(Pause(1ms));
            script.push_back(Send(step.bytes.substr(at + cut)));
        }
    }
    script.push_back(Silent());
    return script;
}

class AllModelsTest : public ModelRunBase,
                      public ::testing::WithParamInterface<std::tuple<SimScale::Transport, int>> {
protected:
    AllModelsTest() : ModelRunBase(std::get<0>(GetParam())) {}
};

TEST_P(AllModelsTest, EveryOfferedRunModeTakesAReading) {
    const ModelCase& m = kModels[std::get<1>(GetParam())];
    const ModelRow& row = g_ModelTable[std::get<1>(GetParam())];
    ASSERT_STREQ(row.name, m.model);
    const std::pair<const char*, unsigned char> modes[] = {
        {"Command", row.command}, {"Manual", row.manual}, {"Stream", row.stream}};
    int runs = 0;
    for (const auto& [mode, offered] : modes) {
        if (!offered)
            continue;
        ++runs;
        if (runs > 1)
            SetUp();
        Start(m.model, mode, ScaleScript(m, mode[0]));
        if (mode[0] == 'C')
            dev->RequestEvent.Set();
        ASSERT_TRUE(WaitForReadings(1)) << m.model << " " << mode;
        // The scale's script has seen every byte it expects; the engine then finishes its
        // exchange and waits again, where a Stop ends it with code 9.
        EXPECT_TRUE(scale->Finish()) << m.model << " " << mode << ": " << scale->Failure();
        EXPECT_TRUE(WorkerBlocked(Blocked::InPollOrFutex)) << m.model << " " << mode;
        Stop();
        EXPECT_EQ(FinalCode(), kStatusStopped) << m.model << " " << mode;
        const auto readings = gui->Readings();
        ASSERT_EQ(readings.size(), 1u) << m.model << " " << mode;
        ExpectFields(readings[0], m.fields, std::string(m.model) + " " + mode);
        TearDown();

        SetUp();
        std::size_t count = 0;
        Start(m.model, mode, SplitScript(m, mode[0], &count));
        for (std::size_t n = 1; n <= count; ++n) {
            if (mode[0] == 'C')
                dev->RequestEvent.Set();
            ASSERT_TRUE(WaitForReadings(n)) << m.model << " " << mode << ": cut after byte " << n;
        }
        EXPECT_TRUE(scale->Finish()) << m.model << " " << mode << ": " << scale->Failure();
        EXPECT_TRUE(WorkerBlocked(Blocked::InPollOrFutex)) << m.model << " " << mode;
        Stop();
        EXPECT_EQ(FinalCode(), kStatusStopped) << m.model << " " << mode;
        EXPECT_EQ(gui->Readings().size(), count) << m.model << " " << mode;
        for (const Reading& reading : gui->Readings())
            ExpectFields(reading, m.fields, std::string(m.model) + " " + mode + ", split");
        TearDown();
    }
    EXPECT_GT(runs, 0);
}

INSTANTIATE_TEST_SUITE_P(Models, AllModelsTest,
                         ::testing::Combine(::testing::Values(SimScale::Pty, SimScale::Tcp),
                                            ::testing::Range(0, kModelCount)),
                         [](const auto& info) {
                             std::string name = kModels[std::get<1>(info.param)].model;
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return (std::get<0>(info.param) == SimScale::Pty ? "Pty_" : "Tcp_") + name;
                         });

// What each model's frame makes of the values a scale sends, through the real engine over a pty:
// the formatter's worked examples inside a reading (a masked weight, an overload word, an empty
// number, 000, a lone sign, a weight with its unit), frames that are no reading (numbers all
// blank, an empty line, noise, frames cut or glued), and each model's own cases. Weights are
// formatted with the mask 10000.00 and Round Nearest; the second weight with the mask 10000.
struct Expected {
    std::string line;
    std::optional<Fields> fields; // none: no reading
};

std::vector<Expected> ModelLines(const model_frames::Model& m) {
    const auto frame = [&](const std::string& net, const std::string& tare) { return m.frame(net, tare); };
    const bool two = m.tareField >= 0;
    // A reading of the first weight (as the model stores it) and, for a model that sends two, the
    // second one.
    const auto reading = [&](const std::string& sent, const std::string& net, const std::string& tare) {
        Fields fields{{m.netField, m.raw ? model_frames::Right(sent, 10) : net}};
        if (two)
            fields[m.tareField] = tare;
        return std::optional<Fields>(fields);
    };
    std::vector<Expected> lines{
        {frame("12.344", "2"), reading("12.344", "12.34", "2")},
        {frame("-OL", "2"), m.name == std::string("TS-740") ? std::nullopt : reading("-OL", "OL", "2")},
        {frame("", "2"), two ? reading("", "0.00", "2") : std::nullopt},
        {frame("000", "2"), reading("000", "0.00", "2")},
        {frame("12.344", "-"), reading("12.344", "12.34", "-0")},
        {frame("12.344", ""), reading("12.344", "12.34", "0")},
        {frame("12.5kg", "2"), m.unitInWeight ? reading("12.5kg", "12.5kg", "2") : std::nullopt},
        {frame("", ""), std::nullopt},
        {frame("  ", "  "), std::nullopt},
        {"\r\n", std::nullopt},
        {"\xff\xfe\x81\r\n", std::nullopt},
    };
    const std::string name = m.name;
    if (name == "TR-70" || name == "TRX-3005") {
        lines.push_back({"0 -OL\rA 12.5kg\r4 12.344\r\n",
                         Fields{{DF_NET_WEIGHT, "OL"}, {DF_GROSS_WEIGHT, "12.5kg"}, {DF_TARE_WEIGHT, "12"}}});
        lines.push_back({"0 1\rQ-\r\n", Fields{{DF_NET_WEIGHT, "1.00"}, {DF_SET_POINT_3, "-0"}}});
        lines.push_back({"3ID-2\r0       \r\n", std::nullopt});
    }
    if (name == "TR-152 / TR-156" || name == "TSX-4000")
        lines.push_back(
            {"B0\r0 12.5\r4\r\n", Fields{{DF_STATUS, ""}, {DF_NET_WEIGHT, "12.50"}, {DF_TARE_WEIGHT, "0"}}});
    if (name == "KT m25") {
        // A good envelope never stops the scale: no record, a weight of blanks, an unknown record with
        // a value are no reading; the scale's word is one.
        for (const char* line : {"\x01\x02\r\n",
                                 "\x01\x02"
                                 "03        kg\r\n",
                                 "\x01\x02"
                                 "99somedata\r\n"})
            lines.push_back({line, std::nullopt});
        lines.push_back({"\x01\x02"
                         "03    OL kg\r\n",
                         Fields{{DF_NET_WEIGHT, "OL"}}});
    }
    if (name == "Orvel QB/QT") {
        // A piece of a frame glued to the next, a tail alone, a frame cut short, a NUL in the weight.
        for (std::string_view line : {"0001 +0010001 +00103.75 kg\r\n"sv, "00101.25 kg\r\n"sv,
                                      "0001 +0010\r\n"sv, "0001 +00108\0.25 kg\r\n"sv})
            lines.push_back({std::string(line), std::nullopt});
    }
    // Last, a good frame: nothing before it held it back.
    lines.push_back({frame("103.75", "1"), reading("103.75", "103.75", "1")});
    return lines;
}

class EveryModelTest : public ModelRunBase, public ::testing::WithParamInterface<int> {
protected:
    EveryModelTest() : ModelRunBase(SimScale::Pty) {}
    void SetUp() override {
        ModelRunBase::SetUp();
        for (auto& format : g_FieldFormats)
            format = FieldFormat{"10000.00", kRoundNearest};
        g_FieldFormats[DF_TARE_WEIGHT] = FieldFormat{"10000", kRoundNearest};
        g_FieldFormats[DF_SET_POINT_3] = FieldFormat{"10000", kRoundNearest};
    }
};

TEST_P(EveryModelTest, ReadingsCarryWhatTheScaleSent) {
    const model_frames::Model& m = model_frames::Models()[GetParam()];
    ASSERT_STREQ(m.name, g_ModelTable[GetParam()].name);
    const std::vector<Expected> lines = ModelLines(m);
    std::vector<Fields> expected;
    for (const Expected& e : lines)
        if (e.fields)
            expected.push_back(*e.fields);
    const auto check = [&](const std::vector<Reading>& readings) {
        ASSERT_EQ(readings.size(), expected.size()) << m.name;
        for (std::size_t i = 0; i < expected.size(); ++i)
            ExpectFields(readings[i], expected[i], std::string(m.name) + " reading " + std::to_string(i + 1));
    };
    if (m.name == std::string("TS-740")) {
        // Command mode only: one request, one block, each in a session of its own.
        std::vector<Reading> readings;
        bool first = true;
        for (const Expected& e : lines) {
            if (e.line.size() != 9 || e.line[0] != '\x02')
                continue; // not a block: the engine never hands it on
            if (!std::exchange(first, false))
                SetUp();
            Start(m.name, "Command",
                  {Expect("\x05"), Send("\x06"), Expect("\x11"), Send(e.line), Expect(e.line), Send("\x06")});
            dev->RequestEvent.Set();
            EXPECT_TRUE(scale->Finish()) << scale->Failure();
            EXPECT_TRUE(WorkerBlocked(Blocked::InPollOrFutex));
            Stop();
            EXPECT_EQ(FinalCode(), kStatusStopped);
            for (const Reading& r : gui->Readings())
                readings.push_back(r);
            TearDown();
        }
        check(readings);
        return;
    }
    std::string stream = "tail of an earlier line\r\n";
    for (const Expected& e : lines)
        stream += e.line;
    Start(m.name, "Stream", {Send(stream), Silent()});
    ASSERT_TRUE(WaitForReadings(expected.size())) << m.name;
    EXPECT_TRUE(WorkerBlocked()) << m.name;
    Stop();
    dev->m_worker->Join();
    // The scale goes on after every line. Only the KT m25 reports a line, when its envelope is
    // broken: the empty line and the noise.
    std::vector<std::intptr_t> statuses;
    for (const PostedMessage& message : gui->Messages())
        if (message.message == WM_SCALE_STATUS)
            statuses.push_back(message.lParam);
    const std::vector<std::intptr_t> expectedStatuses =
        m.name == std::string("KT m25")
            ? std::vector<std::intptr_t>{kStatusFrameError, kStatusFrameError, kStatusStopped}
            : std::vector<std::intptr_t>{kStatusStopped};
    EXPECT_EQ(statuses, expectedStatuses) << m.name;
    check(gui->Readings());
}

INSTANTIATE_TEST_SUITE_P(Models, EveryModelTest, ::testing::Range(0, kModelCount), [](const auto& info) {
    std::string name = model_frames::Models()[info.param].name;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
});

// Every model: a good frame cut at any byte and glued to the next good frame, its tail alone, or a
// good frame with a NUL or a noise byte in place of any byte or in front of it, makes a reading of
// weights sent whole in one frame, or no reading.
TEST(DamagedFramesTest, NeverMakeAWeightThatNoFrameSent) {
    class CountingNotify : public NotifyWindow {
    public:
        void PostMessage(unsigned message, std::uintptr_t, std::intptr_t) override {
            texts += message == WM_SCALE_TEXT;
        }
        void ShowMessageBoxAndWait(const std::string&) override {}
        int texts = 0;
    } notify;
    for (const model_frames::Model& m : model_frames::Models()) {
        DestroyDeviceList();
        ResetSettingsValues();
        for (auto& format : g_FieldFormats)
            format = FieldFormat{"10000.000g", kRoundDown}; // the KT m25 adds its unit
        Device* dev = CreateDevice();
        dev->m_notifyWindow = &notify;
        const model_frames::ParseLine parse = [&](const std::string& line) {
            const int before = notify.texts;
            std::lock_guard<std::mutex> lock(dev->ReadingsLock());
            model_frames::ParseInLineBuffer(m.parser, dev, line);
            return notify.texts > before;
        };
        const auto [a, b] = model_frames::GoodFrames(m);
        ASSERT_TRUE(parse(a) && parse(b)) << m.name;
        for (const auto& [first, next] : {std::pair(a, b), std::pair(b, a)})
            for (const std::string& line : model_frames::AllDamaged(first, next, !m.shortFrames))
                EXPECT_EQ(model_frames::CheckWholeWeights(dev, parse, first, next, line), "")
                    << m.name << ": " << ::testing::PrintToString(line);
    }
    DestroyDeviceList();
    ResetSettingsValues();
}

// A model whose row offers no command engine runs nothing in "Command" and ends without a word.
TEST_P(ModelRunFixture, ModeWithoutEngineEndsQuietly) {
    const std::pair<const char*, const char*> cases[] = {
        {"TC-180", "Command"}, {"TS-740", "Stream"}, {"TS-740", "Manual"}, {"TS-748", "Manual"}};
    for (const auto& [model, mode] : cases) {
        SetUp();
        Start(model, mode, {});
        dev->m_worker->Join();
        EXPECT_TRUE(gui->Messages().empty()) << model << " " << mode;
        TearDown();
    }
}

class PtyModelRun : public ModelRunBase {
protected:
    PtyModelRun() : ModelRunBase(SimScale::Pty) {}
};

// Waits until the port holds `count` bytes that the program has not read.
bool PortHolds(const std::string& path, int count) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    auto holds = [fd, count] {
        int pending = 0;
        return ::ioctl(fd, FIONREAD, &pending) == 0 && pending >= count;
    };
    const bool held = sim::WaitUntil(holds);
    ::close(fd);
    return held;
}

// A Stream start takes only what the scale sends from then on, and a line that holds no reading
// (noise, an empty line) neither repeats the last reading nor holds back the next.
TEST_F(PtyModelRun, StreamTakesEachReadingSentAfterItsStartOnce) {
    const std::string before = "0012 000099.00 kg\r\n0012 000098.00 kg\r\n\r\n";
    ASSERT_EQ(::write(scale->LineFd(), before.data(), before.size()), static_cast<ssize_t>(before.size()));
    ASSERT_TRUE(PortHolds(scale->PortPath(), static_cast<int>(before.size())));
    Start("Orvel QB/QT", "Stream",
          {Send("\r\n0012 000012.50 kg\r\n\xff\xfe\x81\n\r\n0012 000013.00 kg\r\n"), Silent()});
    ASSERT_TRUE(WaitForReadings(2));
    EXPECT_TRUE(WorkerBlocked());
    Stop();
    EXPECT_EQ(FinalCode(), kStatusStopped);
    const auto readings = gui->Readings();
    ASSERT_EQ(readings.size(), 2u);
    EXPECT_EQ(readings[0][DF_GROSS_WEIGHT], "12.500");
    EXPECT_EQ(readings[1][DF_GROSS_WEIGHT], "13.000");
}

// Command mode: a Get's answer carries the scale's words, the grams conversion on. An answer whose
// only number is blank is no reading.
TEST_F(PtyModelRun, Tr70GetAnswersCarryTheScalesWords) {
    const std::pair<std::string, std::optional<Fields>> answers[] = {
        {"3ID-3\r0   OL\r\n", Fields{{DF_ID_CODE, "ID-3"}, {DF_NET_WEIGHT, "OL"}}},
        {"1 OL\r\n", Fields{{DF_UNIT_WEIGHT, "OL"}}},
        {"0 1.5\r\n", Fields{{DF_NET_WEIGHT, "1500.000"}}},
        {"3ID-2\r0       \r\n", std::nullopt},
    };
    bool first = true;
    for (const auto& [answer, fields] : answers) {
        if (!std::exchange(first, false))
            SetUp();
        g_WeightConversion = "1";
        Start("TR-70", "Command", {Expect("\x05"), Send(answer)});
        dev->RequestEvent.Set();
        if (fields) {
            ASSERT_TRUE(WaitForReadings(1)) << answer;
        }
        EXPECT_TRUE(scale->Finish()) << scale->Failure();
        EXPECT_TRUE(WorkerBlocked(Blocked::InPollOrFutex)) << answer;
        Stop();
        EXPECT_EQ(FinalCode(), kStatusStopped) << answer;
        const auto readings = gui->Readings();
        ASSERT_EQ(readings.size(), fields ? 1u : 0u) << answer;
        if (fields)
            ExpectFields(readings[0], *fields, answer);
        TearDown();
    }
}

INSTANTIATE_TEST_SUITE_P(Links, ModelRunFixture, ::testing::Values(SimScale::Pty, SimScale::Tcp),
                         TransportName);

} // namespace
