// The simulated multimedia services and heap: what the platform documents of mmio chunk
// navigation, wave-out results and timing, the record of played buffers, and journalled blocks.
#include "platform/sim/memory.h"
#include "platform/sim/multimedia.h"
#include "support.h"
#include "wave_files.h"

#include <string>
#include <unistd.h>
#include <vector>

namespace {

using test::Chunk;
using test::ChunkHeader;
using test::PcmFormat;
using test::Riff;
using test::Samples;

// Four-character codes built as mmio builds them, for the form type and the two chunks a wave file
// needs.
const FOURCC kWave = mmioFOURCC('W', 'A', 'V', 'E');
const FOURCC kFmt = mmioFOURCC('f', 'm', 't', ' ');
const FOURCC kData = mmioFOURCC('d', 'a', 't', 'a');

class MmioTest : public test::Machine {
  protected:
    // Writes content to f.wav and opens it buffered for reading; a failed open is flagged by the
    // expectation without stopping the test.
    HMMIO Open(const std::string &content) {
        test::WriteFile("f.wav", content);
        MMIOINFO info = {};
        HMMIO file = mmioOpenA((LPSTR) "f.wav", &info, MMIO_ALLOCBUF | MMIO_READ);
        EXPECT_NE(file, nullptr);
        return file;
    }
    // The record is cleared before each search so fields left by an earlier descent cannot steer
    // it; with MMIO_FINDCHUNK only ckid is matched, and only inside parent when one is given.
    static MMRESULT Find(HMMIO file, MMCKINFO *ck, const MMCKINFO *parent, FOURCC id) {
        *ck = MMCKINFO();
        ck->ckid = id;
        return mmioDescend(file, ck, parent, MMIO_FINDCHUNK);
    }
};

// One failed open: the name, the mmio error expected in wErrorRet and the system error expected
// from GetLastError.
struct OpenCase {
    const char *name;
    UINT error;
    DWORD systemError;
};

TEST_F(MmioTest, OpenFailuresGiveThePlatformsCodes) {
    // Makes a folder, a file inside it and a named pipe, each standing where a wave file might be
    // named.
    ASSERT_EQ(system("mkdir sub && touch sub/there.wav && mkfifo fifo.wav"), 0);
    // "sub/there.wav/x.wav" passes through a file as if it were a folder and counts as a path not
    // found; an empty name counts as a file not found.
    const OpenCase cases[] = {
        {"missing.wav", MMIOERR_FILENOTFOUND, ERROR_FILE_NOT_FOUND},
        {"", MMIOERR_FILENOTFOUND, ERROR_FILE_NOT_FOUND},
        {"nowhere/x.wav", MMIOERR_PATHNOTFOUND, ERROR_PATH_NOT_FOUND},
        {"sub/there.wav/x.wav", MMIOERR_PATHNOTFOUND, ERROR_PATH_NOT_FOUND},
        {"sub", MMIOERR_ACCESSDENIED, ERROR_ACCESS_DENIED},
        // Only files are messages: these would never end, or wait for a writer.
        {"/dev/zero", MMIOERR_ACCESSDENIED, ERROR_ACCESS_DENIED},
        {"/dev/urandom", MMIOERR_ACCESSDENIED, ERROR_ACCESS_DENIED},
        {"fifo.wav", MMIOERR_ACCESSDENIED, ERROR_ACCESS_DENIED},
    };
    for (const OpenCase &c : cases) {
        MMIOINFO info = {};
        EXPECT_EQ(mmioOpenA((LPSTR)c.name, &info, MMIO_ALLOCBUF | MMIO_READ), nullptr) << c.name;
        EXPECT_EQ(info.wErrorRet, c.error) << c.name;
        EXPECT_EQ(GetLastError(), c.systemError) << c.name;
    }
    // None of the failed opens leaves a multimedia file handle behind.
    EXPECT_EQ(sim::OpenMultimediaFiles(), 0u);
}

TEST_F(MmioTest, AnUnreadableFileIsAccessDenied) {
    if (geteuid() == 0)
        GTEST_SKIP() << "root reads every file";
    test::WriteFile("locked.wav", "RIFF");
    // All permission bits are removed, so a process that is not root cannot read the file.
    ASSERT_EQ(system("chmod 000 locked.wav"), 0);
    MMIOINFO info = {};
    EXPECT_EQ(mmioOpenA((LPSTR) "locked.wav", &info, MMIO_READ), nullptr);
    EXPECT_EQ(info.wErrorRet, (UINT)MMIOERR_ACCESSDENIED);
}

TEST_F(MmioTest, BackslashesSeparateFolders) {
    ASSERT_EQ(system("mkdir msgs"), 0);
    test::WriteFile("msgs/a.wav", "abc");
    MMIOINFO info = {};
    // The backslash is turned into a slash before the file is opened, as LastMultimediaFileOpened
    // shows.
    HMMIO file = mmioOpenA((LPSTR) "msgs\\a.wav", &info, MMIO_READ);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(info.wErrorRet, 0u);
    EXPECT_EQ(sim::LastMultimediaFileOpened(), "msgs/a.wav");
    EXPECT_EQ(mmioClose(file, 0), 0u);
}

TEST_F(MmioTest, DescentsFillTheChunkRecordAsWindowsDoes) {
    const std::string format = PcmFormat(1, 8000, 16);
    // A LIST chunk of odd length comes first, so finding fmt needs skipping a chunk and its pad
    // byte.
    HMMIO file = Open(
        Riff("WAVE", Chunk("LIST", "INFOabc") + Chunk("fmt ", format) + Chunk("data", "0123")));
    MMCKINFO riff = {};
    riff.fccType = kWave;
    ASSERT_EQ(mmioDescend(file, &riff, NULL, MMIO_FINDRIFF), 0u);
    EXPECT_EQ(riff.ckid, FOURCC_RIFF);
    // 4 for the form type, 16 for LIST (8-byte header, 7 bytes, pad), 24 for fmt (8 + 16) and 12
    // for data (8 + 4): 56.
    EXPECT_EQ(riff.cksize, 4u + 16 + 24 + 12);
    EXPECT_EQ(riff.fccType, kWave);
    EXPECT_EQ(riff.dwDataOffset, 8u); // the form type's place

    MMCKINFO fmt;
    ASSERT_EQ(Find(file, &fmt, &riff, kFmt), 0u);
    EXPECT_EQ(fmt.cksize, 16u);
    // 12 for the RIFF header and form type, 16 for the padded LIST chunk and 8 for fmt's own
    // header: 36.
    EXPECT_EQ(fmt.dwDataOffset, 12u + 16 + 8); // past the LIST chunk and its pad byte
    // A plain chunk carries no form type, so fccType stays 0.
    EXPECT_EQ(fmt.fccType, 0u);
    char body[32] = {};
    EXPECT_EQ(mmioRead(file, body, 16), 16);
    EXPECT_EQ(std::string(body, 16), format);
    // Ascending from fmt leaves the file at the next chunk's header, where the data search begins.
    EXPECT_EQ(mmioAscend(file, &fmt, 0), 0u);

    MMCKINFO data;
    ASSERT_EQ(Find(file, &data, &riff, kData), 0u);
    EXPECT_EQ(data.cksize, 4u);
    EXPECT_EQ(mmioRead(file, body, 32), 4); // fewer at the end of the file
    EXPECT_EQ(std::string(body, 4), "0123");
    // At the end of the file a read gives 0, not -1.
    EXPECT_EQ(mmioRead(file, body, 32), 0);
    EXPECT_EQ(mmioClose(file, 0), 0u);
}

TEST_F(MmioTest, TheSearchGoesOnFromWhereTheFileStandsAndStopsAtTheParentsEnd) {
    // A "data" chunk before "fmt " and another one after the RIFF chunk, outside it.
    HMMIO file = Open(Riff("WAVE", Chunk("data", "ab") + Chunk("fmt ", PcmFormat(1, 8000, 8))) +
                      Chunk("data", "xyz"));
    MMCKINFO riff = {}, fmt, data;
    riff.fccType = kWave;
    ASSERT_EQ(mmioDescend(file, &riff, NULL, MMIO_FINDRIFF), 0u);
    ASSERT_EQ(Find(file, &fmt, &riff, kFmt), 0u);
    ASSERT_EQ(mmioAscend(file, &fmt, 0), 0u);
    // After fmt the search starts past the first data chunk, and the RIFF chunk's end stops it
    // before the outer one, so it fails.
    EXPECT_EQ(Find(file, &data, &riff, kData), (MMRESULT)MMIOERR_CHUNKNOTFOUND);
    // Without the parent the search runs on to the end of the file.
    ASSERT_EQ(Find(file, &data, NULL, kData), 0u);
    // The chunk found lies outside the RIFF chunk and holds "xyz", 3 bytes.
    EXPECT_EQ(data.cksize, 3u);
    EXPECT_EQ(mmioClose(file, 0), 0u);
}

TEST_F(MmioTest, AFailedSearchLeavesTheFileWhereItWas) {
    HMMIO file = Open(Riff("WAVE", Chunk("junk", "abc") + Chunk("data", "0123")));
    MMCKINFO riff = {}, chunk;
    riff.fccType = kWave;
    ASSERT_EQ(mmioDescend(file, &riff, NULL, MMIO_FINDRIFF), 0u);
    // The failed fmt search leaves the file just past the form type, so the data search still
    // finds the chunk after junk.
    EXPECT_EQ(Find(file, &chunk, &riff, kFmt), (MMRESULT)MMIOERR_CHUNKNOTFOUND);
    ASSERT_EQ(Find(file, &chunk, &riff, kData), 0u);
    // 12 for the RIFF header and form type, 12 for junk (8-byte header, 3 bytes, pad) and 8 for
    // data's header: 32.
    EXPECT_EQ(chunk.dwDataOffset, 12u + 12 + 8);
    EXPECT_EQ(mmioClose(file, 0), 0u);
}

TEST_F(MmioTest, AscendingSkipsThePadByteOfAnOddChunk) {
    HMMIO file = Open(Chunk("odd ", "abc") + Chunk("next", "n"));
    MMCKINFO odd, next;
    ASSERT_EQ(Find(file, &odd, NULL, mmioFOURCC('o', 'd', 'd', ' ')), 0u);
    char byte;
    // Only one of the three bytes is read, so the ascent starts from inside the chunk, not from
    // its end.
    EXPECT_EQ(mmioRead(file, &byte, 1), 1);
    ASSERT_EQ(mmioAscend(file, &odd, 0), 0u);
    // With no search flag the chunk where the file stands is taken, whatever it is.
    ASSERT_EQ(mmioDescend(file, &next, NULL, 0), 0u);
    EXPECT_EQ(next.ckid, mmioFOURCC('n', 'e', 'x', 't'));
    // The odd chunk takes 8 + 3 + 1 pad = 12 bytes, then next's 8-byte header: its data starts at
    // 20.
    EXPECT_EQ(next.dwDataOffset, 12u + 8);
    EXPECT_EQ(mmioClose(file, 0), 0u);
}

TEST_F(MmioTest, SeeksTellTheLengthAndGoWhereTheyAreSent) {
    HMMIO file = Open("0123456789");
    EXPECT_EQ(mmioSeek(file, 0, SEEK_END), 10);
    EXPECT_EQ(mmioSeek(file, 4, SEEK_SET), 4);
    // From 4, back one gives 3; reading two returns "34" and leaves the place at 5.
    EXPECT_EQ(mmioSeek(file, -1, SEEK_CUR), 3);
    char bytes[4] = {};
    EXPECT_EQ(mmioRead(file, bytes, 2), 2);
    EXPECT_EQ(std::string(bytes, 2), "34");
    EXPECT_EQ(mmioSeek(file, -6, SEEK_CUR), -1); // before the start: the place is kept
    EXPECT_EQ(mmioSeek(file, 0, SEEK_CUR), 5);
    EXPECT_EQ(mmioSeek(file, 5, SEEK_END), 15); // past the end is no error; reading there is
    EXPECT_EQ(mmioRead(file, bytes, 2), 0);
    // An unknown origin is refused with -1.
    EXPECT_EQ(mmioSeek(file, 0, 7), -1);
    EXPECT_EQ(mmioClose(file, 0), 0u);
    // A closed handle refuses seeks too.
    EXPECT_EQ(mmioSeek(file, 0, SEEK_SET), -1);
}

TEST_F(MmioTest, UnknownHandlesAreRefused) {
    // A handle value that was not returned by mmioOpenA is refused by each call: mmioRead with -1,
    // the others with MMSYSERR_INVALHANDLE.
    HMMIO bogus = (HMMIO)(uintptr_t)0x77;
    MMCKINFO ck = {};
    char byte;
    EXPECT_EQ(mmioRead(bogus, &byte, 1), -1);
    EXPECT_EQ(mmioDescend(bogus, &ck, NULL, 0), (MMRESULT)MMSYSERR_INVALHANDLE);
    EXPECT_EQ(mmioAscend(bogus, &ck, 0), (MMRESULT)MMSYSERR_INVALHANDLE);
    EXPECT_EQ(mmioClose(bogus, 0), (MMRESULT)MMSYSERR_INVALHANDLE);
    HMMIO file = Open("abc");
    // A negative length is refused with -1 even on an open file.
    EXPECT_EQ(mmioRead(file, &byte, -1), -1);
    EXPECT_EQ(mmioClose(file, 0), 0u);
    // Once closed the handle is unknown, so a second close fails.
    EXPECT_EQ(mmioClose(file, 0), (MMRESULT)MMSYSERR_INVALHANDLE);
}

// ---- Wave-out ---------------------------------------------------------------------------------

class WaveOutTest : public test::Machine {
  protected:
    // The record is padded with zeros to WAVEFORMATEX's size, so a 16-byte PCM record can be
    // passed where the full structure is read, its cbSize then reading 0.
    void SetFormat(const std::string &record) {
        format = record;
        format.resize(std::max<size_t>(record.size(), sizeof(WAVEFORMATEX)), '\0');
    }
    LPCWAVEFORMATEX Format() const { return (LPCWAVEFORMATEX)format.data(); }
    // With WAVE_FORMAT_QUERY and no handle the call only says whether the format would be taken,
    // through the mapper unless flags say otherwise.
    MMRESULT Query(UINT device, DWORD flags = WAVE_MAPPED) {
        return waveOutOpen(NULL, device, Format(), 0, 0, WAVE_FORMAT_QUERY | flags);
    }
    // Opens for playing with a zero callback and requires success.
    HWAVEOUT OpenDevice(UINT device) {
        HWAVEOUT handle = NULL;
        EXPECT_EQ(waveOutOpen(&handle, device, Format(), 0, 0, CALLBACK_FUNCTION | WAVE_MAPPED),
                  0u);
        return handle;
    }
    // The header points into the caller's string, which must outlive the header and must not be
    // resized while the buffer is queued.
    WAVEHDR Header(std::string &samples) {
        WAVEHDR header = {};
        header.lpData = &samples[0];
        header.dwBufferLength = (DWORD)samples.size();
        return header;
    }
    std::string format;
};

// One query: its description, the format record, the device, the open flags and the result
// expected.
struct QueryCase {
    const char *what;
    std::string format;
    UINT device;
    DWORD flags;
    MMRESULT expected;
};

// Where Windows and its mapper say yes and no; docs/multimedia.md gives the page or the
// behaviour seen under Wine that each row follows.
TEST_F(WaveOutTest, FormatsAreTakenWhereWindowsTakesThem) {
    using test::FormatRecord;
    const std::string ext24 = test::ExtensiblePcmFormat(1, 8000, 24, 4);
    std::string extShort = ext24, extNoAlign = ext24, extFloat = ext24, msWrongBlock;
    extShort[16] = 20; // cbSize below the 22 extra bytes
    // Offsets follow WAVEFORMATEX: bytes 12 and 13 are nBlockAlign, 8 and 9 the low half of
    // nAvgBytesPerSec, so this copy has no block size.
    extNoAlign[12] = extNoAlign[13] = extNoAlign[8] = extNoAlign[9] = '\0';
    extFloat[24] = 3; // KSDATAFORMAT_SUBTYPE_IEEE_FLOAT
    msWrongBlock = test::MsAdpcmFormat();
    msWrongBlock[18] = 0x01; // wSamplesPerBlock 501 for 256-byte blocks
    const QueryCase cases[] = {
        {"voice 8k16 native", PcmFormat(1, 8000, 16), 0, 0, 0},
        {"voice 8k8 native", PcmFormat(1, 8000, 8), 0, 0, 0},
        {"voice 16k unmapped", PcmFormat(1, 16000, 16), 0, 0, WAVERR_BADFORMAT},
        {"voice 16k mapped", PcmFormat(1, 16000, 16), 0, WAVE_MAPPED, 0},
        {"voice stereo mapped", PcmFormat(2, 44100, 16), 0, WAVE_MAPPED, 0},
        {"6 kHz", PcmFormat(1, 6000, 8), 0, WAVE_MAPPED, 0},
        {"96 kHz", PcmFormat(2, 96000, 16), 0, WAVE_MAPPED, 0},
        {"below the converter", PcmFormat(1, 999, 16), 0, WAVE_MAPPED, WAVERR_BADFORMAT},
        {"above the converter", PcmFormat(1, 384001, 16), 0, WAVE_MAPPED, WAVERR_BADFORMAT},
        {"24 bits", PcmFormat(1, 8000, 24), 0, WAVE_MAPPED, 0},
        {"32 bits", PcmFormat(1, 8000, 32), 0, WAVE_MAPPED, 0},
        {"12 bits, taken as 16", PcmFormat(1, 8000, 12), 0, 0, 0},
        {"40 bits", PcmFormat(1, 8000, 40), 0, WAVE_MAPPED, WAVERR_BADFORMAT},
        {"three channels", PcmFormat(3, 8000, 16), 1, WAVE_MAPPED, 0},
        {"PCM's block size and byte rate are ignored",
         FormatRecord(1, 1, 8000, 0, 0, 16, "").substr(0, 16), 0, 0, 0},
        {"PCM of 0 Hz", PcmFormat(1, 0, 16), 0, WAVE_MAPPED, MMSYSERR_INVALPARAM},
        {"PCM of 0 channels", PcmFormat(0, 8000, 16), 0, WAVE_MAPPED, WAVERR_BADFORMAT},
        {"PCM of 0 bits", PcmFormat(1, 8000, 0), 0, WAVE_MAPPED, WAVERR_BADFORMAT},
        {"extensible 24-bit PCM", ext24, 0, WAVE_MAPPED, 0},
        {"extensible, too short", extShort, 0, WAVE_MAPPED, MMSYSERR_INVALPARAM},
        {"extensible without block size", extNoAlign, 0, WAVE_MAPPED, MMSYSERR_INVALPARAM},
        {"extensible float", extFloat, 0, WAVE_MAPPED, WAVERR_BADFORMAT},
        {"u-law", FormatRecord(7, 1, 8000, 8000, 1, 8, ""), 0, WAVE_MAPPED, 0},
        {"u-law unmapped", FormatRecord(7, 1, 8000, 8000, 1, 8, ""), 0, 0, WAVERR_BADFORMAT},
        {"A-law stereo 44.1 kHz", FormatRecord(6, 2, 44100, 88200, 2, 8, ""), 0, WAVE_MAPPED, 0},
        {"u-law at 16 kHz", FormatRecord(7, 1, 16000, 16000, 1, 8, ""), 0, WAVE_MAPPED,
         WAVERR_BADFORMAT},
        {"u-law of 16 bits", FormatRecord(7, 1, 8000, 8000, 1, 16, ""), 0, WAVE_MAPPED,
         WAVERR_BADFORMAT},
        {"IMA ADPCM", test::ImaAdpcmFormat(), 0, WAVE_MAPPED, 0},
        {"IMA ADPCM stereo", test::ImaAdpcmFormat(2), 0, WAVE_MAPPED, 0},
        {"IMA ADPCM, samples and block disagree",
         FormatRecord(0x11, 1, 8000, 4055, 256, 4, test::LittleEndian16(504)), 0, WAVE_MAPPED,
         WAVERR_BADFORMAT},
        {"Microsoft ADPCM", test::MsAdpcmFormat(), 0, WAVE_MAPPED, 0},
        {"Microsoft ADPCM, samples and block disagree", msWrongBlock, 0, WAVE_MAPPED,
         WAVERR_BADFORMAT},
        {"GSM 6.10", test::Gsm610Format(), 0, WAVE_MAPPED, 0},
        {"GSM 6.10 stereo", FormatRecord(0x31, 2, 8000, 1625, 65, 0, test::LittleEndian16(320)), 0,
         WAVE_MAPPED, WAVERR_BADFORMAT},
        {"MPEG layer 3", FormatRecord(0x55, 1, 8000, 1000, 1, 0, std::string(12, '\0')), 0,
         WAVE_MAPPED, WAVERR_BADFORMAT},
        {"unknown tag", FormatRecord(0x7777, 1, 8000, 8000, 1, 8, ""), 1, WAVE_MAPPED,
         WAVERR_BADFORMAT},
        {"speakers 44k stereo", PcmFormat(2, 44100, 16), 1, 0, 0},
        {"the mapper device", PcmFormat(2, 22050, 8), WAVE_MAPPER, 0, 0},
        {"no such device", PcmFormat(1, 8000, 16), 2, WAVE_MAPPED, MMSYSERR_BADDEVICEID},
        {"0xFFFF is no device", PcmFormat(1, 8000, 16), 0xFFFF, WAVE_MAPPED, MMSYSERR_BADDEVICEID},
    };
    // SetFormat replaces the whole record, padding included, so a short row does not inherit bytes
    // from a longer one.
    for (const QueryCase &c : cases) {
        SetFormat(c.format);
        EXPECT_EQ(Query(c.device, c.flags), c.expected) << c.what;
    }
    // Two devices exist, and none of the queries leaves a wave-out handle open.
    EXPECT_EQ(waveOutGetNumDevs(), 2u);
    EXPECT_EQ(sim::OpenWaveOutHandles(), 0u);
}

struct Conversion {
    const char *what;
    std::string format, samples;
    std::string played; // how what the modem's device played, 8 kHz mono 16-bit, begins
    size_t playedBytes; // and its length
    // The simulated time after which the buffer is marked done.
    uint64_t durationMs;
};

// IMA ADPCM block: first sample 0 at step index 0, then the codes 7, 0, 8 (low four bits
// first): 0 + 11 (7 + 3 + 1 at step 7) = 11; at step 16: + 2 = 13; at step 14: - 1 = 12.
std::string ImaBlock() {
    // Six bytes of header and codes, then zeros, make one 256-byte block of 505 samples.
    return std::string("\x00\x00\x00\x00\x07\x08", 6) + std::string(250, '\0');
}

// Microsoft ADPCM block: predictor 0 (256, 0), delta 16, first 100, second 50; played second,
// first, then the codes 1 (100 + 16) and 15, that is -1 (116 - 16).
std::string MsAdpcmBlock() {
    // Eight bytes of header and codes, then zeros, make one 256-byte block of 500 samples.
    return std::string("\x00\x10\x00\x64\x00\x32\x00\x1F", 8) + std::string(248, '\0');
}

// Each format is played through the mapper as 8 kHz mono 16-bit PCM and is done at its duration
// rounded up to whole milliseconds: 505 IMA samples last 63.125 ms and finish at 64, 500 Microsoft
// ADPCM samples 62.5 ms at 63, five u-law bytes 0.625 ms at 1.
TEST_F(WaveOutTest, TheMapperPlaysConvertedSamplesInTheDevicesFormat) {
    const std::string pcm = PcmFormat(1, 8000, 16);
    const Conversion conversions[] = {
        {"u-law", test::FormatRecord(7, 1, 8000, 8000, 1, 8, ""),
         std::string("\xFF\x00\x80\x7F\x70", 5), test::Samples16({0, -32124, 32124, 0, -120}), 10,
         1},
        {"A-law", test::FormatRecord(6, 1, 8000, 8000, 1, 8, ""), "\xD5\x55\x2A\xAA",
         test::Samples16({8, -8, -32256, 32256}), 8, 1},
        {"24-bit, its top 16 bits", test::ExtensiblePcmFormat(1, 8000, 24, 4),
         "\x11\x34\x12\xFF\xCB\xED", test::Samples16({0x1234, -0x1235}), 4, 1},
        {"stereo 16 kHz: the mean of each second frame", PcmFormat(2, 16000, 16),
         test::Samples16({100, 300, 7, 7, -50, -150, 9, 9}), test::Samples16({200, -100}), 4, 1},
        {"8-bit at 4 kHz: each frame twice", PcmFormat(1, 4000, 8), "\x80\xFF",
         test::Samples16({0, 0, 0x7F00, 0x7F00}), 8, 1},
        {"IMA ADPCM, without the piece of a second block", test::ImaAdpcmFormat(),
         ImaBlock() + "\x01\x02", test::Samples16({0, 11, 13, 12}), 2 * 505, 64},
        {"Microsoft ADPCM", test::MsAdpcmFormat(), MsAdpcmBlock(),
         test::Samples16({50, 100, 116, 100, 100}), 2 * 500, 63},
        {"GSM 6.10: silence of its length", test::Gsm610Format(), std::string(130, '\x55'),
         std::string(2 * 640, '\0'), 2 * 640, 80},
    };
    for (const Conversion &c : conversions) {
        // Reset clears what earlier rows played, so the buffer at index 0 is this one.
        sim::Reset();
        SetFormat(c.format);
        HWAVEOUT device = OpenDevice(0);
        std::string samples = c.samples;
        WAVEHDR header = Header(samples);
        ASSERT_EQ(waveOutPrepareHeader(device, &header, sizeof header), 0u) << c.what;
        ASSERT_EQ(waveOutWrite(device, &header, sizeof header), 0u) << c.what;
        // Advancing to one millisecond short of the duration and then the last one pins the finish
        // to that exact millisecond.
        sim::Advance(c.durationMs - 1);
        EXPECT_FALSE(header.dwFlags & WHDR_DONE) << c.what;
        sim::Advance(1);
        EXPECT_TRUE(header.dwFlags & WHDR_DONE) << c.what;
        ASSERT_EQ(sim::PlayedBuffers().size(), 1u) << c.what;
        const sim::PlayedBuffer &played = sim::PlayedBuffers()[0];
        EXPECT_TRUE(played.mapped) << c.what;
        EXPECT_EQ(played.format, pcm) << c.what;
        // Only the start is compared, and the length separately; e.g. the 130 GSM bytes play as
        // 640 samples, 1280 bytes, over 80 ms.
        EXPECT_TRUE(played.samples.substr(0, c.played.size()) == c.played) << c.what;
        EXPECT_EQ(played.samples.size(), c.playedBytes) << c.what;
        waveOutUnprepareHeader(device, &header, sizeof header);
        EXPECT_EQ(waveOutClose(device), 0u) << c.what;
    }
}

TEST_F(WaveOutTest, TestsCanGiveTheMachineOtherDevices) {
    SetFormat(PcmFormat(1, 8000, 16));
    // With no devices even the mapper has nothing to open, so both queries name a bad device.
    sim::SetWaveOutDevices({});
    EXPECT_EQ(waveOutGetNumDevs(), 0u);
    EXPECT_EQ(Query(0), (MMRESULT)MMSYSERR_BADDEVICEID);
    EXPECT_EQ(Query(WAVE_MAPPER), (MMRESULT)MMSYSERR_BADDEVICEID);
    // A device with a compressed format of its own plays it without the mapper.
    const std::string gsm = test::FormatRecord(0x31, 1, 8000, 1625, 65, 0, "\x40\x01");
    // A device that lists GSM 6.10 takes that record with or without the mapper.
    sim::SetWaveOutDevices({{"GSM line", {{0x31, 1, 8000, 0}}, false}});
    SetFormat(gsm);
    EXPECT_EQ(Query(0, 0), 0u);
    EXPECT_EQ(Query(WAVE_MAPPER, 0), 0u);
}

TEST_F(WaveOutTest, HeaderRulesAndResultsFollowThePlatform) {
    SetFormat(PcmFormat(1, 8000, 16));
    HWAVEOUT device = OpenDevice(0);
    ASSERT_NE(device, nullptr);
    HWAVEOUT second = NULL;
    // A second open of a device already open is refused.
    EXPECT_EQ(waveOutOpen(&second, 0, Format(), 0, 0, CALLBACK_FUNCTION),
              (MMRESULT)MMSYSERR_ALLOCATED);
    // 16000 bytes of 8 kHz mono 16-bit PCM last exactly 1000 ms.
    std::string samples = Samples(16000);
    WAVEHDR header = Header(samples);
    const UINT size = sizeof(WAVEHDR);

    EXPECT_EQ(waveOutWrite(device, &header, size), (MMRESULT)WAVERR_UNPREPARED);
    // A size one byte short of WAVEHDR is refused.
    EXPECT_EQ(waveOutPrepareHeader(device, &header, size - 1), (MMRESULT)MMSYSERR_INVALPARAM);
    EXPECT_EQ(waveOutPrepareHeader(device, &header, size), 0u);
    EXPECT_EQ(header.dwFlags, (DWORD)WHDR_PREPARED);
    EXPECT_EQ(waveOutWrite(device, &header, size), 0u);
    EXPECT_EQ(header.dwFlags, (DWORD)(WHDR_PREPARED | WHDR_INQUEUE));
    // While the header is queued it cannot be written again or unprepared, nor can the device be
    // closed.
    EXPECT_EQ(waveOutWrite(device, &header, size), (MMRESULT)WAVERR_STILLPLAYING);
    EXPECT_EQ(waveOutUnprepareHeader(device, &header, size), (MMRESULT)WAVERR_STILLPLAYING);
    EXPECT_EQ(waveOutClose(device), (MMRESULT)WAVERR_STILLPLAYING);

    sim::Advance(999);
    EXPECT_EQ(header.dwFlags & WHDR_DONE, 0u);
    sim::Advance(1);
    // Finishing replaces WHDR_INQUEUE with WHDR_DONE; unpreparing then clears WHDR_PREPARED and
    // keeps WHDR_DONE.
    EXPECT_EQ(header.dwFlags, (DWORD)(WHDR_PREPARED | WHDR_DONE));
    EXPECT_EQ(waveOutUnprepareHeader(device, &header, size), 0u);
    EXPECT_EQ(header.dwFlags, (DWORD)WHDR_DONE);
    EXPECT_EQ(waveOutUnprepareHeader(device, &header, size), 0u); // no longer prepared: no effect
    EXPECT_EQ(waveOutClose(device), 0u);

    // After the close the handle is unknown to every call.
    EXPECT_EQ(waveOutClose(device), (MMRESULT)MMSYSERR_INVALHANDLE);
    EXPECT_EQ(waveOutPrepareHeader(device, &header, size), (MMRESULT)MMSYSERR_INVALHANDLE);
    EXPECT_EQ(waveOutWrite(device, &header, size), (MMRESULT)MMSYSERR_INVALHANDLE);
    EXPECT_EQ(waveOutReset(device), (MMRESULT)MMSYSERR_INVALHANDLE);
    // Without WAVE_FORMAT_QUERY a null handle pointer is a parameter error, and a non-zero
    // callback is refused as not supported.
    EXPECT_EQ(waveOutOpen(NULL, 0, Format(), 0, 0, CALLBACK_FUNCTION),
              (MMRESULT)MMSYSERR_INVALPARAM);
    EXPECT_EQ(waveOutOpen(&second, 0, Format(), 0x1234, 0, CALLBACK_FUNCTION),
              (MMRESULT)MMSYSERR_NOTSUPPORTED);
    EXPECT_EQ(sim::OpenWaveOutHandles(), 0u);
}

TEST_F(WaveOutTest, ResetStopsPlaybackAndKeepsWhatWasHeard) {
    SetFormat(PcmFormat(1, 8000, 16));
    HWAVEOUT device = OpenDevice(0);
    std::string first = Samples(16000), second = Samples(800, 2);
    WAVEHDR a = Header(first), b = Header(second);
    ASSERT_EQ(waveOutPrepareHeader(device, &a, sizeof a), 0u);
    ASSERT_EQ(waveOutPrepareHeader(device, &b, sizeof b), 0u);
    ASSERT_EQ(waveOutWrite(device, &a, sizeof a), 0u);
    ASSERT_EQ(waveOutWrite(device, &b, sizeof b), 0u);
    // At 16 bytes per millisecond, 250 ms plays 4000 of the first buffer's 16000 bytes.
    sim::Advance(250);
    // Reset marks both queued headers done, records the partial first buffer as ending at 250 ms
    // and leaves no timer due.
    EXPECT_EQ(waveOutReset(device), 0u);
    EXPECT_EQ(a.dwFlags, (DWORD)(WHDR_PREPARED | WHDR_DONE));
    EXPECT_EQ(b.dwFlags, (DWORD)(WHDR_PREPARED | WHDR_DONE));
    ASSERT_EQ(sim::PlayedBuffers().size(), 1u); // the second never began
    EXPECT_FALSE(sim::PlayedBuffers()[0].complete);
    EXPECT_TRUE(sim::PlayedBuffers()[0].samples == first.substr(0, 4000));
    EXPECT_EQ(sim::PlayedBuffers()[0].endMs, 250u);
    EXPECT_EQ(sim::NextTimerDue(), UINT64_MAX);
    EXPECT_EQ(waveOutUnprepareHeader(device, &a, sizeof a), 0u);
    EXPECT_EQ(waveOutUnprepareHeader(device, &b, sizeof b), 0u);
    EXPECT_EQ(waveOutClose(device), 0u);
}

TEST_F(WaveOutTest, BuffersWrittenTogetherPlayOneAfterTheOther) {
    // At 8000 bytes a second, 800 bytes last 100 ms and 400 bytes 50 ms, so the second buffer
    // starts at 100 and ends at 150.
    SetFormat(PcmFormat(1, 8000, 8));
    HWAVEOUT device = OpenDevice(0);
    std::string first = Samples(800), second = Samples(400, 3);
    WAVEHDR a = Header(first), b = Header(second);
    ASSERT_EQ(waveOutPrepareHeader(device, &a, sizeof a), 0u);
    ASSERT_EQ(waveOutPrepareHeader(device, &b, sizeof b), 0u);
    ASSERT_EQ(waveOutWrite(device, &a, sizeof a), 0u);
    ASSERT_EQ(waveOutWrite(device, &b, sizeof b), 0u);
    sim::Advance(100);
    EXPECT_TRUE(a.dwFlags & WHDR_DONE);
    EXPECT_FALSE(b.dwFlags & WHDR_DONE);
    sim::Advance(50);
    EXPECT_TRUE(b.dwFlags & WHDR_DONE);
    ASSERT_EQ(sim::PlayedBuffers().size(), 2u);
    EXPECT_EQ(sim::PlayedBuffers()[1].startMs, 100u);
    EXPECT_EQ(sim::PlayedBuffers()[1].endMs, 150u);
    EXPECT_TRUE(sim::PlayedBuffers()[1].samples == second);
    waveOutUnprepareHeader(device, &a, sizeof a);
    waveOutUnprepareHeader(device, &b, sizeof b);
    EXPECT_EQ(waveOutClose(device), 0u);
}

TEST_F(WaveOutTest, WithTheRealClockABufferTakesItsRealTime) {
    // On the real clock the buffer's time passes in real time; the loop below polls every 5 ms
    // until the header is done.
    sim::UseRealClock();
    SetFormat(PcmFormat(1, 8000, 8));
    HWAVEOUT device = OpenDevice(0);
    std::string samples = Samples(800); // 100 ms
    WAVEHDR header = Header(samples);
    // Counted on the machine's own clock, which the device keeps to the millisecond.
    ASSERT_EQ(waveOutPrepareHeader(device, &header, sizeof header), 0u);
    uint64_t start = sim::NowMs();
    ASSERT_EQ(waveOutWrite(device, &header, sizeof header), 0u);
    while (!(header.dwFlags & WHDR_DONE))
        Sleep(5);
    EXPECT_GE(sim::NowMs() - start, 100u);
    waveOutUnprepareHeader(device, &header, sizeof header);
    EXPECT_EQ(waveOutClose(device), 0u);
}

TEST_F(WaveOutTest, PlayedBuffersAreWrittenOutAsWaveFiles) {
    // 801 bytes at 8000 a second last 100.125 ms, so the buffer is done only after 101.
    const std::string samples = Samples(801);
    // Zap.wav is opened through mmio before playing, and the message written out afterwards is
    // named 1-Zap.wav.
    test::WriteFile("Zap.wav", test::PcmWave(1, 8000, 8, samples));
    MMIOINFO info = {};
    HMMIO file = mmioOpenA((LPSTR) "Zap.wav", &info, MMIO_READ);
    ASSERT_NE(file, nullptr);
    mmioClose(file, 0);
    SetFormat(PcmFormat(1, 8000, 8));
    HWAVEOUT device = OpenDevice(0);
    std::string buffer = samples;
    WAVEHDR header = Header(buffer);
    waveOutPrepareHeader(device, &header, sizeof header);
    waveOutWrite(device, &header, sizeof header);
    sim::Advance(101);
    waveOutUnprepareHeader(device, &header, sizeof header);
    waveOutClose(device);

    ASSERT_EQ(system("mkdir out"), 0);
    // One played buffer gives one file; a folder that does not exist gives -1.
    EXPECT_EQ(sim::WritePlayedMessages("out"), 1);
    EXPECT_TRUE(test::ReadFile("out/1-Zap.wav") == test::PcmWave(1, 8000, 8, samples));
    EXPECT_EQ(sim::WritePlayedMessages("no such folder"), -1);
}

// ---- The heap ---------------------------------------------------------------------------------

class HeapTest : public test::Machine {};

// Blocks are numbered from 1 in order of allocation; realloc keeps the block's number even when it
// grows, and free(NULL) is journalled as free(0).
TEST_F(HeapTest, BlocksAreJournalledBySerialAndCounted) {
    char *a = (char *)calloc(4, 8);
    char *b = (char *)calloc(1, 10);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a[31], 0);
    EXPECT_EQ(sim::HeldBlocks(), 2u);
    char *grown = (char *)realloc(a, 1000);
    ASSERT_NE(grown, nullptr);
    free(b);
    free(grown);
    free(NULL);
    EXPECT_EQ(sim::HeldBlocks(), 0u);
    EXPECT_EQ(sim::JournalText(), "[0] calloc(4, 8) = 1\n"
                                  "[0] calloc(1, 10) = 2\n"
                                  "[0] realloc(1, 1000) = 1\n"
                                  "[0] free(2) = 0\n"
                                  "[0] free(1) = 0\n"
                                  "[0] free(0) = 0\n");
}

TEST_F(HeapTest, AllocationsFailWhenToldAndAtTwoGigabytes) {
    // The told failure takes only the next calloc, as the calloc of 16 bytes after the size checks
    // succeeds.
    sim::FailCall("calloc", 0);
    EXPECT_EQ(calloc(1, 16), nullptr);
    // 0x80000000 bytes is 2 GiB and is refused; 0x10000 times 0x10000 is 4 GiB, a product that
    // also does not fit in 32 bits.
    EXPECT_EQ(calloc(0x80000000u, 1), nullptr);
    EXPECT_EQ(calloc(0x10000, 0x10000), nullptr);
    char *block = (char *)calloc(1, 16);
    ASSERT_NE(block, nullptr);
    sim::FailCall("realloc", 0);
    EXPECT_EQ(realloc(block, 64), nullptr); // the block stays as it was
    EXPECT_EQ(sim::HeldBlocks(), 1u);
    EXPECT_EQ(realloc(block, 0), nullptr); // frees it, as the Windows run-time does
    EXPECT_EQ(sim::HeldBlocks(), 0u);
}

TEST_F(HeapTest, ALibrarysBlockIsFreedWithoutAJournalEntry) {
    // malloc is not journalled, and freeing its block adds no entry either, so the journal stays
    // empty.
    void *foreign = malloc(8);
    free(foreign);
    EXPECT_TRUE(sim::Journal().empty());
}

} // namespace
