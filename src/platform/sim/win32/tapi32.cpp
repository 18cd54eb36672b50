// The telephony API's functions over the simulated service: each call is one entry into the
// service, is journalled, can be made to fail, and is then carried out by the service. Portable,
// like the service itself.
#include "platform/sim/machine/journal.h"
#include "platform/sim/machine/line_service.h"

using sim::Enter;
using sim::Finish;
using sim::Ptr;
using sim::ServiceEntry;
using sim::TheLineService;

// The journal gets the values behind the version and options pointers, 0 for a null pointer, so a
// test sees what the program asked for; the friendly name goes in as the call's text, and
// hInstance only as a pointer, and neither reaches the service.
LONG WINAPI lineInitializeExA(LPHLINEAPP lphLineApp, HINSTANCE hInstance, LINECALLBACK lpfnCallback,
                              LPCSTR lpszFriendlyAppName, LPDWORD lpdwNumDevs,
                              LPDWORD lpdwAPIVersion,
                              LPLINEINITIALIZEEXPARAMS lpLineInitializeExParams) {
    // Declared first, so it stays in scope for the whole call: the journal entry, an injected
    // failure and the service's own work.
    ServiceEntry entry;
    int64_t result;
    // When Enter reports an injected failure, its value becomes the call's result and the service
    // is never reached; Finish still closes the journal entry with that value.
    if (Enter("lineInitializeExA",
              {Ptr(lphLineApp), Ptr(hInstance), Ptr((void *)lpfnCallback), Ptr(lpdwNumDevs),
               lpdwAPIVersion ? *lpdwAPIVersion : 0,
               lpLineInitializeExParams ? lpLineInitializeExParams->dwOptions : 0},
              lpszFriendlyAppName, &result))
        return (LONG)Finish(result);
    return (LONG)Finish(TheLineService().InitializeEx(lphLineApp, lpfnCallback, lpdwNumDevs,
                                                      lpdwAPIVersion, lpLineInitializeExParams));
}

// lpdwAPIVersion and lpExtensionID are outputs, so only the four inputs are journalled.
LONG WINAPI lineNegotiateAPIVersion(HLINEAPP hLineApp, DWORD dwDeviceID, DWORD dwAPILowVersion,
                                    DWORD dwAPIHighVersion, LPDWORD lpdwAPIVersion,
                                    LPLINEEXTENSIONID lpExtensionID) {
    ServiceEntry entry;
    int64_t result;
    if (Enter("lineNegotiateAPIVersion", {hLineApp, dwDeviceID, dwAPILowVersion, dwAPIHighVersion},
              NULL, &result))
        return (LONG)Finish(result);
    return (LONG)Finish(TheLineService().NegotiateAPIVersion(
        hLineApp, dwDeviceID, dwAPILowVersion, dwAPIHighVersion, lpdwAPIVersion, lpExtensionID));
}

LONG WINAPI lineGetDevCapsA(HLINEAPP hLineApp, DWORD dwDeviceID, DWORD dwAPIVersion,
                            DWORD dwExtVersion, LPLINEDEVCAPS lpLineDevCaps) {
    ServiceEntry entry;
    int64_t result;
    // dwTotalSize is journalled as the size of the buffer the program offers; a null buffer
    // records 0.
    if (Enter("lineGetDevCapsA",
              {hLineApp, dwDeviceID, dwAPIVersion, dwExtVersion,
               lpLineDevCaps ? lpLineDevCaps->dwTotalSize : 0},
              NULL, &result))
        return (LONG)Finish(result);
    // Only extension version 0 is taken. Any other is refused before the service sees the call,
    // but after the journal entry, so the refusal is recorded as this call's result.
    if (dwExtVersion != 0)
        return (LONG)Finish((LONG)LINEERR_INCOMPATIBLEEXTVERSION);
    return (LONG)Finish(
        TheLineService().GetDevCaps(hLineApp, dwDeviceID, dwAPIVersion, lpLineDevCaps));
}

LONG WINAPI lineOpenA(HLINEAPP hLineApp, DWORD dwDeviceID, LPHLINE lphLine, DWORD dwAPIVersion,
                      DWORD dwExtVersion, DWORD_PTR dwCallbackInstance, DWORD dwPrivileges,
                      DWORD dwMediaModes, LPLINECALLPARAMS const lpCallParams) {
    ServiceEntry entry;
    int64_t result;
    // lpCallParams is journalled only as a pointer and is not handed to the service.
    if (Enter("lineOpenA",
              {hLineApp, dwDeviceID, dwAPIVersion, dwExtVersion, dwCallbackInstance, dwPrivileges,
               dwMediaModes, Ptr(lpCallParams)},
              NULL, &result))
        return (LONG)Finish(result);
    // The same check as in lineGetDevCapsA: dwExtVersion 0x00010000, for example, returns
    // LINEERR_INCOMPATIBLEEXTVERSION and opens no line, so lphLine is left as it was.
    if (dwExtVersion != 0)
        return (LONG)Finish((LONG)LINEERR_INCOMPATIBLEEXTVERSION);
    return (LONG)Finish(TheLineService().Open(hLineApp, dwDeviceID, lphLine, dwAPIVersion,
                                              dwCallbackInstance, dwPrivileges, dwMediaModes));
}

LONG WINAPI lineGetCallInfoA(HCALL hCall, LPLINECALLINFO lpCallInfo) {
    ServiceEntry entry;
    int64_t result;
    if (Enter("lineGetCallInfoA", {hCall, lpCallInfo ? lpCallInfo->dwTotalSize : 0}, NULL, &result))
        return (LONG)Finish(result);
    return (LONG)Finish(TheLineService().GetCallInfo(hCall, lpCallInfo));
}

LONG WINAPI lineAnswer(HCALL hCall, LPCSTR lpsUserUserInfo, DWORD dwSize) {
    ServiceEntry entry;
    int64_t result;
    // The user-user information is journalled, but the service answers from the call handle alone.
    if (Enter("lineAnswer", {hCall, Ptr(lpsUserUserInfo), dwSize}, NULL, &result))
        return (LONG)Finish(result);
    return (LONG)Finish(TheLineService().Answer(hCall));
}

LONG WINAPI lineGetIDA(HLINE hLine, DWORD dwAddressID, HCALL hCall, DWORD dwSelect,
                       LPVARSTRING lpDeviceID, LPCSTR lpszDeviceClass) {
    ServiceEntry entry;
    int64_t result;
    if (Enter("lineGetIDA",
              {hLine, dwAddressID, hCall, dwSelect, lpDeviceID ? lpDeviceID->dwTotalSize : 0},
              lpszDeviceClass, &result))
        return (LONG)Finish(result);
    // The address ID and call handle are journalled, but the service is given only the line,
    // dwSelect, the output buffer and the class name.
    return (LONG)Finish(TheLineService().GetID(hLine, dwSelect, lpDeviceID, lpszDeviceClass));
}

LONG WINAPI lineDrop(HCALL hCall, LPCSTR lpsUserUserInfo, DWORD dwSize) {
    ServiceEntry entry;
    int64_t result;
    // As in lineAnswer, only hCall reaches the service; the user-user pointer and its size stay in
    // the journal.
    if (Enter("lineDrop", {hCall, Ptr(lpsUserUserInfo), dwSize}, NULL, &result))
        return (LONG)Finish(result);
    return (LONG)Finish(TheLineService().Drop(hCall));
}

LONG WINAPI lineDeallocateCall(HCALL hCall) {
    ServiceEntry entry;
    int64_t result;
    if (Enter("lineDeallocateCall", {hCall}, NULL, &result))
        return (LONG)Finish(result);
    return (LONG)Finish(TheLineService().DeallocateCall(hCall));
}

LONG WINAPI lineClose(HLINE hLine) {
    ServiceEntry entry;
    int64_t result;
    if (Enter("lineClose", {hLine}, NULL, &result))
        return (LONG)Finish(result);
    return (LONG)Finish(TheLineService().Close(hLine));
}

LONG WINAPI lineShutdown(HLINEAPP hLineApp) {
    ServiceEntry entry;
    int64_t result;
    if (Enter("lineShutdown", {hLineApp}, NULL, &result))
        return (LONG)Finish(result);
    // As everywhere in this file, the service's code passes through Finish, so the journal closes
    // the entry with the value the program receives.
    return (LONG)Finish(TheLineService().Shutdown(hLineApp));
}
