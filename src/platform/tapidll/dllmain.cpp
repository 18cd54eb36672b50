// The DLL's entry: remembers the module for the hidden window's class, opens the log, and says in
// it that the process ends. Every call is in the log already (each entry into the service writes
// its own); the service's thread is gone by then, maybe in the middle of a turn, so nothing here
// takes the service's lock.
#include "platform/tapidll/log.h"

#include <windows.h>

extern HINSTANCE tapidllModule;

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        tapidllModule = module;
        DisableThreadLibraryCalls(module);
        tapidll::OpenLog();
        tapidll::LogLine("test telephony service loaded");
    } else if (reason == DLL_PROCESS_DETACH) {
        tapidll::LogLine("process ends");
    }
    return TRUE;
}
