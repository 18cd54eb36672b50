// InitVoiceModem: registers with the telephony API and opens the line of the first voice modem
// whose registry key names an LSI, Agere or Lucent chipset and whose capabilities offer voice.
// What it learns of each device comes from ExamineLineDevice (examine.cpp); here it is judged
// and reported. ReopenModemLine goes the same way once the line is lost, but holds its reports
// back for the line handler, which tells the user once per outage rather than once a try.
#include "screening/screening.h"

#include "common/state.h"
#include "diag/errhan.h"

static const char kAppName[] = "Ringward";

enum DeviceOutcome { DEVICE_OPENED, DEVICE_PASSED_OVER, DISCOVERY_FAILED };

// A device whose key names a "SYSTEM" path: its maker from the registry, then the open.
static DeviceOutcome TryOpenDevice(const LineDeviceFacts *facts, HeldReport *held, LONG *result) {
    char *manufacturer = NULL;
    *result = ReadModemMaker(facts->keyPath, &manufacturer, held);
    if (ErrHanInto(held, result, cond::Z, "IVM 520", "F - Could not get modem chipset type."))
        return DEVICE_PASSED_OVER;
    if (JudgeModemMaker(facts, manufacturer) != DEVICE_CANDIDATE)
        return DEVICE_PASSED_OVER;
    *result = OpenModemLine(g_state.hLineApp, facts, &g_state.hLine);
    if (ErrHanInto(held, result, cond::Z, "IVM 560", "F - Error opening line."))
        return DEVICE_PASSED_OVER;
    g_state.lineVersion = facts->version;
    g_state.lineDevice = facts->id;
    return DEVICE_OPENED;
}

// Each step's result passes through *result, which the "IVM 580" report shows after the last
// device.
static DeviceOutcome JudgeDevice(const LineDeviceFacts *facts, DeviceVerdict verdict,
                                 HeldReport *held, LONG *result) {
    *result = facts->negotiateResult;
    if (verdict == DEVICE_REMOVED)
        return DEVICE_PASSED_OVER; // its id stays taken until the system restarts: no report
    if (ErrHanInto(held, result, cond::Z, "IVM 320", "F - TAPI line negotiation error."))
        return DISCOVERY_FAILED;
    if (verdict == DEVICE_NO_MEMORY) {
        LONG allocation = 0;
        ErrHanInto(held, &allocation, cond::NZ, "IVM 340", "F - Error during realloc.");
        *result = allocation;
        return DISCOVERY_FAILED;
    }
    *result = facts->capsResult;
    if (verdict == DEVICE_CAPS_UNAVAILABLE)
        return DEVICE_PASSED_OVER; // in use or unusable: no report
    if (ErrHanInto(held, result, cond::Z, "IVM 360", "F - Error during lineGetDevCaps."))
        return DISCOVERY_FAILED;
    *result = verdict == DEVICE_KEY_TOO_LONG ? 1 : 0;
    if (ErrHanInto(held, result, cond::Z, "IVM 380", "F - Registry string too long."))
        return DEVICE_PASSED_OVER;
    if (verdict != DEVICE_KEY_FOUND)
        return DEVICE_PASSED_OVER; // no "SYSTEM" in the key: no report
    return TryOpenDevice(facts, held, result);
}

static DeviceOutcome TryDevice(DWORD id, HeldReport *held, LONG *result) {
    LineDeviceFacts facts;
    DeviceVerdict verdict = ExamineLineDevice(g_state.hLineApp, id, g_state.apiVersion, &facts);
    DeviceOutcome outcome = JudgeDevice(&facts, verdict, held, result);
    ReleaseLineDeviceFacts(&facts);
    return outcome;
}

// The devices in order of their ids until one opens; DEVICE_PASSED_OVER when none did.
static DeviceOutcome OpenFirstModem(HeldReport *held, LONG *result) {
    for (LONG id = 0; id < (LONG)g_state.numDevs; id++) {
        DeviceOutcome outcome = TryDevice((DWORD)id, held, result);
        if (outcome != DEVICE_PASSED_OVER)
            return outcome;
    }
    return DEVICE_PASSED_OVER;
}

// Registers LineCallback: hLineApp, numDevs and the highest version offered. True when it
// failed; a system still reinitialising (LINEERR_REINIT) is no failure to hold, only a wait.
static bool RegistrationFails(HeldReport *held, LONG *result) {
    *result = InitializeTelephony(LineCallback, kAppName, &g_state.hLineApp, &g_state.numDevs,
                                  &g_state.apiVersion);
    if (*result == 0)
        return false;
    g_state.hLineApp = 0;
    if (held && *result == (LONG)LINEERR_REINIT)
        return true;
    ErrHanInto(held, result, cond::Z, "IVM 300", "F - Error during TAPI lineInitializeEx().");
    return true;
}

LONG InitVoiceModem(void) {
    SetUnhandledExceptionFilter(TopLevelExceptionFilter);
    g_state.hLineApp = 0;
    g_state.hLine = 0;
    g_state.lineVersion = 0;

    LONG result;
    if (RegistrationFails(NULL, &result))
        return -1;
    DeviceOutcome outcome = OpenFirstModem(NULL, &result);
    if (outcome == DEVICE_OPENED)
        return 0;
    if (outcome == DISCOVERY_FAILED)
        return -1;
    ErrHan(&result, cond::F, "IVM 580", "F - No Agere voice modem found or voice modem busy.");
    ShutdownAndExit();
    return -1;
}

LONG ReopenModemLine(HeldReport *held) {
    LONG result;
    if (g_state.hLineApp == 0 && RegistrationFails(held, &result))
        return -1;
    return OpenFirstModem(held, &result) == DEVICE_OPENED ? 0 : -1;
}
