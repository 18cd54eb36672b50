// PlayWaveMessage: what the device is given and when the call returns, the chunk layouts that
// play and those refused without a word, the open-failure report, the device messages, and that
// every block is freed once, after the device has let go of it, on every path.
#include "playback/player.h"
#include "platform/sim/memory.h"
#include "platform/sim/multimedia.h"
#include "support.h"
#include "wave_files.h"

#include <string>
#include <vector>

namespace {

using test::Chunk;
using test::ChunkHeader;
using test::PcmFormat;
using test::Riff;
using test::Samples;

// Fixture for every test below. It inherits the simulated machine from test::Machine, and its
// helpers write a message file, play it and read back the journal of platform calls the player
// made.
class PlayerTest : public test::Machine {
  protected:
    // Plays a file written with content, noting when the first box was shown.
    DWORD_PTR Play(const std::string &content, WORD device = 0) {
        // Each play overwrites msg.wav, so a loop can reuse the one name case after case.
        test::WriteFile("msg.wav", content);
        return PlayFile("msg.wav", device);
    }
    DWORD_PTR PlayFile(const char *name, WORD device = 0) {
        // A new handler is installed for each play. It records the journal length at the first box
        // only, so later boxes in the same call leave callsBeforeBox alone, and it answers IDOK so
        // no box waits for a user.
        sim::SetMessageBoxHandler([this](const sim::MessageBoxRecord &) {
            if (callsBeforeBox < 0)
                callsBeforeBox = (int)sim::Journal().size();
            return IDOK;
        });
        return PlayWaveMessage(device, name);
    }
    // The functions called, in order, separated by blanks; the event log's own writes aside.
    static std::string Calls() {
        std::string names;
        // The journal is kept in call order, so the string compares a whole sequence at once, as
        // kReadCalls does.
        for (const sim::ApiCall &call : sim::Journal())
            if (!test::IsStreamCall(call.function))
                names += (names.empty() ? "" : " ") + call.function;
        return names;
    }
    // Everything the call took is given back: blocks, file, device, and no playback goes on.
    static void ExpectNothingHeld() {
        // Counts kept by the simulation. A NextTimerDue of UINT64_MAX means no timer is pending,
        // which is how a stopped done-poll shows.
        EXPECT_EQ(sim::HeldBlocks(), 0u);
        EXPECT_EQ(sim::OpenMultimediaFiles(), 0u);
        EXPECT_EQ(sim::OpenWaveOutHandles(), 0u);
        EXPECT_EQ(sim::NextTimerDue(), UINT64_MAX);
    }
    // Stays -1 until a box is shown; tests that play more than once set it back to -1 before each
    // play.
    int callsBeforeBox = -1;
};

// The read of a well-formed PCM file up to closing it: two seeks, to the end and back to the
// start, then three descends for the RIFF form, fmt and data, with one calloc and read for each
// chunk.
const char kReadCalls[] = "mmioOpenA mmioSeek mmioSeek mmioDescend mmioDescend calloc mmioRead "
                          "mmioAscend mmioDescend calloc mmioRead mmioClose";

TEST_F(PlayerTest, PlaysPlainPcmWholeAndReturnsTheHandleItPlayedOn) {
    test::OpenLogs();
    // 8000 bytes of 16-bit mono at 8000 Hz are 4000 samples, or 500 ms. The file is 12 bytes of
    // RIFF header, 8 + 16 for fmt and 8 + 8000 for data, 8044 in all, which the first mmioSeek
    // reports.
    const std::string format = PcmFormat(1, 8000, 16), samples = Samples(8000);
    DWORD_PTR result = Play(Riff("WAVE", Chunk("fmt ", format) + Chunk("data", samples)));

    ASSERT_EQ(sim::CallsTo("waveOutClose").size(), 1u);
    EXPECT_NE(result, 0u);
    // The value returned is the handle that waveOutClose was later given.
    EXPECT_EQ(result, sim::CallsTo("waveOutClose")[0].args[0]);
    const std::string h = std::to_string(result), hdr = std::to_string(sizeof(WAVEHDR));
    // Bracketed times are simulated milliseconds. The file is closed before any device call,
    // waveOutOpen is called twice in turn, and the frees come last, by calloc's block numbers: 2
    // for samples, 3 for the header, 1 for the format.
    EXPECT_EQ(sim::JournalText(), "[0] mmioOpenA(1, 65536, \"msg.wav\") = 4097\n"
                                  "[0] mmioSeek(4097, 0, 2) = 8044\n"
                                  "[0] mmioSeek(4097, 0, 0) = 0\n"
                                  "[0] mmioDescend(4097, 1, 0, 32, \"WAVE\") = 0\n"
                                  "[0] mmioDescend(4097, 1, 1, 16, \"fmt \") = 0\n"
                                  "[0] calloc(16, 1) = 1\n"
                                  "[0] mmioRead(4097, 1, 16) = 16\n"
                                  "[0] mmioAscend(4097, 1, 0) = 0\n"
                                  "[0] mmioDescend(4097, 1, 1, 16, \"data\") = 0\n"
                                  "[0] calloc(8000, 1) = 2\n"
                                  "[0] mmioRead(4097, 1, 8000) = 8000\n"
                                  "[0] mmioClose(4097, 0) = 0\n"
                                  "[0] calloc(1, " +
                                      hdr +
                                      ") = 3\n"
                                      "[0] waveOutOpen(0, 0, 1, 0, 0, 5) = 0\n"
                                      "[0] waveOutOpen(1, 0, 1, 0, 0, 196612) = 0\n"
                                      "[0] waveOutPrepareHeader(" +
                                      h + ", 1, " + hdr +
                                      ") = 0\n"
                                      "[0] waveOutWrite(" +
                                      h + ", 1, " + hdr +
                                      ") = 0\n"
                                      "[500] waveOutUnprepareHeader(" +
                                      h + ", 1, " + hdr +
                                      ") = 0\n"
                                      "[500] waveOutClose(" +
                                      h +
                                      ") = 0\n"
                                      "[500] free(2) = 0\n"
                                      "[500] free(3) = 0\n"
                                      "[500] free(1) = 0\n");

    ASSERT_EQ(sim::PlayedBuffers().size(), 1u);
    const sim::PlayedBuffer &played = sim::PlayedBuffers()[0];
    EXPECT_EQ(played.deviceId, 0u);
    EXPECT_EQ(played.format, format);
    EXPECT_TRUE(played.samples == samples);
    EXPECT_TRUE(played.complete);
    // Not mapped: the device took this format itself, with no conversion.
    EXPECT_FALSE(played.mapped);
    EXPECT_EQ(played.file, "msg.wav");
    EXPECT_EQ(played.startMs, 0u);
    EXPECT_EQ(played.endMs, 500u);
    EXPECT_TRUE(sim::MessageBoxes().empty());
    // OpenLogs made the event log, and a message that plays writes nothing to it.
    EXPECT_EQ(test::ReadFile("EventLog.txt"), "");
    ExpectNothingHeld();
}

TEST_F(PlayerTest, ReturnsOnlyAfterTheLastSampleWasPlayed) {
    struct Length {
        uint16_t bits;
        uint32_t rate;
        size_t bytes;
        uint64_t durationMs;
    };
    // Durations round up to whole ms. 1234 bytes of 8-bit mono at 8000 Hz are 154.25 ms, so 155.
    // 16000 bytes of 16-bit are 8000 samples, 1000 ms. One byte is 0.125 ms, so 1.
    const Length lengths[] = {{8, 8000, 1234, 155}, {16, 8000, 16000, 1000}, {8, 8000, 1, 1}};
    for (const Length &l : lengths) {
        // Each case starts from a fresh simulation, so PlayedBuffers and the journal hold only
        // this play.
        sim::Reset();
        DWORD_PTR result = Play(test::PcmWave(1, l.rate, l.bits, Samples(l.bytes)));
        EXPECT_NE(result, 0u) << l.bytes;
        ASSERT_EQ(sim::PlayedBuffers().size(), 1u);
        const sim::PlayedBuffer &played = sim::PlayedBuffers()[0];
        EXPECT_EQ(played.endMs - played.startMs, l.durationMs) << l.bytes;
        // Done is found by polling every 20 ms: no later than one period after the end.
        ASSERT_EQ(sim::CallsTo("waveOutUnprepareHeader").size(), 1u);
        uint64_t unprepared = sim::CallsTo("waveOutUnprepareHeader")[0].timeMs;
        EXPECT_GE(unprepared, played.endMs) << l.bytes;
        EXPECT_LT(unprepared, played.endMs + 20) << l.bytes;
        // The call returns at the moment it unprepared the header; the clock does not run on after
        // that.
        EXPECT_EQ(sim::NowMs(), unprepared) << l.bytes;
    }
}

TEST_F(PlayerTest, ASixtySecondMessagePlaysInSimulatedTime) {
    // 8000 two-byte samples a second for 60 s are 960000 bytes. The simulated clock stands at
    // 60000 ms afterwards, with no real wait.
    const std::string samples = Samples(8000 * 2 * 60);
    EXPECT_NE(Play(test::PcmWave(1, 8000, 16, samples)), 0u);
    ASSERT_EQ(sim::PlayedBuffers().size(), 1u);
    EXPECT_TRUE(sim::PlayedBuffers()[0].samples == samples);
    EXPECT_EQ(sim::NowMs(), 60000u);
    ExpectNothingHeld();
}

// A well-formed file and what the device must be given for it, which can differ from the chunks as
// written.
struct Layout {
    const char *what;
    std::string file;
    std::string format;  // the format record the device must read
    std::string samples; // what it must play
};

TEST_F(PlayerTest, OtherChunksAroundTheTwoAreSkipped) {
    const std::string pcm = PcmFormat(1, 8000, 16), pcm8 = PcmFormat(1, 8000, 8);
    // odd gives the data chunk a length of 801 bytes; the device must get exactly those bytes and
    // nothing of the cue chunk after them.
    const std::string s = Samples(800), odd = Samples(801, 2);
    // The INAM body is the four letters plus the string's terminating zero, 5 bytes, an odd size.
    const std::string list = Chunk("LIST", "INFO" + Chunk("INAM", std::string("Zap!", 5)));
    // The 18-byte PCM record still reaches the device as the 16-byte pcm record. The "dat " chunk
    // holds the letters "data" at the start of its body, so the search must go chunk header by
    // chunk header rather than look for the four letters anywhere.
    const Layout layouts[] = {
        {"LIST before fmt", Riff("WAVE", list + Chunk("fmt ", pcm) + Chunk("data", s)), pcm, s},
        {"LIST between", Riff("WAVE", Chunk("fmt ", pcm) + list + Chunk("data", s)), pcm, s},
        {"LIST before and between",
         Riff("WAVE", list + Chunk("fmt ", pcm) + list + Chunk("data", s)), pcm, s},
        {"odd chunk before data",
         Riff("WAVE", Chunk("fmt ", pcm) + Chunk("junk", "abc") + Chunk("data", s)), pcm, s},
        {"odd chunk before fmt",
         Riff("WAVE", Chunk("bext", "12345") + Chunk("fmt ", pcm) + Chunk("data", s)), pcm, s},
        {"odd data with pad and more after",
         Riff("WAVE", Chunk("fmt ", pcm8) + Chunk("data", odd) + Chunk("cue ", "xy")), pcm8, odd},
        {"18-byte PCM fmt",
         Riff("WAVE", Chunk("fmt ", pcm + test::LittleEndian16(0)) + Chunk("data", s)), pcm, s},
        {"fact chunk", Riff("WAVE", Chunk("fmt ", pcm) + Chunk("fact", "1234") + Chunk("data", s)),
         pcm, s},
        {"chunk named like data's start",
         Riff("WAVE", Chunk("fmt ", pcm) + Chunk("dat ", "dataXXXX") + Chunk("data", s)), pcm, s},
    };
    for (const Layout &l : layouts) {
        sim::Reset();
        // Each layout must play in full, with the format and samples listed, and with no box.
        EXPECT_NE(Play(l.file), 0u) << l.what;
        ASSERT_EQ(sim::PlayedBuffers().size(), 1u) << l.what;
        EXPECT_EQ(sim::PlayedBuffers()[0].format, l.format) << l.what;
        EXPECT_TRUE(sim::PlayedBuffers()[0].samples == l.samples) << l.what;
        EXPECT_TRUE(sim::MessageBoxes().empty()) << l.what;
        ExpectNothingHeld();
    }
}

// A file the player must return 0 for, with no box, no device opened and no event log line.
struct Refusal {
    const char *what;
    std::string file;
};

TEST_F(PlayerTest, FilesItCannotPlayAreRefusedWithoutAWord) {
    test::OpenLogs();
    // Well-formed chunks used as parts of the broken files below.
    const std::string pcm = Chunk("fmt ", PcmFormat(1, 8000, 16)),
                      data = Chunk("data", Samples(800));
    // A record with tag 0x11 and extra bytes, cut to 19 bytes so that the extra bytes it announces
    // are not all there.
    const std::string adpcmShort =
        test::FormatRecord(0x11, 1, 8000, 4055, 256, 4, test::LittleEndian16(505)).substr(0, 19);
    // The cases cover chunk order, a wrong form, missing, empty and truncated chunks, sizes far
    // beyond the file, and fmt records too short for their tag. The last one puts both chunks
    // after an empty RIFF WAVE chunk, so they lie outside it.
    const Refusal refusals[] = {
        {"data before fmt", Riff("WAVE", data + pcm)},
        {"no RIFF at all", Chunk("LIST", "WAVE" + pcm + data)},
        {"RIFF of another form", Riff("AVI ", pcm + data)},
        {"text file", "This is not a sound.\r\nJust text in a file named .wav\r\n"},
        {"empty file", ""},
        {"no fmt", Riff("WAVE", data)},
        {"no data", Riff("WAVE", pcm + Chunk("LIST", "INFO"))},
        {"zero-sized data", Riff("WAVE", pcm + Chunk("data", ""))},
        {"truncated data", Riff("WAVE", pcm + ChunkHeader("data", 8000) + Samples(100))},
        {"truncated fmt", "RIFF" + test::LittleEndian32(100) + "WAVE" + ChunkHeader("fmt ", 16) +
                              PcmFormat(1, 8000, 16).substr(0, 10)},
        {"data announcing 4 GiB", Riff("WAVE", pcm + ChunkHeader("data", 0xFFFFFFF0u) + "abcd")},
        {"data announcing nearly 2 GiB",
         Riff("WAVE", pcm + ChunkHeader("data", 0x7FFFFFF0u) + std::string(180000, '\0'))},
        {"fmt announcing 4 GiB", Riff("WAVE", ChunkHeader("fmt ", 0xFFFFFFF0u) + "abcd")},
        {"short PCM fmt", Riff("WAVE", Chunk("fmt ", PcmFormat(1, 8000, 16).substr(0, 14)) + data)},
        {"one-byte fmt", Riff("WAVE", Chunk("fmt ", "\x01") + data)},
        {"empty fmt", Riff("WAVE", Chunk("fmt ", "") + data)},
        {"fmt without its extra bytes", Riff("WAVE", Chunk("fmt ", adpcmShort) + data)},
        {"fmt shorter than a WAVEFORMATEX",
         Riff("WAVE",
              Chunk("fmt ", test::FormatRecord(0x11, 1, 8000, 4055, 256, 4, "").substr(0, 17)) +
                  data)},
        {"fmt and data beyond the RIFF chunk", Riff("WAVE", "") + pcm + data},
    };
    for (const Refusal &r : refusals) {
        sim::Reset();
        EXPECT_EQ(Play(r.file), 0u) << r.what;
        EXPECT_TRUE(sim::MessageBoxes().empty()) << r.what;
        EXPECT_TRUE(sim::CallsTo("waveOutOpen").empty()) << r.what;
        EXPECT_TRUE(sim::PlayedBuffers().empty()) << r.what;
        // Every one of these files opens, so each must also be closed exactly once.
        EXPECT_EQ(sim::CallsTo("mmioClose").size(), 1u) << r.what;
        // No block is asked for what the file does not hold.
        for (const sim::ApiCall &call : sim::CallsTo("calloc"))
            EXPECT_LE(call.args[0] * call.args[1], r.file.size()) << r.what;
        ExpectNothingHeld();
    }
    // Checked after all the cases: no refusal wrote to the event log.
    EXPECT_EQ(test::ReadFile("EventLog.txt"), "");
}

// A path mmioOpen cannot open, and the exact text its box and event log entry must carry.
struct OpenFailure {
    const char *name;
    const char *report;
};

TEST_F(PlayerTest, AFileThatWillNotOpenIsReportedWithItsPath) {
    test::OpenLogs();
    // A folder with a message's name, so opening fails for another reason than a missing file.
    ASSERT_EQ(system("mkdir folder.wav"), 0);
    const OpenFailure failures[] = {
        {"nosuch.wav", "Mon Dec 07 14:47:28 2026\n"
                       "Ringward: 257, PLA 300: F - Error during mmioOpen.\n"
                       "file path: nosuch.wav\n"
                       "GLE = 2"},
        {"no folder\\Zap.wav", "Mon Dec 07 14:47:28 2026\n"
                               "Ringward: 267, PLA 300: F - Error during mmioOpen.\n"
                               "file path: no folder\\Zap.wav\n"
                               "GLE = 3"},
        {"folder.wav", "Mon Dec 07 14:47:28 2026\n"
                       "Ringward: 268, PLA 300: F - Error during mmioOpen.\n"
                       "file path: folder.wav\n"
                       "GLE = 5"},
    };
    std::string log;
    for (const OpenFailure &f : failures) {
        // Only the journal and the boxes are cleared between cases, so the event log gathers every
        // report and is compared whole at the end.
        sim::ClearJournal();
        sim::ClearMessageBoxes();
        EXPECT_EQ(PlayFile(f.name), 0u) << f.name;
        ASSERT_EQ(sim::MessageBoxes().size(), 1u) << f.name;
        const sim::MessageBoxRecord &box = sim::MessageBoxes()[0];
        EXPECT_EQ(box.text, f.report);
        EXPECT_EQ(box.caption, "Ringward");
        EXPECT_EQ(box.style, 0x10010u);
        EXPECT_EQ(box.owner, nullptr);
        // Nothing follows a failed open: no seek and no close.
        EXPECT_EQ(Calls(), "mmioOpenA") << f.name;
        // Each report is logged followed by one blank line.
        log += std::string(f.report) + "\n\n";
        ExpectNothingHeld();
    }
    EXPECT_EQ(test::ReadFile("EventLog.txt"), log);
}

// A message named after a Windows device is never opened, at a call as at start-up: Windows
// would open the port, and reading it can wait for ever.
TEST_F(PlayerTest, AMessageNamedAfterADeviceIsNeverOpened) {
    test::OpenLogs();
    // The file exists and is valid, so the refusal comes from the name alone.
    test::WriteFile("COM1.wav", test::PcmWave(1, 8000, 16, test::Samples(800)));
    sim::ClearJournal();
    EXPECT_EQ(PlayFile("COM1.wav"), 0u);
    // Not even mmioOpenA is called, yet the box still reports an mmioOpen error with the path.
    EXPECT_EQ(Calls(), "");
    ASSERT_EQ(sim::MessageBoxes().size(), 1u);
    // rfind at position 0 checks that the text starts with this prefix and leaves what follows the
    // path free.
    EXPECT_EQ(sim::MessageBoxes()[0].text.rfind("Mon Dec 07 14:47:28 2026\nRingward: 259, PLA 300: "
                                                "F - Error during mmioOpen.\nfile path: COM1.wav\n",
                                                0),
              0u)
        << sim::MessageBoxes()[0].text;
    ExpectNothingHeld();
}

// A format record and device number that the device refuses, which makes the player show the
// format box.
struct Unplayable {
    const char *what;
    std::string format;
    WORD device;
};

TEST_F(PlayerTest, AFormatNoDeviceCanPlayIsNamedAndTheDeviceNeverOpened) {
    const Unplayable formats[] = {
        {"PCM of 0 Hz", PcmFormat(1, 0, 16), 0},
        {"PCM of 0 channels", PcmFormat(0, 8000, 16), 0},
        {"PCM of 0 bits", PcmFormat(1, 8000, 0), 0},
        {"u-law at 16 kHz", test::FormatRecord(7, 1, 16000, 16000, 1, 8, ""), 0},
        {"unknown tag", test::FormatRecord(0x7777, 1, 8000, 8000, 1, 8, ""), 1},
        {"no such device", PcmFormat(1, 8000, 16), 9},
    };
    for (const Unplayable &u : formats) {
        sim::Reset();
        // Reset before each case so the box's place in the journal is measured for this play only.
        callsBeforeBox = -1;
        EXPECT_EQ(
            Play(Riff("WAVE", Chunk("fmt ", u.format) + Chunk("data", Samples(800))), u.device), 0u)
            << u.what;
        // All three blocks are freed after the one failed waveOutOpen. The device is never opened
        // to play.
        EXPECT_EQ(Calls(), std::string(kReadCalls) + " calloc waveOutOpen free free free")
            << u.what;
        ASSERT_EQ(sim::MessageBoxes().size(), 1u) << u.what;
        EXPECT_EQ(sim::MessageBoxes()[0].text, "Unsupported wave format.") << u.what;
        EXPECT_EQ(sim::MessageBoxes()[0].caption, "") << u.what;
        EXPECT_EQ(sim::MessageBoxes()[0].style, 0u) << u.what;
        EXPECT_EQ(sim::MessageBoxes()[0].owner, nullptr) << u.what;
        // The box comes after the last journaled call, so the frees come before it.
        EXPECT_EQ(callsBeforeBox, (int)sim::Journal().size()) << u.what;
        ExpectNothingHeld();
    }
}

struct Mapped {
    const char *what;
    std::string format, samples;
    std::string played; // the modem's 8 kHz mono 16-bit samples
};

// What Windows' mapper converts for a modem that plays only 8 kHz mono PCM plays, converted,
// and the program goes on; a PCM record whose block size and byte rate are 0 plays as it is.
TEST_F(PlayerTest, TheMapperConvertsWhatTheVoiceDeviceCannotPlayItself) {
    // The format every mapped case must reach the device in.
    const std::string pcm = PcmFormat(1, 8000, 16);
    // Stereo at 16 kHz: the frames (2,4), (0,0), (-6,-8), (0,0) keep every second frame with its
    // two channels averaged, giving 3 and -7. 24-bit: each sample keeps its top two bytes, so
    // 0x123499 gives 0x1234 and 0xEDCB01 gives 0xEDCB, which is -0x1235. The last record is cut to
    // 16 bytes, a plain PCM record, and plays unchanged.
    const Mapped mapped[] = {
        {"stereo 16 kHz", PcmFormat(2, 16000, 16), test::Samples16({2, 4, 0, 0, -6, -8, 0, 0}),
         test::Samples16({3, -7})},
        {"u-law", test::FormatRecord(7, 1, 8000, 8000, 1, 8, ""), "\x80\x7F",
         test::Samples16({32124, 0})},
        {"24-bit PCM (WAVE_FORMAT_EXTENSIBLE)", test::ExtensiblePcmFormat(1, 8000, 24, 4),
         "\x99\x34\x12\x01\xCB\xED", test::Samples16({0x1234, -0x1235})},
        {"PCM without block size and byte rate",
         test::FormatRecord(1, 1, 8000, 0, 0, 16, "").substr(0, 16), test::Samples16({5, -5}),
         test::Samples16({5, -5})},
    };
    for (const Mapped &m : mapped) {
        sim::Reset();
        // Device 0 in every case, and each must succeed with no box.
        EXPECT_NE(Play(test::WaveOf(m.format, m.samples), 0), 0u) << m.what;
        EXPECT_TRUE(sim::MessageBoxes().empty()) << m.what;
        ASSERT_EQ(sim::PlayedBuffers().size(), 1u) << m.what;
        EXPECT_EQ(sim::PlayedBuffers()[0].format, pcm) << m.what;
        EXPECT_TRUE(sim::PlayedBuffers()[0].samples == m.played) << m.what;
        ExpectNothingHeld();
    }
}

// The call to fail and which of its calls, counted from 1, the error it returns, the box text
// expected, and the names of the calls journaled after it.
struct DeviceFailure {
    const char *function;
    int nth;
    int64_t error;
    const char *box;
    const char *after; // the calls that follow the failed one
};

TEST_F(PlayerTest, AFailingDeviceStepIsNamedAfterTheDeviceLetGoOfTheBlocks) {
    // The release once the device is open: reset, unprepare, close, then the three frees.
    const char kRelease[] = "waveOutReset waveOutUnprepareHeader waveOutClose free free free";
    // Only the second waveOutOpen opens the device for play. Neither failing open leaves a header
    // to unprepare, so only the frees follow. A failed close still frees the blocks and leaves the
    // handle open.
    const DeviceFailure failures[] = {
        {"waveOutOpen", 1, WAVERR_BADFORMAT, "Unsupported wave format.", "free free free"},
        {"waveOutOpen", 2, MMSYSERR_ALLOCATED, "Error opening wave device.", "free free free"},
        {"waveOutPrepareHeader", 1, MMSYSERR_NOMEM, "Error preparing message header.", kRelease},
        {"waveOutWrite", 1, MMSYSERR_NODRIVER, "Error writing wave message.", kRelease},
        {"waveOutUnprepareHeader", 1, WAVERR_STILLPLAYING, "Error unpreparing message header.",
         kRelease},
        {"waveOutClose", 1, MMSYSERR_ERROR, "Error closing wave device.", "free free free"},
    };
    for (const DeviceFailure &f : failures) {
        sim::Reset();
        callsBeforeBox = -1;
        // Only the nth call to this function fails, with this error.
        sim::FailCall(f.function, f.error, f.nth);
        EXPECT_EQ(Play(test::PcmWave(1, 8000, 16, Samples(1600))), 0u) << f.function;
        ASSERT_EQ(sim::MessageBoxes().size(), 1u) << f.function;
        EXPECT_EQ(sim::MessageBoxes()[0].text, f.box) << f.function;
        EXPECT_EQ(sim::MessageBoxes()[0].caption, "") << f.function;
        EXPECT_EQ(sim::MessageBoxes()[0].style, 0u) << f.function;
        EXPECT_EQ(sim::MessageBoxes()[0].owner, nullptr) << f.function;
        // Every block freed once, last of all, and the box shown after that.
        EXPECT_EQ(callsBeforeBox, (int)sim::Journal().size()) << f.function;
        const std::vector<sim::ApiCall> &journal = sim::Journal();
        size_t failed = 0;
        // Finds the journal index of the nth call to the failed function. The ASSERT below stops
        // the case if that call never came.
        for (int seen = 0; failed < journal.size(); failed++)
            if (journal[failed].function == f.function && ++seen == f.nth)
                break;
        ASSERT_LT(failed, journal.size()) << f.function;
        EXPECT_EQ(journal[failed].result, f.error) << f.function;
        std::string after;
        for (size_t i = failed + 1; i < journal.size(); i++)
            after += (after.empty() ? "" : " ") + journal[i].function;
        EXPECT_EQ(after, f.after) << f.function;
        std::vector<uint64_t> freed;
        for (const sim::ApiCall &call : sim::CallsTo("free"))
            freed.push_back(call.args[0]);
        // Block numbers follow calloc's order, so 2, 3, 1 means samples, then header, then format,
        // on every path.
        EXPECT_EQ(freed, (std::vector<uint64_t>{2, 3, 1})) << f.function;
        EXPECT_EQ(sim::HeldBlocks(), 0u) << f.function;
        EXPECT_EQ(sim::NextTimerDue(), UINT64_MAX) << f.function;
        // Only a device that refused to close is still open.
        EXPECT_EQ(sim::OpenWaveOutHandles(), std::string(f.function) == "waveOutClose" ? 1u : 0u)
            << f.function;
    }
}

TEST_F(PlayerTest, AReadingStepThatFailsEndsTheCallQuietly) {
    // The box field is unused here. The third descend is for data, made after the format block was
    // taken, so one free comes before the close. A short read of 7 bytes fails like an error, and
    // both blocks are freed. The third calloc is the header, taken after the file was closed, so
    // only the two earlier blocks are freed.
    const DeviceFailure failures[] = {
        {"mmioSeek", 1, -1, "", "mmioClose"},
        {"mmioSeek", 2, -1, "", "mmioClose"},
        {"mmioDescend", 1, MMIOERR_CHUNKNOTFOUND, "", "mmioClose"},
        {"mmioDescend", 2, MMIOERR_CHUNKNOTFOUND, "", "mmioClose"},
        {"mmioDescend", 3, MMIOERR_CHUNKNOTFOUND, "", "free mmioClose"},
        {"mmioRead", 1, -1, "", "free mmioClose"},
        {"mmioRead", 2, 7, "", "free free mmioClose"},
        {"calloc", 1, 0, "", "mmioClose"},
        {"calloc", 2, 0, "", "free mmioClose"},
        {"calloc", 3, 0, "", "free free"},
    };
    for (const DeviceFailure &f : failures) {
        sim::Reset();
        sim::FailCall(f.function, f.error, f.nth);
        EXPECT_EQ(Play(test::PcmWave(1, 8000, 16, Samples(1600))), 0u) << f.function << f.nth;
        const std::vector<sim::ApiCall> &journal = sim::Journal();
        size_t failed = 0;
        for (int seen = 0; failed < journal.size(); failed++)
            if (journal[failed].function == f.function && ++seen == f.nth)
                break;
        std::string after;
        for (size_t i = failed + 1; i < journal.size(); i++)
            after += (after.empty() ? "" : " ") + journal[i].function;
        EXPECT_EQ(after, f.after) << f.function << f.nth;
        EXPECT_TRUE(sim::MessageBoxes().empty()) << f.function << f.nth;
        ExpectNothingHeld();
    }
}

TEST_F(PlayerTest, ABoxLetsWaitingMessagesRunOnlyAfterTheDeviceIsClosed) {
    // 99 marks a task that never ran. When it runs, the task adds the open handles and the held
    // blocks at that moment.
    size_t openAtDispatch = 99;
    // Queued before the play, so it can run only inside a message loop, here the one the box runs.
    sim::PostTask([&] { openAtDispatch = sim::OpenWaveOutHandles() + sim::HeldBlocks(); });
    sim::FailCall("waveOutWrite", MMSYSERR_NOMEM);
    test::WriteFile("msg.wav", test::PcmWave(1, 8000, 16, Samples(160)));
    EXPECT_EQ(PlayWaveMessage(0, "msg.wav"), 0u); // the platform's own box loop
    // 0 means the device was closed and every block freed before the box let the task run.
    EXPECT_EQ(openAtDispatch, 0u);
}

TEST_F(PlayerTest, TheMachineSaysWhatIsPlaying) {
    std::vector<std::string> notes;
    // Collects the notes the machine gives during the call, in order.
    sim::AddNoteListener([&](const std::string &note) { notes.push_back(note); });
    EXPECT_NE(Play(test::PcmWave(1, 8000, 16, Samples(3200))), 0u);
    // 3200 bytes of 16-bit mono at 8000 Hz are 1600 samples, or 0.2 s.
    EXPECT_EQ(notes, (std::vector<std::string>{"playing msg.wav on device 0 (Modem voice), 0.2 s",
                                               "msg.wav played"}));
}

// ---- CheckWaveMessage: the same judgement ahead of the call ------------------------------------

struct Judged {
    // One file for CheckWaveMessage and the whole result expected: the problem, the open error,
    // the read outcome and the device's refusal code.
    const char *what;
    std::string file; // "" for none at all
    UINT device;
    WaveMessageProblem problem;
    UINT openError;
    WaveRead read;
    MMRESULT refusal;
};

TEST_F(PlayerTest, CheckingAMessageJudgesAsThePlayerWouldAndHoldsNothing) {
    test::OpenLogs();
    const std::string s = Samples(800);
    // In these cases openError is set only when the file does not open, read is set only when the
    // file is unreadable, and refusal is set only when the device refuses. The mapper's device
    // takes stereo 44.1 kHz.
    const Judged cases[] = {
        {"plain PCM", test::PcmWave(1, 8000, 16, s), 0, WAVE_MESSAGE_PLAYS, 0, WAVE_READ_OK, 0},
        {"u-law, through the mapper",
         test::WaveOf(test::FormatRecord(7, 1, 8000, 8000, 1, 8, ""), s), 0, WAVE_MESSAGE_PLAYS, 0,
         WAVE_READ_OK, 0},
        {"the mapper's device", test::PcmWave(2, 44100, 16, s), WAVE_MAPPER, WAVE_MESSAGE_PLAYS, 0,
         WAVE_READ_OK, 0},
        {"no file", "", 0, WAVE_MESSAGE_UNOPENED, MMIOERR_FILENOTFOUND, WAVE_READ_OK, 0},
        {"text", "just text\n", 0, WAVE_MESSAGE_UNREADABLE, 0, WAVE_NO_RIFF, 0},
        {"data claiming 2 GB",
         Riff("WAVE", Chunk("fmt ", PcmFormat(1, 8000, 16)) + ChunkHeader("data", 0x7FFFFFF0u) + s),
         0, WAVE_MESSAGE_UNREADABLE, 0, WAVE_TRUNCATED, 0},
        {"0 Hz", test::PcmWave(1, 0, 16, s), 0, WAVE_MESSAGE_REFUSED, 0, WAVE_READ_OK,
         MMSYSERR_INVALPARAM},
        {"no such device", test::PcmWave(1, 8000, 16, s), 7, WAVE_MESSAGE_REFUSED, 0, WAVE_READ_OK,
         MMSYSERR_BADDEVICEID},
    };
    for (const Judged &c : cases) {
        sim::Reset();
        // No file is written for the empty case, so opening fails with MMIOERR_FILENOTFOUND.
        if (!c.file.empty())
            test::WriteFile("msg.wav", c.file);
        WaveMessageCheck check;
        EXPECT_EQ(CheckWaveMessage(c.device, "msg.wav", &check), c.problem) << c.what;
        EXPECT_EQ(check.openError, c.openError) << c.what;
        EXPECT_EQ(check.read, c.read) << c.what;
        EXPECT_EQ(check.refusal, c.refusal) << c.what;
        // Nothing reported, the samples never read, the device only asked as the player asks.
        EXPECT_TRUE(sim::MessageBoxes().empty()) << c.what;
        EXPECT_LE(sim::CallsTo("mmioRead").size(), 1u) << c.what;
        EXPECT_TRUE(sim::PlayedBuffers().empty()) << c.what;
        // Any device query uses the device asked for and only the query and mapped flags, so the
        // device is never opened to play.
        for (const sim::ApiCall &call : sim::CallsTo("waveOutOpen")) {
            EXPECT_EQ(call.args[1], c.device) << c.what;
            EXPECT_EQ(call.args[5], (uint64_t)(WAVE_FORMAT_QUERY | WAVE_MAPPED)) << c.what;
        }
        ExpectNothingHeld();
        // Removing the file keeps each case from seeing an earlier case's file.
        remove("msg.wav");
    }
    EXPECT_EQ(test::ReadFile("EventLog.txt"), "");
}

TEST_F(PlayerTest, CheckingKeepsTheFormatAndTellsWhenTheSamplesFindNoMemory) {
    // A 0 Hz record, which the device refuses, so the check reads the file and queries the device.
    const std::string format = PcmFormat(1, 0, 16);
    test::WriteFile("msg.wav", test::WaveOf(format, Samples(1600)));
    WaveMessageCheck check;
    EXPECT_EQ(CheckWaveMessage(0, "msg.wav", &check), WAVE_MESSAGE_REFUSED);
    // The check keeps the format record as read, and the byte after its 16 bytes is zero.
    EXPECT_EQ(std::string((const char *)check.format, 16), format);
    EXPECT_EQ(check.format[16], 0);
    EXPECT_EQ(check.formatSize, 16u);
    // dataSize is the data chunk's size even though nothing played.
    EXPECT_EQ(check.dataSize, 1600u);
    // The samples' block: taken (the second calloc) and given back at once.
    sim::Reset();
    // The second calloc is the samples' block, and failing it ends the check before any device
    // query.
    sim::FailCall("calloc", 0, 2);
    EXPECT_EQ(CheckWaveMessage(0, "msg.wav", &check), WAVE_MESSAGE_UNREADABLE);
    EXPECT_EQ(check.read, WAVE_NO_MEMORY);
    EXPECT_TRUE(sim::CallsTo("waveOutOpen").empty());
    ExpectNothingHeld();
}

} // namespace
