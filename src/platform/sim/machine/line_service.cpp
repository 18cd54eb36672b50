// The simulated telephony service. Portable standard C++: no operating-system calls here.
#include "platform/sim/machine/line_service.h"

#include <algorithm>
#include <string.h>

namespace sim {

namespace {

enum : DWORD {
    kCallInfoFixed1 = 296, // LINECALLINFO before 2.0
    kCallInfoFixed2 = 324, // 2.x
    kCallInfoFixed3 = 344, // 3.0
    kDevCapsFixed14 = 240, // LINEDEVCAPS at 1.4
    kDevCapsFixed20 = 252, // 2.0 and 2.1
    kDevCapsFixed22 = 268, // 2.2
    kDevCapsFixed30 = 292, // 3.0
    kWaveIdSize = 4,
    kLowestVersion = 0x00010003,
    kVersion14 = 0x00010004,
    kVersion20 = 0x00020000,
    kRingMode = 1,
    kInitializeParamsSize = 24,
};

DWORD CallInfoFixed(DWORD version) {
    if (version >= 0x00030000)
        return kCallInfoFixed3;
    return version >= 0x00020000 ? kCallInfoFixed2 : kCallInfoFixed1;
}

DWORD DevCapsFixed(DWORD version) {
    if (version >= 0x00030000)
        return kDevCapsFixed30;
    if (version >= 0x00020002)
        return kDevCapsFixed22;
    return version >= 0x00020000 ? kDevCapsFixed20 : kDevCapsFixed14;
}

bool SameTextNoCase(const char *a, const char *b) {
    for (; *a && *b; a++, b++) {
        char x = (*a >= 'A' && *a <= 'Z') ? (char)(*a + 32) : *a;
        char y = (*b >= 'A' && *b <= 'Z') ? (char)(*b + 32) : *b;
        if (x != y)
            return false;
    }
    return *a == *b;
}

std::string Describe(const CallConfig &c) {
    if (!c.callerIdDelivered)
        return "without caller ID";
    std::string who = c.numberDelivered ? c.number : "no number";
    if (c.nameDelivered)
        who += " (" + c.name + ")";
    return "from " + who;
}

} // namespace

std::string ModemDevSpecific(const std::string &keyPath) {
    std::string block(8, '\0');
    DWORD flag = 1, offset = 8;
    memcpy(&block[0], &flag, 4);
    memcpy(&block[4], &offset, 4);
    return block + keyPath + '\0';
}

const char kDefaultModemKey[] =
    "SYSTEM\\CurrentControlSet\\Control\\Class\\{4D36E96D-E325-11CE-BFC1-08002BE10318}\\0000";

LineDeviceConfig VoiceModemDevice(const std::string &keyPath, DWORD waveOutId) {
    LineDeviceConfig device;
    device.name = "Agere Systems HDA Modem";
    device.devSpecific = ModemDevSpecific(keyPath);
    device.waveOutId = waveOutId;
    return device;
}

CallConfig MakeCall(const char *number, const char *name, int rings, bool callerId) {
    CallConfig call;
    call.callerIdDelivered = callerId;
    call.numberDelivered = number != nullptr;
    call.number = number ? number : "";
    call.nameDelivered = name != nullptr;
    call.name = name ? name : "";
    call.rings = rings;
    return call;
}

LineService::LineService(LineHost *h) : host(h) {}

void LineService::Reset() {
    devices.clear();
    calls.clear();
    nextNumber = 1;
    negotiated.clear();
    ids.clear();
    absent.clear();
    closedUntil.clear();
    requests.clear();
    reinitPending = false;
    app = App();
    line = Line();
    events.clear();
    nextEvent = 1;
    nextRequest = 1;
    nextCall = 0x10001;
    nextLine = 0x20001;
    nextApp = 0x30001;
}

// ---- The service's own timeline -----------------------------------------------------------

int LineService::At(uint64_t ms, std::function<void()> action) {
    int id = nextEvent++;
    events.insert({ms, {id, std::move(action)}});
    host->WakeAt(ms);
    return id;
}

void LineService::Cancel(int event) {
    for (auto it = events.begin(); it != events.end(); ++it) {
        if (it->second.first == event) {
            events.erase(it);
            return;
        }
    }
}

void LineService::RunDue() {
    while (!events.empty() && events.begin()->first <= host->NowMs()) {
        std::function<void()> action = std::move(events.begin()->second.second);
        events.erase(events.begin());
        action();
    }
}

void LineService::PostLater(uint64_t delayMs, std::function<void()> action) {
    At(host->NowMs() + delayMs, std::move(action));
}

// A message about the open line or its calls, to the application that opened it.
void LineService::Post(DWORD hDevice, DWORD msg, DWORD_PTR p1, DWORD_PTR p2, DWORD_PTR p3) {
    if (line.handle == 0)
        return; // nobody is listening
    PostToApp(hDevice, msg, line.instance, p1, p2, p3);
}

// A message to the registered application, with a line open or not (LINE_CREATE, LINE_REMOVE,
// LINEDEVSTATE_REINIT, LINE_CLOSE once the line is gone).
void LineService::PostToApp(DWORD hDevice, DWORD msg, DWORD_PTR instance, DWORD_PTR p1,
                            DWORD_PTR p2, DWORD_PTR p3) {
    if (app.handle == 0 || !app.callback)
        return;
    host->Deliver(app.callback, hDevice, msg, instance, p1, p2, p3);
}

// A request the service has taken on; open while it has not been carried out yet.
LONG LineService::NewRequest(bool open) {
    LONG id = nextRequest++;
    requests[id].open = open;
    return id;
}

// Every request is completed exactly once, also after its call's handle has gone (LINE_REPLY,
// lineDeallocateCall from 2.0 on). A reply set again replaces the one planned.
void LineService::Reply(LONG requestId, LONG outcome, uint64_t delayMs) {
    auto it = requests.find(requestId);
    if (it == requests.end())
        return;
    if (it->second.event)
        Cancel(it->second.event);
    it->second.outcome = outcome;
    it->second.event = At(host->NowMs() + delayMs, [this, requestId] { SendReply(requestId); });
}

void LineService::SendReply(LONG requestId) {
    auto it = requests.find(requestId);
    if (it == requests.end())
        return;
    LONG outcome = it->second.outcome;
    requests.erase(it);
    Post(0, LINE_REPLY, (DWORD_PTR)(DWORD)requestId, (DWORD_PTR)(DWORD)outcome, 0);
}

// The application's lineClose and lineShutdown suppress the replies still to come.
void LineService::CancelRequests() {
    for (const auto &entry : requests)
        if (entry.second.event)
            Cancel(entry.second.event);
    requests.clear();
}

// A request's reply and the call state it leads to, in the device's order.
void LineService::PostInOrder(ReplyOrder order, LONG request, LONG outcome,
                              std::function<void()> state) {
    if (order == REPLY_FIRST) {
        Reply(request, outcome, kReplyDelayMs);
        PostLater(kDropDelayMs, std::move(state));
    } else {
        PostLater(kReplyDelayMs, std::move(state));
        Reply(request, outcome, kDropDelayMs);
    }
}

// The application hears of a state only while it holds the call's handle; the first message
// carries its privilege (LINE_CALLSTATE, dwParam3).
void LineService::PostState(Call &call, DWORD state, DWORD detail) {
    DWORD privilege = call.stateSent ? 0 : call.privilege;
    call.stateSent = true;
    Post(call.handle, LINE_CALLSTATE, state, detail, privilege);
}

void LineService::SetState(Call &call, DWORD state, DWORD detail) {
    call.state = state;
    PostState(call, state, detail);
}

void LineService::Forget(int number) {
    auto it = calls.find(number);
    if (it == calls.end())
        return;
    StopRinging(it->second);
    calls.erase(it);
}

LineService::Call *LineService::ByNumber(int number) {
    auto it = calls.find(number);
    return it == calls.end() ? nullptr : &it->second;
}

std::function<void()> LineService::OnCall(int number, void (LineService::*step)(Call &)) {
    return [this, number, step] {
        if (Call *c = ByNumber(number))
            (this->*step)(*c);
    };
}

std::function<void()> LineService::OnAnswering(int number, void (LineService::*step)(Call &)) {
    return [this, number, step] {
        Call *c = ByNumber(number);
        if (c && c->state == LINECALLSTATE_ACCEPTED)
            (this->*step)(*c);
    };
}

LineService::Call *LineService::Find(HCALL hCall) {
    if (hCall == 0)
        return nullptr;
    for (auto &entry : calls)
        if (entry.second.handle == hCall)
            return &entry.second;
    return nullptr;
}

const LineService::Call *LineService::Find(HCALL hCall) const {
    return const_cast<LineService *>(this)->Find(hCall);
}

const LineDeviceConfig &LineService::DeviceOf(const Call &call) const {
    static const LineDeviceConfig none;
    return call.config.device < devices.size() ? devices[call.config.device] : none;
}

HCALL LineService::CallHandle(int callNumber) const {
    auto it = calls.find(callNumber);
    return it == calls.end() ? 0 : it->second.handle;
}

bool LineService::CallAllocated(HCALL hCall) const {
    return Find(hCall) != nullptr;
}

DWORD LineService::CallState(HCALL hCall) const {
    const Call *call = Find(hCall);
    return call ? call->state : 0;
}

// ---- Incoming calls -------------------------------------------------------------------------

int LineService::ScheduleCall(const CallConfig &config, uint64_t atMs) {
    int number = nextNumber++;
    Call &call = calls[number];
    call.number = number;
    call.config = config;
    At(atMs, OnCall(number, &LineService::Arrive));
    return number;
}

void LineService::Arrive(Call &call) {
    std::string who = "Call " + std::to_string(call.number) + " " + Describe(call.config);
    if (absent.count(call.config.device)) {
        host->Note(who + " rings on device " + std::to_string(call.config.device) +
                   ", which is not in the system");
        Forget(call.number);
        return;
    }
    if (line.handle == 0 || line.config != call.config.device) {
        host->Note(who + " rings, but no program has the line open");
        Forget(call.number);
        return;
    }
    // The owner is offered the call; a line opened to monitor sees it; one opened for outgoing
    // calls only gets no handle at all.
    if (line.privileges & LINECALLPRIVILEGE_OWNER)
        call.privilege = LINECALLPRIVILEGE_OWNER;
    else if (line.privileges & LINECALLPRIVILEGE_MONITOR)
        call.privilege = LINECALLPRIVILEGE_MONITOR;
    else {
        host->Note(who + " rings, but the line takes no calls");
        Forget(call.number);
        return;
    }
    call.handle = nextCall++;
    call.ringsDone = 1;
    host->Note(who + " rings");
    Post(line.handle, LINE_APPNEWCALL, 0, call.handle, call.privilege);
    // An alerting call on a line of its own (LINEOFFERINGMODE_, LINE_CALLSTATE).
    SetState(call, LINECALLSTATE_OFFERING,
             DeviceOf(call).zeroCallModes ? 0 : LINEOFFERINGMODE_ACTIVE);
    PostRing(call);

    int number = call.number;
    if (call.config.callerIdDelivered)
        PostLater(kCallerIdDelayMs, OnCall(number, &LineService::DeliverCallerId));
    if (call.config.rings > 1)
        PostLater(kRingPeriodMs, OnCall(number, &LineService::Ring));
    // The caller gives up in the pause after the last ring.
    uint64_t giveUp = (uint64_t)std::max(call.config.rings, 1) * kRingPeriodMs - 1000;
    call.giveUpEvent = At(host->NowMs() + giveUp, OnCall(number, &LineService::GiveUp));
}

void LineService::DeliverCallerId(Call &call) {
    if (call.state != LINECALLSTATE_OFFERING)
        return;
    host->Note("Caller ID of call " + std::to_string(call.number) + ": " +
               (call.config.numberDelivered ? call.config.number : "(no number)") + ", " +
               (call.config.nameDelivered ? call.config.name : "(no name)"));
    call.idArrived = true;
    Post(call.handle, LINE_CALLINFO, LINECALLINFOSTATE_CALLERID, 0, 0);
}

// Ring messages come only when asked for (lineSetStatusMessages: status reporting is off by
// default); then one per ring cycle, with the ring mode and a count from zero.
void LineService::PostRing(const Call &call) {
    if (DeviceOf(call).ringMessages)
        Post(line.handle, LINE_LINEDEVSTATE, LINEDEVSTATE_RINGING, kRingMode,
             (DWORD)(call.ringsDone - 1));
}

void LineService::Ring(Call &call) {
    if (call.state != LINECALLSTATE_OFFERING)
        return;
    call.ringsDone++;
    host->Note("Call " + std::to_string(call.number) + " rings (" + std::to_string(call.ringsDone) +
               ")");
    PostRing(call);
    int number = call.number;
    if (call.ringsDone < call.config.rings)
        PostLater(kRingPeriodMs, OnCall(number, &LineService::Ring));
}

void LineService::StopRinging(Call &call) {
    if (call.giveUpEvent)
        Cancel(call.giveUpEvent);
    call.giveUpEvent = 0;
}

void LineService::GiveUp(Call &call) {
    call.giveUpEvent = 0;
    if (call.state != LINECALLSTATE_OFFERING)
        return;
    host->Note("Caller " + std::to_string(call.number) + " gave up after " +
               std::to_string(call.ringsDone) + " ring(s)");
    CallerGone(call);
}

// The caller has gone before the call was answered: idle at once, or disconnected first, as the
// device chooses.
void LineService::CallerGone(Call &call) {
    if (DeviceOf(call).giveUp == GIVE_UP_DISCONNECTED)
        Disconnect(call);
    else
        SetState(call, LINECALLSTATE_IDLE, 0);
}

// The far end is gone. Whether the call then goes idle by itself or waits for the application's
// drop is the provider's choice.
void LineService::Disconnect(Call &call) {
    SetState(call, LINECALLSTATE_DISCONNECTED, LINEDISCONNECTMODE_NORMAL);
    if (DeviceOf(call).disconnect != DISCONNECT_AUTO_IDLE)
        return;
    int number = call.number;
    PostLater(kReplyDelayMs, [this, number] {
        Call *c = ByNumber(number);
        if (c && c->state == LINECALLSTATE_DISCONNECTED)
            SetState(*c, LINECALLSTATE_IDLE, 0);
    });
}

// The far end hangs up, whatever the call's phase: while it rings (before or after the caller
// ID), while it is being answered, when connected. A call that has ended already, or is being
// dropped, is on hook here too: nothing more comes of it.
void LineService::HangUpFarEnd(int callNumber) {
    Call *call = ByNumber(callNumber);
    if (!call || call->handle == 0)
        return; // it has not come yet, or it is gone
    std::string which = "The far end of call " + std::to_string(call->number) + " hung up";
    switch (call->state) {
    case LINECALLSTATE_OFFERING:
        GiveUp(*call);
        break;
    case LINECALLSTATE_ACCEPTED:
        if (call->farEndGone)
            break;
        host->Note(which + " while it was being answered");
        HangUpWhileAnswering(*call);
        break;
    case LINECALLSTATE_CONNECTED:
        host->Note(which);
        Disconnect(*call);
        break;
    default:
        host->Note(which + " after the call had ended");
    }
}

// Until the modem is off hook the answer is still open. By default it then fails: its reply
// carries LINEERR_OPERATIONFAILED, in the device's order with the state of a caller who gave up
// (an answer that has replied already just never connects: the call is disconnected). Or the
// answer goes through and the call is connected and disconnected at once.
void LineService::HangUpWhileAnswering(Call &call) {
    call.farEndGone = true;
    if (call.connectEvent)
        Cancel(call.connectEvent);
    call.connectEvent = 0;
    LONG request = call.answer;
    call.answer = 0;
    auto pending = requests.find(request);
    bool replied = pending == requests.end();
    if (!replied)
        pending->second.open = false;
    const LineDeviceConfig &device = DeviceOf(call);
    int number = call.number;
    if (device.answerHangUp == ANSWER_HANGUP_CONNECT) {
        if (replied)
            PostLater(kReplyDelayMs, OnAnswering(number, &LineService::ConnectGone));
        else
            PostInOrder(device.answerOrder, request, 0,
                        OnAnswering(number, &LineService::ConnectGone));
    } else if (replied) {
        PostLater(kReplyDelayMs, OnAnswering(number, &LineService::Disconnect));
    } else {
        PostInOrder(device.answerOrder, request, (LONG)LINEERR_OPERATIONFAILED,
                    OnAnswering(number, &LineService::CallerGone));
    }
}

void LineService::InjectMessage(uint64_t atMs, DWORD hDevice, DWORD msg, DWORD_PTR p1, DWORD_PTR p2,
                                DWORD_PTR p3) {
    At(atMs, [this, hDevice, msg, p1, p2, p3] { Post(hDevice, msg, p1, p2, p3); });
}

// ---- Registration and discovery -------------------------------------------------------------

LONG LineService::InitializeEx(LPHLINEAPP lphLineApp, LINECALLBACK callback, LPDWORD lpdwNumDevs,
                               LPDWORD lpdwAPIVersion, LPLINEINITIALIZEEXPARAMS params) {
    if (!lphLineApp || !lpdwNumDevs || !lpdwAPIVersion)
        return (LONG)LINEERR_INVALPOINTER;
    if (params && params->dwTotalSize < kInitializeParamsSize)
        return (LONG)LINEERR_STRUCTURETOOSMALL;
    DWORD options = params ? params->dwOptions : LINEINITIALIZEEXOPTION_USEHIDDENWINDOW;
    if (options != LINEINITIALIZEEXOPTION_USEHIDDENWINDOW)
        return (LONG)LINEERR_INVALPARAM; // only the hidden-window delivery is offered here
    if (!callback)
        return (LONG)LINEERR_INVALPOINTER;
    if (reinitPending)
        return (LONG)LINEERR_REINIT;
    // The application's version decides the form of the messages it gets (TAPI translates newer
    // ones for older applications), so an older one is taken too.
    if (*lpdwAPIVersion < kLowestVersion)
        return (LONG)LINEERR_INCOMPATIBLEAPIVERSION;
    if (app.handle == 0)
        Restart();
    app.handle = nextApp++;
    app.callback = callback;
    app.version = *lpdwAPIVersion;
    negotiated.clear();
    *lphLineApp = app.handle;
    *lpdwNumDevs = (DWORD)ids.size();
    *lpdwAPIVersion = kTelephonyVersion;
    return 0;
}

// The first registration after the last application has gone starts the API afresh: the
// devices in the system get the ids from 0 on, and removed ones no longer take any (LINE_REMOVE).
void LineService::Restart() {
    ids.clear();
    for (size_t device = 0; device < devices.size(); device++)
        if (!absent.count(device))
            ids.push_back({device, false});
}

// The device behind a device id: LINEERR_BADDEVICEID past the ids handed out, LINEERR_NODEVICE
// for the id of a device that was removed (LINE_REMOVE).
LONG LineService::DeviceById(DWORD deviceId, size_t *device) const {
    if (deviceId >= ids.size())
        return (LONG)LINEERR_BADDEVICEID;
    if (ids[deviceId].removed)
        return (LONG)LINEERR_NODEVICE;
    *device = ids[deviceId].device;
    return 0;
}

LONG LineService::NegotiateAPIVersion(HLINEAPP hLineApp, DWORD deviceId, DWORD low, DWORD high,
                                      LPDWORD lpdwAPIVersion, LPLINEEXTENSIONID extensionId) {
    if (hLineApp == 0 || hLineApp != app.handle)
        return (LONG)LINEERR_INVALAPPHANDLE;
    size_t which = 0;
    if (LONG result = DeviceById(deviceId, &which))
        return result;
    if (!lpdwAPIVersion || !extensionId)
        return (LONG)LINEERR_INVALPOINTER;
    const LineDeviceConfig &device = devices[which];
    if (device.negotiateResult != 0)
        return device.negotiateResult;
    DWORD top = std::min(std::min(high, device.maxVersion), (DWORD)kTelephonyVersion);
    if (low > high || top < std::max(low, (DWORD)kLowestVersion))
        return (LONG)LINEERR_INCOMPATIBLEAPIVERSION;
    negotiated[deviceId] = top;
    *lpdwAPIVersion = top;
    memset(extensionId, 0, sizeof *extensionId);
    return 0;
}

DWORD LineService::NegotiatedFor(DWORD deviceId) const {
    auto it = negotiated.find(deviceId);
    return it == negotiated.end() ? 0 : it->second;
}

// A block below the fixed part of the negotiated version: the error, and dwNeededSize if the
// device writes it and the block can hold it (the pages promise only the error). Never past
// dwTotalSize.
bool LineService::TooSmall(const LineDeviceConfig &device, void *record, DWORD fixed,
                           DWORD needed) {
    DWORD total;
    memcpy(&total, record, 4);
    if (total >= fixed)
        return false;
    if (device.tooSmall == TOO_SMALL_NEEDED && total >= 8)
        memcpy((BYTE *)record + 4, &needed, 4);
    return true;
}

LONG LineService::GetDevCaps(HLINEAPP hLineApp, DWORD deviceId, DWORD version, LPLINEDEVCAPS caps) {
    if (hLineApp == 0 || hLineApp != app.handle)
        return (LONG)LINEERR_INVALAPPHANDLE;
    size_t which = 0;
    if (LONG result = DeviceById(deviceId, &which))
        return result;
    const LineDeviceConfig &device = devices[which];
    if (device.capsResult != 0)
        return device.capsResult;
    if (version == 0 || version != NegotiatedFor(deviceId))
        return (LONG)LINEERR_INCOMPATIBLEAPIVERSION;
    if (!caps)
        return (LONG)LINEERR_INVALPOINTER;

    DWORD fixed = DevCapsFixed(version);
    DWORD nameSize = (DWORD)device.name.size() + 1;
    DWORD needed = fixed + (DWORD)device.devSpecific.size() + nameSize;
    DWORD total = caps->dwTotalSize;
    if (TooSmall(device, caps, fixed, fixed))
        return (LONG)LINEERR_STRUCTURETOOSMALL;

    LINEDEVCAPS record;
    memset(&record, 0, sizeof record);
    record.dwTotalSize = total;
    record.dwNeededSize = needed;
    record.dwUsedSize = fixed;
    record.dwPermanentLineID = (DWORD)which + 1; // the device's own, whatever its id
    record.dwStringFormat = STRINGFORMAT_ASCII;
    record.dwNumAddresses = 1;
    record.dwBearerModes = device.bearerModes;
    record.dwMediaModes = device.mediaModes;
    record.dwMaxNumActiveCalls = 1;
    record.dwRingModes = kRingMode;
    record.dwLineStates = LINEDEVSTATE_RINGING;
    record.dwLineFeatures = device.lineFeatures;
    std::vector<BYTE> block(needed, 0);
    if (total >= needed) {
        record.dwUsedSize = needed;
        record.dwDevSpecificSize = (DWORD)device.devSpecific.size();
        record.dwDevSpecificOffset = fixed;
        record.dwLineNameSize = nameSize;
        record.dwLineNameOffset = fixed + record.dwDevSpecificSize;
        memcpy(&block[fixed], device.devSpecific.data(), device.devSpecific.size());
        memcpy(&block[record.dwLineNameOffset], device.name.c_str(), nameSize);
    }
    memcpy(block.data(), &record, fixed);
    memcpy(caps, block.data(), std::min(total, needed));
    return 0;
}

LONG LineService::Open(HLINEAPP hLineApp, DWORD deviceId, LPHLINE lphLine, DWORD version,
                       DWORD_PTR instance, DWORD privileges, DWORD mediaModes) {
    if (hLineApp == 0 || hLineApp != app.handle)
        return (LONG)LINEERR_INVALAPPHANDLE;
    if (reinitPending)
        return (LONG)LINEERR_REINIT;
    size_t which = 0;
    if (LONG result = DeviceById(deviceId, &which))
        return result;
    if (!lphLine)
        return (LONG)LINEERR_INVALPOINTER;
    if (version == 0 || version != NegotiatedFor(deviceId))
        return (LONG)LINEERR_INCOMPATIBLEAPIVERSION;
    const LineDeviceConfig &device = devices[which];
    if (device.openResult != 0)
        return device.openResult;
    // Not yet back after a forced close: a passing condition, not a persistent one.
    auto closed = closedUntil.find(which);
    if (closed != closedUntil.end() && host->NowMs() < closed->second)
        return (LONG)LINEERR_RESOURCEUNAVAIL;
    // NONE (outgoing calls only) stands alone; MONITOR and OWNER may be combined.
    const DWORD known =
        LINECALLPRIVILEGE_NONE | LINECALLPRIVILEGE_MONITOR | LINECALLPRIVILEGE_OWNER;
    if (privileges == 0 || (privileges & ~known) ||
        ((privileges & LINECALLPRIVILEGE_NONE) && privileges != LINECALLPRIVILEGE_NONE))
        return (LONG)LINEERR_INVALPRIVSELECT;
    if ((privileges & LINECALLPRIVILEGE_OWNER) &&
        (mediaModes == 0 || (mediaModes & ~device.mediaModes)))
        return (LONG)LINEERR_INVALMEDIAMODE;
    if (line.handle != 0)
        return (LONG)LINEERR_RESOURCEUNAVAIL; // one open line is all this service carries
    line.handle = nextLine++;
    line.device = deviceId;
    line.config = which;
    line.version = version;
    line.instance = instance;
    line.privileges = privileges;
    *lphLine = line.handle;
    host->Note("Line " + std::to_string(deviceId) + " (" + device.name + ") opened");
    return 0;
}

// ---- Calls ------------------------------------------------------------------------------------

LONG LineService::GetCallInfo(HCALL hCall, LPLINECALLINFO info) {
    Call *call = Find(hCall);
    if (!call)
        return (LONG)LINEERR_INVALCALLHANDLE;
    if (!info)
        return (LONG)LINEERR_INVALPOINTER;
    DWORD fixed = CallInfoFixed(line.version);
    DWORD total = info->dwTotalSize;
    if (TooSmall(devices[line.config], info, fixed, fixed))
        return (LONG)LINEERR_STRUCTURETOOSMALL;

    const CallConfig &c = call->config;
    bool idKnown = call->idArrived;
    std::string number = idKnown && c.numberDelivered ? c.number + '\0' : "";
    std::string name = idKnown && c.nameDelivered ? c.name + '\0' : "";
    DWORD needed = fixed + (DWORD)(number.size() + name.size());

    LINECALLINFO record;
    memset(&record, 0, sizeof record);
    record.dwTotalSize = total;
    record.dwNeededSize = needed;
    record.dwUsedSize = fixed;
    record.hLine = line.handle;
    record.dwLineDeviceID = line.device;
    record.dwBearerMode = LINEBEARERMODE_VOICE;
    record.dwMediaMode = LINEMEDIAMODE_AUTOMATEDVOICE;
    record.dwCallID = (DWORD)call->number;
    record.dwCallStates = LINECALLSTATE_IDLE | LINECALLSTATE_OFFERING | LINECALLSTATE_CONNECTED |
                          LINECALLSTATE_DISCONNECTED;
    record.dwNumOwners = call->privilege == LINECALLPRIVILEGE_OWNER ? 1 : 0;
    record.dwNumMonitors = call->privilege == LINECALLPRIVILEGE_MONITOR ? 1 : 0;
    DWORD flags = 0;
    if (!number.empty())
        flags |= LINECALLPARTYID_ADDRESS;
    if (!name.empty())
        flags |= LINECALLPARTYID_NAME;
    if (idKnown && c.numberDelivered && (c.number == "P" || c.number == "p"))
        flags = LINECALLPARTYID_BLOCKED;
    else if (idKnown && c.numberDelivered && (c.number == "O" || c.number == "o"))
        flags = LINECALLPARTYID_OUTOFAREA;
    record.dwCallerIDFlags = flags ? flags : LINECALLPARTYID_UNKNOWN;

    std::vector<BYTE> block(needed, 0);
    if (total >= needed) {
        record.dwUsedSize = needed;
        record.dwCallerIDSize = (DWORD)number.size();
        record.dwCallerIDOffset = number.empty() ? 0 : fixed;
        record.dwCallerIDNameSize = (DWORD)name.size();
        record.dwCallerIDNameOffset = name.empty() ? 0 : fixed + (DWORD)number.size();
        memcpy(&block[fixed], number.data(), number.size());
        memcpy(&block[fixed + number.size()], name.data(), name.size());
    }
    memcpy(block.data(), &record, fixed);
    memcpy(info, block.data(), std::min(total, needed));
    return 0;
}

// Only an owner may answer, and only an offered call (lineAnswer).
LONG LineService::Answer(HCALL hCall) {
    Call *call = Find(hCall);
    if (!call)
        return (LONG)LINEERR_INVALCALLHANDLE;
    if (call->privilege != LINECALLPRIVILEGE_OWNER)
        return (LONG)LINEERR_NOTOWNER;
    if (call->state != LINECALLSTATE_OFFERING)
        return (LONG)LINEERR_INVALCALLSTATE;
    StopRinging(*call);
    call->state = LINECALLSTATE_ACCEPTED; // no more rings
    LONG request = NewRequest(true);
    call->answer = request;
    host->Note("Call " + std::to_string(call->number) + " answered");
    ReplyOrder order = DeviceOf(*call).answerOrder;
    if (order == REPLY_FIRST)
        Reply(request, 0, kReplyDelayMs);
    int number = call->number;
    call->connectEvent = At(host->NowMs() + kAnswerDelayMs, [this, number, request, order] {
        AnswerConnects(number, request, order);
    });
    return request;
}

// The modem is off hook: the call is connected unless it was dropped meanwhile, and the answer
// is carried out; in the state-first order its reply follows.
void LineService::AnswerConnects(int number, LONG request, ReplyOrder order) {
    Call *c = ByNumber(number);
    if (c) {
        c->connectEvent = 0;
        c->answer = 0;
        if (c->state == LINECALLSTATE_ACCEPTED)
            Connect(*c);
    }
    auto pending = requests.find(request);
    if (pending == requests.end())
        return;
    pending->second.open = false;
    if (order == STATE_FIRST)
        Reply(request, 0, kReplyDelayMs);
}

// Connected, and the far end gone at once.
void LineService::ConnectGone(Call &call) {
    SetState(call, LINECALLSTATE_CONNECTED,
             DeviceOf(call).zeroCallModes ? 0 : LINECONNECTEDMODE_ACTIVE);
    Disconnect(call);
}

void LineService::Connect(Call &call) {
    SetState(call, LINECALLSTATE_CONNECTED,
             DeviceOf(call).zeroCallModes ? 0 : LINECONNECTEDMODE_ACTIVE);
    int number = call.number;
    if (call.config.hangUpAfterMs >= 0)
        PostLater((uint64_t)call.config.hangUpAfterMs, [this, number] { HangUpFarEnd(number); });
}

LONG LineService::GetID(HLINE hLine, DWORD select, LPVARSTRING id, LPCSTR deviceClass) {
    if (hLine == 0 || hLine != line.handle)
        return (LONG)LINEERR_INVALLINEHANDLE;
    if (select != LINECALLSELECT_LINE)
        return (LONG)LINEERR_INVALCALLSELECT;
    if (!id || !deviceClass)
        return (LONG)LINEERR_INVALPOINTER;
    if (!SameTextNoCase(deviceClass, "wave/out"))
        return (LONG)LINEERR_INVALDEVICECLASS;
    DWORD needed = kVarStringFixedSize + kWaveIdSize;
    if (TooSmall(devices[line.config], id, kVarStringFixedSize, needed))
        return (LONG)LINEERR_STRUCTURETOOSMALL;
    id->dwNeededSize = needed;
    id->dwUsedSize = kVarStringFixedSize;
    id->dwStringFormat = STRINGFORMAT_BINARY;
    id->dwStringSize = 0;
    id->dwStringOffset = 0;
    if (id->dwTotalSize >= needed) {
        DWORD wave = devices[line.config].waveOutId;
        memcpy((BYTE *)id + kVarStringFixedSize, &wave, kWaveIdSize);
        id->dwUsedSize = needed;
        id->dwStringSize = kWaveIdSize;
        id->dwStringOffset = kVarStringFixedSize;
    }
    return 0;
}

// An idle call cannot be dropped (lineDrop, TSPI_lineDrop); a device may still accept it.
LONG LineService::DropIdle(const Call &call) {
    IdleDropBehaviour behaviour = DeviceOf(call).idleDrop;
    if (behaviour == IDLE_DROP_REFUSE)
        return (LONG)LINEERR_INVALCALLSTATE;
    LONG request = NewRequest(false);
    Reply(request, behaviour == IDLE_DROP_ACCEPT ? 0 : (LONG)LINEERR_INVALCALLSTATE, kReplyDelayMs);
    return request;
}

// Only an owner may drop. Any other state goes idle: an offered call is rejected, a connected
// or disconnected one hung up.
LONG LineService::Drop(HCALL hCall) {
    Call *call = Find(hCall);
    if (!call)
        return (LONG)LINEERR_INVALCALLHANDLE;
    if (call->privilege != LINECALLPRIVILEGE_OWNER)
        return (LONG)LINEERR_NOTOWNER;
    if (call->state == LINECALLSTATE_IDLE)
        return DropIdle(*call);
    StopRinging(*call);
    host->Note("Call " + std::to_string(call->number) + " hung up");
    call->state = LINECALLSTATE_IDLE; // the modem goes on hook now; the message follows
    LONG request = NewRequest(false);
    int number = call->number;
    PostInOrder(DeviceOf(*call).dropOrder, request, 0, [this, number] {
        if (Call *c = ByNumber(number))
            PostState(*c, LINECALLSTATE_IDLE, 0);
    });
    return request;
}

// From 2.0 on a handle may go in any state (lineDeallocateCall). With the last handle gone the
// provider closes the call and reports nothing more of it (TSPI_lineCloseCall): the service
// forgets it.
LONG LineService::DeallocateCall(HCALL hCall) {
    Call *call = Find(hCall);
    if (!call)
        return (LONG)LINEERR_INVALCALLHANDLE;
    if (call->state != LINECALLSTATE_IDLE && call->privilege == LINECALLPRIVILEGE_OWNER &&
        line.version < kVersion20)
        return (LONG)LINEERR_INVALCALLSTATE;
    host->Note("Call " + std::to_string(call->number) + " released");
    Forget(call->number);
    return 0;
}

// Closing the line releases its calls; calls still to come stay scheduled.
void LineService::ForgetArrivedCalls() {
    std::vector<int> arrived;
    for (const auto &entry : calls)
        if (entry.second.handle != 0)
            arrived.push_back(entry.first);
    for (int number : arrived)
        Forget(number);
}

// The replies still to come are suppressed (lineClose).
LONG LineService::Close(HLINE hLine) {
    if (hLine == 0 || hLine != line.handle)
        return (LONG)LINEERR_INVALLINEHANDLE;
    CancelRequests();
    ForgetArrivedCalls();
    host->Note("Line " + std::to_string(line.device) + " closed");
    line = Line();
    return 0;
}

// Call handles are deleted, the line closed, outstanding requests canceled (lineShutdown). With
// the application gone, a reinitialisation asked for has taken place.
LONG LineService::Shutdown(HLINEAPP hLineApp) {
    if (hLineApp == 0 || hLineApp != app.handle)
        return (LONG)LINEERR_INVALAPPHANDLE;
    if (line.handle != 0)
        Close(line.handle);
    CancelRequests();
    app = App();
    negotiated.clear();
    reinitPending = false;
    return 0;
}

// ---- What the provider and the system do by themselves ------------------------------------

// A forced close (LINE_CLOSE). The provider completes what it owes first (TSPI_lineClose): an
// answer not yet carried out is aborted, a drop has been carried out already; or, as a device may
// have it, those replies never reach the application, whose call handles go with the line
// (LINE_REPLY). Then the line's handle and its calls' handles are no longer valid, and nothing
// more is said of them. An application below 2.0 hears of a removed device as
// LINEDEVSTATE_REMOVED first (LINE_REMOVE).
void LineService::ForceClose(bool removed) {
    const LineDeviceConfig &device = devices[line.config];
    if (device.closeReplies == CLOSE_REPLIES_NONE)
        CancelRequests();
    while (!requests.empty()) {
        Request &r = requests.begin()->second;
        if (r.event)
            Cancel(r.event);
        if (r.open)
            r.outcome = (LONG)LINEERR_OPERATIONFAILED;
        SendReply(requests.begin()->first);
    }
    if (removed && app.version < kVersion20)
        Post(line.handle, LINE_LINEDEVSTATE, LINEDEVSTATE_REMOVED, 0, 0);
    ForgetArrivedCalls();
    if (device.reopenAfterMs > 0) {
        // The moment the device can be opened again is an event of the machine's own, though
        // nobody hears of it: an application that tries again now and then waits for it.
        closedUntil[line.config] = host->NowMs() + device.reopenAfterMs;
        At(closedUntil[line.config], [] {});
    }
    Line closed = line;
    line = Line();
    PostToApp(closed.handle, LINE_CLOSE, closed.instance, 0, 0, 0);
}

void LineService::CloseLine() {
    if (line.handle == 0) {
        host->Note("The provider would close the line, but none is open");
        return;
    }
    host->Note("Line " + std::to_string(line.device) + " closed by its provider");
    ForceClose(false);
}

// The device's id stays taken until the API restarts and answers LINEERR_NODEVICE meanwhile
// (LINE_REMOVE); from 2.0 on every registered application hears LINE_REMOVE, after LINE_CLOSE if
// it had the line open.
void LineService::RemoveDevice(size_t device) {
    DWORD id = 0;
    while (id < ids.size() && (ids[id].device != device || ids[id].removed))
        id++;
    if (device >= devices.size() || absent.count(device)) {
        host->Note("Device " + std::to_string(device) + " cannot be removed: it is not there");
        return;
    }
    absent.insert(device);
    host->Note("Device " + std::to_string(device) + " removed");
    if (id == ids.size())
        return; // no application has seen it since the API started
    if (line.handle != 0 && line.config == device)
        ForceClose(true);
    ids[id].removed = true;
    negotiated.erase(id);
    if (app.version >= kVersion20)
        PostToApp(0, LINE_REMOVE, 0, id, 0, 0);
}

// A device that comes back is a new device: the next device id, never a removed one (LINE_CREATE
// from 1.4 on; a 1.3 application is told LINEDEVSTATE_REINIT with the original message and id).
void LineService::ReturnDevice(size_t device) {
    if (!absent.count(device)) {
        host->Note("Device " + std::to_string(device) + " cannot return: it is there");
        return;
    }
    absent.erase(device);
    if (app.handle == 0) {
        host->Note("Device " + std::to_string(device) + " returned");
        return; // the next registration counts it
    }
    DWORD id = (DWORD)ids.size();
    host->Note("Device " + std::to_string(device) + " returned as device id " + std::to_string(id));
    ids.push_back({device, false});
    if (app.version >= kVersion14)
        PostToApp(0, LINE_CREATE, 0, id, 0, 0);
    else
        PostToApp(0, LINE_LINEDEVSTATE, 0, LINEDEVSTATE_REINIT, LINE_CREATE, id);
}

// A "real" reinitialisation (LINE_LINEDEVSTATE, dwParam2 0): the application is to shut down its
// use of the API, and new registrations and lines are refused until it has.
void LineService::Reinitialize() {
    if (app.handle == 0) {
        host->Note("The telephony configuration changed; no application is registered");
        return;
    }
    host->Note("The telephony configuration changed: the application is to shut down");
    reinitPending = true;
    PostToApp(0, LINE_LINEDEVSTATE, 0, LINEDEVSTATE_REINIT, 0, 0);
}

} // namespace sim
