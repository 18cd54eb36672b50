// WAVE files: the input's bytes are the message file, judged by CheckWaveMessage and then played
// on the modem's wave-out device through the simulated multimedia reader and wave mapper.
// Whatever the chunks announce, both must read only what they allocated and give back every
// block, file and device; the player must play only whole data, and the judgement must say it
// plays exactly when it does.
#include "fuzz_support.h"
#include "platform/sim/memory.h"
#include "platform/sim/multimedia.h"
#include "platform/sim/sim.h"
#include "playback/player.h"

#include <stdint.h>

// A chunk may announce up to 4 GiB whatever the file holds; the machine here has a heap whose
// largest block is far below that but far above any input, so that such a file takes the
// allocation's failure path at once instead of a slow allocation the read then refuses.
static const size_t kLargestBlock = 1 << 20;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::EnterWorkDirectory();
    fuzz::WriteBytes("msg.wav", data, size);

    sim::Reset();
    sim::SetLargestBlock(kLargestBlock);
    sim::SetMessageBoxHandler([](const sim::MessageBoxRecord &) { return IDOK; });
    WaveMessageCheck check;
    WaveMessageProblem problem = CheckWaveMessage(0, "msg.wav", &check);
    fuzz::Require(sim::HeldBlocks() == 0 && sim::OpenMultimediaFiles() == 0 &&
                      sim::OpenWaveOutHandles() == 0 && sim::MessageBoxes().empty(),
                  "the judgement holds and shows nothing");
    DWORD_PTR played = PlayWaveMessage(0, "msg.wav");
    fuzz::Require((problem == WAVE_MESSAGE_PLAYS) == (played != 0),
                  "the judgement is the player's");

    fuzz::Require(sim::HeldBlocks() == 0, "every block is freed");
    fuzz::Require(sim::OpenMultimediaFiles() == 0, "the file is closed");
    fuzz::Require(sim::OpenWaveOutHandles() == 0, "the device is closed");
    fuzz::Require(sim::NextTimerDue() == UINT64_MAX, "nothing plays on");
    const std::vector<sim::PlayedBuffer> &buffers = sim::PlayedBuffers();
    if (played) {
        fuzz::Require(buffers.size() == 1 && buffers[0].complete, "a success played it all");
        fuzz::Require(sim::MessageBoxes().empty(), "a success shows nothing");
    }
    fuzz::Require(buffers.size() <= 1, "one buffer at most");
    return 0;
}
