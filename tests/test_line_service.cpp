// The simulated telephony service on its own, as an application sees it through the API: the
// messages and their parameters, the orders and states a line's provider chooses where the
// reference pages leave the choice, privileges, record sizes, what it keeps of past calls, and
// the line and devices that go away and come back.
#include "platform/sim/front/script_runner.h"
#include "platform/sim/telephony.h"
#include "support.h"

#include <string.h>
#include <string>
#include <vector>

namespace {

// One callback message as recorded, with its three parameters cut to DWORD; equality compares all
// five fields, so a test can compare a whole sequence with EXPECT_EQ and see any difference in
// order, handle or parameter.
struct Message {
    DWORD device, msg, p1, p2, p3;
    bool operator==(const Message &o) const {
        return device == o.device && msg == o.msg && p1 == o.p1 && p2 == o.p2 && p3 == o.p3;
    }
};
// Kept at namespace scope because Record is a plain callback with no context pointer; every
// message lands here in arrival order until a test or During clears it.
std::vector<Message> received;
std::vector<DWORD_PTR> instances; // each received message's callback instance

// Passed to lineInitializeExA as the application's callback; it appends to received and instances
// together, so the two stay index-aligned whenever both are cleared at the same time.
void CALLBACK Record(DWORD device, DWORD msg, DWORD_PTR instance, DWORD_PTR p1, DWORD_PTR p2,
                     DWORD_PTR p3) {
    // Only the low 32 bits of each pointer-sized parameter are kept, so expected messages are
    // written with DWORD values.
    received.push_back({device, msg, (DWORD)p1, (DWORD)p2, (DWORD)p3});
    instances.push_back(instance);
}

// Renders each message as its number followed by "(p1,p2,p3) " for failure output; the device
// handle is left out. For example, a reply to request 1 with outcome 0 prints as the LINE_REPLY
// number and "(1,0,0) ".
std::string Describe(const std::vector<Message> &messages) {
    std::string text;
    for (const Message &m : messages)
        text += std::to_string(m.msg) + "(" + std::to_string(m.p1) + "," + std::to_string(m.p2) +
                "," + std::to_string(m.p3) + ") ";
    return text;
}

// The handle the tests expect for the first call after a reset; a second call in the same run is
// expected as kCall + 1.
const HCALL kCall = 0x10001;
const DWORD kOwner = LINECALLPRIVILEGE_OWNER, kMonitor = LINECALLPRIVILEGE_MONITOR;
// Cast to LONG so it compares directly with lineDrop's return and with the outcome taken from a
// LINE_REPLY's p2 after its own LONG cast.
const LONG kInvalCallState = (LONG)LINEERR_INVALCALLSTATE;
// Passed to lineOpenA; tests compare instances against it to tell messages sent through the open
// line from those sent with instance 0.
const DWORD_PTR kInstance = 7; // the line's callback instance
const DWORD kVersion22 = 0x00020002;

class LineServiceTest : public test::Machine {
  protected:
    // Only received is cleared here; tests that check instances first go through During, which
    // clears both.
    void SetUp() override {
        Machine::SetUp();
        received.clear();
    }
    sim::LineService &Service() { return sim::TheLineService(); }
    sim::LineDeviceConfig &Device() { return Service().Devices()[0]; }

    // A freshly booted machine with the modem's line opened with privileges; 0 or the open's
    // error.
    LONG Reopen(DWORD privileges = kOwner, DWORD appVersion = kVersion22) {
        // The reset comes first so each loop iteration of a test starts from the same machine;
        // received is cleared after it, so a case sees only what its own open and calls produce.
        test::BackToBoot();
        received.clear();
        return Open(privileges, appVersion);
    }
    // The modem's line, opened with privileges by an application of that version; 0 or the
    // open's error.
    LONG Open(DWORD privileges = kOwner, DWORD appVersion = kVersion22) {
        // The modem device is added before lineInitializeExA so the service has device 0 when the
        // application registers; each call of Open adds one more device.
        Service().Devices().push_back(sim::VoiceModemDevice(sim::kDefaultModemKey, 0));
        DWORD devices = 0, version = appVersion;
        // version is in and out: it carries the application's version in, which the removal test
        // varies between 2.2 and older values.
        EXPECT_EQ(lineInitializeExA(&app, NULL, Record, "test", &devices, &version, NULL), 0);
        return OpenDevice(0, privileges);
    }
    // Negotiates within 0x00020000 to 0x00030000 and opens with whatever was agreed; a failed
    // negotiation is returned as is without trying the open, which is how a removed id reports
    // LINEERR_NODEVICE. A successful open overwrites line, so tests keep the old handle first when
    // they compare.
    LONG OpenDevice(DWORD device, DWORD privileges = kOwner) {
        DWORD negotiated = 0;
        LINEEXTENSIONID extension;
        LONG result =
            lineNegotiateAPIVersion(app, device, 0x00020000, 0x00030000, &negotiated, &extension);
        if (result != 0)
            return result;
        return lineOpenA(app, device, &line, negotiated, 0, kInstance, privileges,
                         LINEMEDIAMODE_AUTOMATEDVOICE, NULL);
    }
    void Ring(int rings = 4, bool callerId = true, int64_t hangUpAfterMs = -1) {
        // The call comes from a fixed number and name; hangUpAfterMs is passed through unchanged
        // and is scheduled at the current simulated time.
        sim::CallConfig call = sim::MakeCall("5550100", "CALLER", rings, callerId);
        call.hangUpAfterMs = hangUpAfterMs;
        Service().ScheduleCall(call, sim::NowMs());
    }
    // The first call rings in without caller ID and is answered (request 1).
    void RingAndAnswer() {
        // The 100 ms run lets the call be offered before lineAnswer; a fresh open has made no
        // requests yet, so the answer must be request 1.
        Ring(4, false);
        RunFor(100);
        ASSERT_EQ(lineAnswer(kCall, NULL, 0), 1);
    }
    void RunFor(uint64_t ms) {
        uint64_t end = sim::NowMs() + ms;
        // A no-op timer at end gives the message loop an event at that moment even when nothing
        // else is scheduled, so the predicate is checked once the clock reaches end.
        sim::AddTimer(end, [] {});
        sim::RunMessageLoop([end] { return sim::NowMs() >= end; });
    }
    // The messages received from now on while ms pass.
    std::vector<Message> During(uint64_t ms) {
        // Both vectors are cleared together; received still holds the messages after the copy is
        // returned, which tests then read through received[0].
        received.clear();
        instances.clear();
        RunFor(ms);
        return received;
    }

    // Both handles are rewritten by each initialize and open; Reopen does not zero them.
    HLINEAPP app = 0;
    HLINE line = 0;
};

struct ModesCase {
    bool zeroCallModes;
    DWORD offering, connected;
};

// Each case runs on a freshly reopened line, once with the modes reported and once with
// zeroCallModes set.
TEST_F(LineServiceTest, MessagesCarryTheStateDetailsAndThePrivilegeOnce) {
    // LINE_APPNEWCALL and the first LINE_CALLSTATE carry the privilege; the offering and
    // connected modes are ACTIVE, or 0 on a line that leaves them out.
    for (const ModesCase &c : {ModesCase{false, LINEOFFERINGMODE_ACTIVE, LINECONNECTEDMODE_ACTIVE},
                               ModesCase{true, 0, 0}}) {
        ASSERT_EQ(Reopen(), 0);
        Device().zeroCallModes = c.zeroCallModes;
        Ring();
        RunFor(100);
        // The new-call message names the line, puts the call handle in p2 and the privilege in p3;
        // the OFFERING state repeats the privilege.
        EXPECT_EQ(received, std::vector<Message>({{line, LINE_APPNEWCALL, 0, kCall, kOwner},
                                                  {kCall, LINE_CALLSTATE, LINECALLSTATE_OFFERING,
                                                   c.offering, kOwner}}))
            << Describe(received);
        RunFor(2500); // the caller ID
        ASSERT_EQ(lineAnswer(kCall, NULL, 0), 1);
        // The reply comes with device 0, request id 1 and outcome 0; the CONNECTED state has 0 in
        // p3, so the privilege is reported only on the call's first state.
        EXPECT_EQ(During(400), std::vector<Message>({{0, LINE_REPLY, 1, 0, 0},
                                                     {kCall, LINE_CALLSTATE,
                                                      LINECALLSTATE_CONNECTED, c.connected, 0}}))
            << Describe(received);
    }
}

TEST_F(LineServiceTest, RingMessagesComeOnlyWhenAskedForWithACountFromZero) {
    for (bool asked : {false, true}) {
        ASSERT_EQ(Reopen(), 0);
        Device().ringMessages = asked;
        Ring(3, false);
        // 20 s is enough for all three rings; only RINGING device-state messages on the line whose
        // p2 is 1 are kept, and their p3 is collected.
        RunFor(20000);
        std::vector<DWORD> counts;
        for (const Message &m : received)
            if (m.msg == LINE_LINEDEVSTATE && m.device == line && m.p1 == LINEDEVSTATE_RINGING &&
                m.p2 == 1)
                counts.push_back(m.p3);
        // With three rings and ring messages asked for, the counts must be 0, 1, 2: the first ring
        // is counted from zero. Without asking, none may come.
        EXPECT_EQ(counts, asked ? std::vector<DWORD>({0, 1, 2}) : std::vector<DWORD>()) << asked;
    }
}

struct OrderCase {
    sim::ReplyOrder order;
    DWORD first, second; // LINE_REPLY or LINE_CALLSTATE
};

TEST_F(LineServiceTest, AnswersAndDropsReplyBeforeOrAfterTheStateAsTheLineChooses) {
    const OrderCase cases[] = {{sim::REPLY_FIRST, LINE_REPLY, LINE_CALLSTATE},
                               {sim::STATE_FIRST, LINE_CALLSTATE, LINE_REPLY}};
    for (const OrderCase &c : cases) {
        ASSERT_EQ(Reopen(), 0);
        // The same order is set for answer and drop, so one expectation covers both.
        Device().answerOrder = c.order;
        Device().dropOrder = c.order;
        Ring(4, false);
        RunFor(100);
        ASSERT_EQ(lineAnswer(kCall, NULL, 0), 1);
        std::vector<Message> answer = During(1000);
        // Exactly two messages in the second after the answer: its reply and the CONNECTED state,
        // nothing else.
        ASSERT_EQ(answer.size(), 2u) << Describe(answer);
        EXPECT_EQ(answer[0].msg, c.first);
        EXPECT_EQ(answer[1].msg, c.second);
        // The drop is the second asynchronous request on this open, so its request id is 2.
        ASSERT_EQ(lineDrop(kCall, NULL, 0), 2);
        std::vector<Message> drop = During(1000);
        ASSERT_EQ(drop.size(), 2u) << Describe(drop);
        EXPECT_EQ(drop[0].msg, c.first);
        EXPECT_EQ(drop[1].msg, c.second);
        EXPECT_EQ(Service().CallState(kCall), (DWORD)LINECALLSTATE_IDLE);
    }
}

struct EndingCase {
    const char *name;
    sim::DisconnectBehaviour disconnect;
    sim::GiveUpBehaviour giveUp;
    bool answered;             // the far end hangs up a connected call, or gives up ringing
    std::vector<DWORD> states; // the states reported when it does
};

TEST_F(LineServiceTest, AFarEndThatLeavesTheCallLeavesItAsTheLineChooses) {
    const DWORD kDisc = LINECALLSTATE_DISCONNECTED, kIdle = LINECALLSTATE_IDLE;
    const EndingCase cases[] = {
        {"hang-up, idle on drop", sim::DISCONNECT_IDLE_ON_DROP, sim::GIVE_UP_IDLE, true, {kDisc}},
        {"hang-up, idle by itself",
         sim::DISCONNECT_AUTO_IDLE,
         sim::GIVE_UP_IDLE,
         true,
         {kDisc, kIdle}},
        {"gives up, idle", sim::DISCONNECT_IDLE_ON_DROP, sim::GIVE_UP_IDLE, false, {kIdle}},
        {"gives up, disconnected",
         sim::DISCONNECT_IDLE_ON_DROP,
         sim::GIVE_UP_DISCONNECTED,
         false,
         {kDisc}},
        {"gives up, disconnected, idle by itself",
         sim::DISCONNECT_AUTO_IDLE,
         sim::GIVE_UP_DISCONNECTED,
         false,
         {kDisc, kIdle}},
    };
    for (const EndingCase &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(Reopen(), 0);
        Device().disconnect = c.disconnect;
        Device().giveUp = c.giveUp;
        // One ring only; in the answered cases the answer is made inside that first 100 ms.
        Ring(1, false);
        RunFor(100);
        if (c.answered) {
            ASSERT_EQ(lineAnswer(kCall, NULL, 0), 1);
            RunFor(1000);
        }
        // Cleared so only what follows the far end leaving is checked; HangUpFarEnd(1) targets the
        // first call.
        received.clear();
        Service().HangUpFarEnd(1);
        RunFor(1000);
        std::vector<DWORD> states;
        for (const Message &m : received) {
            // Every message after the hang-up must be a call state, and any DISCONNECTED one must
            // carry the NORMAL mode.
            ASSERT_EQ(m.msg, (DWORD)LINE_CALLSTATE) << Describe(received);
            states.push_back(m.p1);
            if (m.p1 == kDisc) {
                EXPECT_EQ(m.p2, (DWORD)LINEDISCONNECTMODE_NORMAL);
            }
        }
        EXPECT_EQ(states, c.states);
        // A call that waits for the application's drop goes idle with it.
        if (states.back() == kDisc) {
            // When the last state is DISCONNECTED the call waits for the application's drop; its
            // request id is 2 after an answer, which took id 1, and 1 when the call was never
            // answered.
            EXPECT_EQ(lineDrop(kCall, NULL, 0), c.answered ? 2 : 1);
            RunFor(1000);
            EXPECT_EQ(Service().CallState(kCall), kIdle);
        }
    }
}

struct IdleDropCase {
    sim::IdleDropBehaviour behaviour;
    LONG result;             // of lineDrop
    std::vector<LONG> reply; // the outcome its LINE_REPLY carries, if one comes
};

TEST_F(LineServiceTest, TheDropOfAnIdleCallIsRefusedAtOnceInTheReplyOrTaken) {
    const IdleDropCase cases[] = {
        {sim::IDLE_DROP_REFUSE, kInvalCallState, {}},
        {sim::IDLE_DROP_ACCEPT, 1, {0}},
        {sim::IDLE_DROP_REFUSE_IN_REPLY, 1, {kInvalCallState}},
    };
    for (const IdleDropCase &c : cases) {
        ASSERT_EQ(Reopen(), 0);
        Device().idleDrop = c.behaviour;
        Ring(1, false);
        // One ring then 6 s lets the caller give up, leaving the call idle before the drop is
        // tried.
        RunFor(6000); // the caller gave up
        ASSERT_EQ(Service().CallState(kCall), (DWORD)LINECALLSTATE_IDLE);
        // IDLE_DROP_REFUSE returns the error directly and sends no reply; the other two return
        // request id 1 and put the outcome, 0 or the call-state error, in the reply.
        EXPECT_EQ(lineDrop(kCall, NULL, 0), c.result);
        std::vector<LONG> replies;
        for (const Message &m : During(1000))
            if (m.msg == LINE_REPLY)
                replies.push_back((LONG)m.p2);
        EXPECT_EQ(replies, c.reply) << c.behaviour;
    }
}

TEST_F(LineServiceTest, ATooSmallBlockGetsTheErrorWithOrWithoutTheNeededSize) {
    // Opened without Reopen, on the fixture's own freshly set up machine; both behaviours are
    // tried on the same call since only the query's answer depends on tooSmall.
    ASSERT_EQ(Open(), 0);
    Ring();
    RunFor(3000);
    const DWORD kUntouched = 0xCCCCCCCC;
    for (sim::TooSmallBehaviour behaviour : {sim::TOO_SMALL_NEEDED, sim::TOO_SMALL_UNTOUCHED}) {
        Device().tooSmall = behaviour;
        bool writes = behaviour == sim::TOO_SMALL_NEEDED;
        // Its first two fields lie where dwTotalSize and dwNeededSize sit in the structures cast
        // from it; rest gives room so a write past the given size stays inside the block.
        struct {
            DWORD total, needed;
            BYTE rest[400];
        } block;
        // Filling with 0xCC before each query lets the test tell whether needed was written:
        // kUntouched is four of those bytes.
        memset(&block, 0xCC, sizeof block);
        block.total = 324; // the 2.x fixed part, short of the line's 3.0 one
        EXPECT_EQ(lineGetCallInfoA(kCall, (LPLINECALLINFO)&block), (LONG)LINEERR_STRUCTURETOOSMALL);
        // Under TOO_SMALL_NEEDED the service writes the size it needs, 344 here, while still
        // failing; under TOO_SMALL_UNTOUCHED the field stays 0xCCCCCCCC.
        EXPECT_EQ(block.needed, writes ? 344u : kUntouched);
        memset(&block, 0xCC, sizeof block);
        // The device-caps query asks for version 0x00030000 with a block too small for it; the
        // needed size reported is 292.
        block.total = 268;
        EXPECT_EQ(lineGetDevCapsA(app, 0, 0x00030000, 0, (LPLINEDEVCAPS)&block),
                  (LONG)LINEERR_STRUCTURETOOSMALL);
        EXPECT_EQ(block.needed, writes ? 292u : kUntouched);
        memset(&block, 0xCC, sizeof block);
        // The same rule holds for a VARSTRING from lineGetIDA asking for "wave/out": too small,
        // with 28 reported as needed.
        block.total = 12;
        EXPECT_EQ(lineGetIDA(line, 0, 0, LINECALLSELECT_LINE, (LPVARSTRING)&block, "wave/out"),
                  (LONG)LINEERR_STRUCTURETOOSMALL);
        EXPECT_EQ(block.needed, writes ? 28u : kUntouched);
    }
}

TEST_F(LineServiceTest, AMonitoringLineSeesCallsButMayNotAnswerOrDropThem) {
    ASSERT_EQ(Open(kMonitor), 0);
    Ring();
    RunFor(3000);
    // At least the new-call and first-state messages must have come in the 3 s.
    ASSERT_GE(received.size(), 2u);
    EXPECT_EQ(received[0], (Message{line, LINE_APPNEWCALL, 0, kCall, kMonitor}));
    EXPECT_EQ(received[1].p3, kMonitor);
    // A zeroed 512-byte block with dwTotalSize set is big enough, so lineGetCallInfoA succeeds
    // here.
    std::vector<BYTE> block(512, 0);
    LINECALLINFO *info = (LINECALLINFO *)block.data();
    info->dwTotalSize = (DWORD)block.size();
    EXPECT_EQ(lineGetCallInfoA(kCall, info), 0);
    // The monitoring application is counted as the call's one monitor, and no application owns the
    // call.
    EXPECT_EQ(info->dwNumMonitors, 1u);
    EXPECT_EQ(info->dwNumOwners, 0u);
    EXPECT_EQ(lineAnswer(kCall, NULL, 0), (LONG)LINEERR_NOTOWNER);
    EXPECT_EQ(lineDrop(kCall, NULL, 0), (LONG)LINEERR_NOTOWNER);
    EXPECT_EQ(lineDeallocateCall(kCall), 0); // a monitor may always let go of its handle
}

TEST_F(LineServiceTest, PrivilegesAreOneOfNoneOrMonitorAndOwner) {
    // No privilege at all, NONE combined with OWNER, and an undefined bit 0x8 are each refused at
    // open.
    for (DWORD privileges : {0u, LINECALLPRIVILEGE_NONE | kOwner, 0x8u}) {
        EXPECT_EQ(Reopen(privileges), (LONG)LINEERR_INVALPRIVSELECT) << privileges;
    }
    ASSERT_EQ(Reopen(LINECALLPRIVILEGE_NONE), 0); // for outgoing calls only: none is offered
    Ring();
    RunFor(3000);
    EXPECT_TRUE(received.empty()) << Describe(received);
    // With no application offered the call, the service keeps no record of it.
    EXPECT_EQ(Service().KeptCalls(), 0u);
}

TEST_F(LineServiceTest, ACallIsForgottenOnceItsHandleHasGone) {
    ASSERT_EQ(Open(), 0);
    // Fifty calls in turn, each giving up after one ring; CallHandle takes the call's number
    // counted from 1 and gives its handle.
    for (int n = 0; n < 50; n++) {
        Ring(1, false);
        RunFor(6000);
        HCALL call = Service().CallHandle(n + 1);
        ASSERT_NE(call, 0u);
        ASSERT_EQ(lineDeallocateCall(call), 0);
    }
    // After every handle is deallocated nothing is kept, and the first call's number no longer
    // maps to a handle.
    EXPECT_EQ(Service().KeptCalls(), 0u);
    EXPECT_EQ(Service().CallHandle(1), 0u);
    // From 2.0 on a ringing call's handle may go too; the line says no more of that call.
    Ring(2, false);
    RunFor(100);
    // The 51st call is deallocated while still ringing; the following 12 s must bring no message
    // about it.
    EXPECT_EQ(lineDeallocateCall(Service().CallHandle(51)), 0);
    EXPECT_EQ(Service().KeptCalls(), 0u);
    EXPECT_TRUE(During(12000).empty()) << Describe(received);
}

} // namespace

namespace {

// A looped script's "hangup N" is the far end of its own round's Nth call, not of the Nth call
// since the start: every round's caller hangs up after one ring.
TEST_F(LineServiceTest, ALoopedScriptHangsUpEachRoundsOwnCall) {
    ASSERT_EQ(Open(), 0);
    sim::Script script;
    std::string error;
    // Twenty rounds; in each, a call with three rings starts at 0 and "hangup 1" comes at 2 within
    // that round.
    ASSERT_TRUE(sim::ParseScript("loop 20\nat 0 call number=5550100 rings=3\nat 2 hangup 1\n", "",
                                 &script, &error))
        << error;
    std::vector<std::string> gaveUp;
    // Only notes containing "gave up" are collected, so other notes from the script do not affect
    // the comparison.
    sim::AddNoteListener([&gaveUp](const std::string &note) {
        if (note.find("gave up") != std::string::npos)
            gaveUp.push_back(note);
    });
    sim::ScheduleScript(script);
    RunFor(50000);
    // The callers are numbered across the whole run while "hangup 1" stays within each round; each
    // expected note reports one ring, so every round's hang-up reached that round's own call.
    EXPECT_EQ(gaveUp, std::vector<std::string>({"Caller 1 gave up after 1 ring(s)",
                                                "Caller 2 gave up after 1 ring(s)",
                                                "Caller 3 gave up after 1 ring(s)"}));
}

} // namespace

namespace {

// Kept as DWORD because Message fields are DWORD and the outcome sits in a reply's p2.
const DWORD kFailed = (DWORD)LINEERR_OPERATIONFAILED;
const DWORD kIdle = LINECALLSTATE_IDLE, kDisc = LINECALLSTATE_DISCONNECTED,
            kConn = LINECALLSTATE_CONNECTED;

Message ReplyTo(DWORD request, DWORD outcome) {
    // Replies come with device 0; p1 is the request id and p2 the outcome.
    return {0, LINE_REPLY, request, outcome, 0};
}
// A later state of the first call; disconnected and connected carry the mode NORMAL or ACTIVE.
Message StateOf(DWORD state) {
    // Only the idle state carries 0 in p2, and every other state carries 1; p3 is 0 because the
    // privilege came earlier.
    return {kCall, LINE_CALLSTATE, state, state == kIdle ? 0u : 1u, 0};
}

struct AnswerHangUpCase {
    const char *name;
    sim::ReplyOrder order;
    sim::AnswerHangUpBehaviour behaviour;
    sim::GiveUpBehaviour giveUp;
    sim::DisconnectBehaviour disconnect;
    uint64_t hangUpMs; // after lineAnswer: 1, before any reply; 100, after a reply sent first
    std::vector<Message> messages; // from lineAnswer on
};

TEST_F(LineServiceTest, AFarEndThatHangsUpWhileAnsweredFailsTheAnswerOrIsConnectedAndGone) {
    const sim::ReplyOrder kReplyFirst = sim::REPLY_FIRST, kStateFirst = sim::STATE_FIRST;
    const sim::AnswerHangUpBehaviour kFail = sim::ANSWER_HANGUP_FAIL,
                                     kConnect = sim::ANSWER_HANGUP_CONNECT;
    const sim::GiveUpBehaviour kGiveUpIdle = sim::GIVE_UP_IDLE,
                               kGiveUpDisc = sim::GIVE_UP_DISCONNECTED;
    const sim::DisconnectBehaviour kOnDrop = sim::DISCONNECT_IDLE_ON_DROP,
                                   kAutoIdle = sim::DISCONNECT_AUTO_IDLE;
    // hangUpMs 1 puts the hang-up before any reply; 100 puts it after a reply that REPLY_FIRST
    // sends first, which the last two cases use.
    const AnswerHangUpCase cases[] = {
        {"reply first, fails",
         kReplyFirst,
         kFail,
         kGiveUpIdle,
         kOnDrop,
         1,
         {ReplyTo(1, kFailed), StateOf(kIdle)}},
        {"state first, fails",
         kStateFirst,
         kFail,
         kGiveUpIdle,
         kOnDrop,
         1,
         {StateOf(kIdle), ReplyTo(1, kFailed)}},
        {"reply first, fails, disconnected",
         kReplyFirst,
         kFail,
         kGiveUpDisc,
         kOnDrop,
         1,
         {ReplyTo(1, kFailed), StateOf(kDisc)}},
        {"state first, fails, disconnected, idle by itself",
         kStateFirst,
         kFail,
         kGiveUpDisc,
         kAutoIdle,
         1,
         {StateOf(kDisc), ReplyTo(1, kFailed), StateOf(kIdle)}},
        {"reply first, connects",
         kReplyFirst,
         kConnect,
         kGiveUpIdle,
         kOnDrop,
         1,
         {ReplyTo(1, 0), StateOf(kConn), StateOf(kDisc)}},
        {"state first, connects",
         kStateFirst,
         kConnect,
         kGiveUpIdle,
         kOnDrop,
         1,
         {StateOf(kConn), StateOf(kDisc), ReplyTo(1, 0)}},
        {"replied, never connected",
         kReplyFirst,
         kFail,
         kGiveUpIdle,
         kOnDrop,
         100,
         {ReplyTo(1, 0), StateOf(kDisc)}},
        {"replied, connects, idle by itself",
         kReplyFirst,
         kConnect,
         kGiveUpIdle,
         kAutoIdle,
         100,
         {ReplyTo(1, 0), StateOf(kConn), StateOf(kDisc), StateOf(kIdle)}},
    };
    for (const AnswerHangUpCase &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(Reopen(), 0);
        Device().answerOrder = c.order;
        Device().answerHangUp = c.behaviour;
        Device().giveUp = c.giveUp;
        Device().disconnect = c.disconnect;
        // The answer is request 1, so each expected reply names request 1.
        RingAndAnswer();
        received.clear(); // what comes of the answer comes later
        // Waits 1 or 100 ms after the answer, depending on the case, before the hang-up.
        RunFor(c.hangUpMs);
        Service().HangUpFarEnd(1);
        RunFor(2000); // long past the moment the modem would have connected
        EXPECT_EQ(received, c.messages) << Describe(received);
        // The service's final state must match the last state the application was told; all cases
        // list at least one state.
        DWORD last = 0;
        for (const Message &m : c.messages)
            if (m.msg == LINE_CALLSTATE)
                last = m.p1;
        EXPECT_EQ(Service().CallState(kCall), last);
    }
}

TEST_F(LineServiceTest, AHangUpAfterCallerIdEndsTheCallOneWhileItIsDroppedChangesNothing) {
    ASSERT_EQ(Open(), 0);
    Ring(4, true);
    // A hang-up of a ringing call after caller ID reports only IDLE, with no DISCONNECTED first.
    RunFor(3000); // the caller ID came at 2.5 s
    Service().HangUpFarEnd(1);
    EXPECT_EQ(During(1000), std::vector<Message>({StateOf(kIdle)})) << Describe(received);

    Ring(4, false);
    RunFor(100);
    // The second call gets the next handle; the first call made no requests, so its answer is
    // request 1 and its drop request 2.
    const HCALL second = kCall + 1;
    ASSERT_EQ(lineAnswer(second, NULL, 0), 1);
    RunFor(1000);
    ASSERT_EQ(lineDrop(second, NULL, 0), 2);
    RunFor(10);
    // 10 ms into the drop the far end hangs up: the expected messages are IDLE and then the drop's
    // success reply, with no DISCONNECTED.
    Service().HangUpFarEnd(2); // while the drop is under way
    EXPECT_EQ(During(1000),
              std::vector<Message>({{second, LINE_CALLSTATE, kIdle, 0, 0}, ReplyTo(2, 0)}))
        << Describe(received);
    // A hang-up after the drop has finished produces nothing.
    Service().HangUpFarEnd(2); // after it
    EXPECT_TRUE(During(1000).empty()) << Describe(received);
}

struct ForcedCloseCase {
    sim::CloseRepliesBehaviour replies;
    uint64_t reopenAfterMs;
    LONG reopenedAtOnce;
};

TEST_F(LineServiceTest, AForcedCloseRepliesFirstThenEndsTheLineAndItsCallsUntilReopened) {
    const ForcedCloseCase cases[] = {
        {sim::CLOSE_REPLIES_BEFORE, 0, 0},
        {sim::CLOSE_REPLIES_NONE, 5000, (LONG)LINEERR_RESOURCEUNAVAIL},
    };
    for (const ForcedCloseCase &c : cases) {
        ASSERT_EQ(Reopen(), 0);
        Device().closeReplies = c.replies;
        Device().reopenAfterMs = c.reopenAfterMs;
        RingAndAnswer();
        RunFor(10);
        // The old handle and the close time are kept: OpenDevice overwrites line, and the refusal
        // window is measured from closedAt.
        const HLINE closed = line;
        const uint64_t closedAt = sim::NowMs();
        Service().CloseLine();
        // The answer, not yet carried out, is aborted, or its reply never comes; then the line
        // is closed.
        std::vector<Message> expected = {{closed, LINE_CLOSE, 0, 0, 0}};
        if (c.replies == sim::CLOSE_REPLIES_BEFORE)
            expected.insert(expected.begin(), ReplyTo(1, kFailed));
        // Everything from the forced close arrives within 1 ms, and each message carries the
        // line's instance.
        EXPECT_EQ(During(1), expected) << Describe(received);
        EXPECT_EQ(instances, std::vector<DWORD_PTR>(expected.size(), kInstance));
        // Its handle and its call's are no longer valid, and nothing more comes of them.
        std::vector<BYTE> block(512, 0);
        ((LINECALLINFO *)block.data())->dwTotalSize = (DWORD)block.size();
        EXPECT_EQ(lineGetCallInfoA(kCall, (LINECALLINFO *)block.data()),
                  (LONG)LINEERR_INVALCALLHANDLE);
        EXPECT_EQ(lineDrop(kCall, NULL, 0), (LONG)LINEERR_INVALCALLHANDLE);
        EXPECT_EQ(lineDeallocateCall(kCall), (LONG)LINEERR_INVALCALLHANDLE);
        EXPECT_EQ(lineClose(closed), (LONG)LINEERR_INVALLINEHANDLE);
        // The device stays; it may refuse to open for a while.
        EXPECT_EQ(OpenDevice(0), c.reopenedAtOnce);
        if (c.reopenedAtOnce != 0) {
            // Runs to one millisecond before the window ends; for example, with the close at t the
            // clock reaches t + 4999, where the open must still fail, and one more millisecond
            // lets it succeed.
            RunFor(closedAt + c.reopenAfterMs - 1 - sim::NowMs());
            EXPECT_EQ(OpenDevice(0), c.reopenedAtOnce);
            RunFor(1);
            ASSERT_EQ(OpenDevice(0), 0);
        }
        // The reopened line gets a new handle, distinct from the closed one.
        EXPECT_NE(line, closed);
        EXPECT_TRUE(During(10000).empty()) << Describe(received); // nothing of the old call
        Ring(1, false);
        // A new call rings on the new handle, so the closed line no longer receives anything.
        ASSERT_FALSE(During(100).empty());
        EXPECT_EQ(received[0].device, line);
    }
}

struct RemovalCase {
    DWORD appVersion;
    std::vector<Message> removed; // with the line open; the handle 0 stands for the line's
    std::vector<DWORD_PTR> removedInstances;
    Message created;
    bool toldWithoutLine; // of a removal while no line is open
};

TEST_F(LineServiceTest, ARemovedDeviceIsGoneUntilItReturnsUnderANewIdByTheApplicationsVersion) {
    const DWORD kRemoved = LINEDEVSTATE_REMOVED;
    // A 2.2 application gets LINE_CLOSE through the line and then LINE_REMOVE with instance 0; the
    // older versions get a REMOVED device state and then the close, both through the line. On
    // return, 1.3 gets REINIT with LINE_CREATE in p2 and the new id in p3.
    const RemovalCase cases[] = {
        {kVersion22,
         {{0, LINE_CLOSE, 0, 0, 0}, {0, LINE_REMOVE, 0, 0, 0}},
         {kInstance, 0},
         {0, LINE_CREATE, 1, 0, 0},
         true},
        {0x00010004,
         {{0, LINE_LINEDEVSTATE, kRemoved, 0, 0}, {0, LINE_CLOSE, 0, 0, 0}},
         {kInstance, kInstance},
         {0, LINE_CREATE, 1, 0, 0},
         false},
        {0x00010003,
         {{0, LINE_LINEDEVSTATE, kRemoved, 0, 0}, {0, LINE_CLOSE, 0, 0, 0}},
         {kInstance, kInstance},
         {0, LINE_LINEDEVSTATE, LINEDEVSTATE_REINIT, LINE_CREATE, 1},
         false},
    };
    for (const RemovalCase &c : cases) {
        SCOPED_TRACE(c.appVersion);
        ASSERT_EQ(Reopen(kOwner, c.appVersion), 0);
        std::vector<Message> removed = c.removed;
        // In the cases, 0 stands for the line handle; the line's value is filled in for every
        // message except LINE_REMOVE, which really comes with device 0.
        for (Message &m : removed)
            if (m.msg != LINE_REMOVE)
                m.device = line;
        Service().RemoveDevice(0);
        EXPECT_EQ(During(1), removed) << Describe(received);
        EXPECT_EQ(instances, c.removedInstances);
        // Its id answers LINEERR_NODEVICE, and a call on it rings nowhere.
        DWORD version = 0;
        LINEEXTENSIONID extension;
        const LONG kNoDevice = (LONG)LINEERR_NODEVICE;
        // Negotiation, device caps and open on the removed id each report LINEERR_NODEVICE.
        EXPECT_EQ(lineNegotiateAPIVersion(app, 0, 0x00020000, 0x00030000, &version, &extension),
                  kNoDevice);
        LINEDEVCAPS caps = {};
        caps.dwTotalSize = sizeof caps;
        EXPECT_EQ(lineGetDevCapsA(app, 0, 0x00030000, 0, &caps), kNoDevice);
        EXPECT_EQ(
            lineOpenA(app, 0, &line, 0x00030000, 0, 0, kOwner, LINEMEDIAMODE_AUTOMATEDVOICE, NULL),
            kNoDevice);
        Ring(1, false);
        // A call scheduled while the device is gone brings no message in 6 s.
        EXPECT_TRUE(During(6000).empty()) << Describe(received);
        // It comes back as a new device; the old id stays gone.
        Service().ReturnDevice(0);
        EXPECT_EQ(During(1), std::vector<Message>({c.created})) << Describe(received);
        // The creation notice comes with instance 0, not the line's, since no line is open.
        EXPECT_EQ(instances, std::vector<DWORD_PTR>({0}));
        // The returned device answers only under its new id 1; id 0 stays gone.
        EXPECT_EQ(OpenDevice(0), kNoDevice);
        ASSERT_EQ(OpenDevice(1), 0);
        ASSERT_EQ(lineClose(line), 0);
        // RemoveDevice is given 0 again while the expected LINE_REMOVE names id 1, so its argument
        // is the service's own device index, not the application's id.
        Service().RemoveDevice(0);
        // Only the 2.2 application is told of a removal while it has no line open.
        EXPECT_EQ(During(1), c.toldWithoutLine ? std::vector<Message>({{0, LINE_REMOVE, 1, 0, 0}})
                                               : std::vector<Message>())
            << Describe(received);
        // Once the application has shut down, the API starts afresh without the gaps.
        Service().ReturnDevice(0);
        // After shutdown and a new initialize the service reports one device, and id 0 opens
        // again.
        ASSERT_EQ(lineShutdown(app), 0);
        DWORD devices = 0, appVersion = c.appVersion;
        ASSERT_EQ(lineInitializeExA(&app, NULL, Record, "test", &devices, &appVersion, NULL), 0);
        EXPECT_EQ(devices, 1u);
        EXPECT_EQ(OpenDevice(0), 0);
    }
}

TEST_F(LineServiceTest, AReinitRefusesRegistrationsAndLinesUntilTheApplicationShutsDown) {
    ASSERT_EQ(Open(), 0);
    // The REINIT notice reaches the application with instance 0.
    Service().Reinitialize();
    EXPECT_EQ(During(1), std::vector<Message>({{0, LINE_LINEDEVSTATE, LINEDEVSTATE_REINIT, 0, 0}}))
        << Describe(received);
    EXPECT_EQ(instances, std::vector<DWORD_PTR>({0}));
    HLINEAPP second = 0;
    DWORD devices = 0, version = kVersion22;
    const LONG kReinit = (LONG)LINEERR_REINIT;
    // A second registration is refused with LINEERR_REINIT while the first application is still
    // registered.
    EXPECT_EQ(lineInitializeExA(&second, NULL, Record, "test", &devices, &version, NULL), kReinit);
    // The open line goes on meanwhile.
    Ring(1, false);
    ASSERT_FALSE(During(100).empty());
    EXPECT_EQ(received[0].device, line);
    ASSERT_EQ(lineClose(line), 0);
    // Once closed, the line cannot be reopened until the application shuts down; after
    // lineShutdown and initialize, id 0 opens again.
    EXPECT_EQ(OpenDevice(0), kReinit);
    ASSERT_EQ(lineShutdown(app), 0);
    version = kVersion22;
    ASSERT_EQ(lineInitializeExA(&app, NULL, Record, "test", &devices, &version, NULL), 0);
    EXPECT_EQ(OpenDevice(0), 0);
}

TEST_F(LineServiceTest, TheScriptsWordsOfTheLineActOnTheService) {
    ASSERT_EQ(Open(), 0);
    const HLINE open = line;
    sim::Script script;
    std::string error;
    // Each script word is scheduled at a separate time, so the expected messages come in the
    // listed order within 5 s.
    ASSERT_TRUE(sim::ParseScript(
        "at 1 close-line\nat 2 remove-device 0\nat 3 return-device 0\nat 4 reinit\n", "", &script,
        &error))
        << error;
    sim::ScheduleScript(script);
    // The returned device appears as id 1 in LINE_CREATE; LINE_REMOVE names id 0.
    EXPECT_EQ(During(5000),
              std::vector<Message>({{open, LINE_CLOSE, 0, 0, 0},
                                    {0, LINE_REMOVE, 0, 0, 0},
                                    {0, LINE_CREATE, 1, 0, 0},
                                    {0, LINE_LINEDEVSTATE, LINEDEVSTATE_REINIT, 0, 0}}))
        << Describe(received);
}

} // namespace
